// The key-value store and the client's keys in it: atomic writes, the data version, the settings
// document without its WebDAV password, and the legacy entries.

#include "sync_watch.h"
#include "test_support.h"

#include "common/file.h"
#include "common/json_depth.h"
#include "common/ordered_file_writer.h"
#include "storage/prefs/preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

using namespace varnel;
using varnel::test::fileBytes;
using varnel::test::writeFile;

namespace {

struct PrefsFixture {
    test::TempHome home;
    QString path = home.file("shared_preferences.json");
    std::shared_ptr<DataProtection> protection =
        std::make_shared<KeyFileDataProtection>(home.file("secret.key"));
    std::unique_ptr<Preferences> open() { return std::make_unique<Preferences>(path, protection); }
};

Config configWithDav(const QString& password) {
    return Config().copyWith(
        {.davProps = DAVProps{.uri = "https://dav.example/remote", .user = "alice", .password = password}});
}

} // namespace

TEST(KeyValueStore, WritesWholeFileAtomicallyAndKeepsOrder) {
    test::TempHome home;
    const QString path = home.file("store/shared_preferences.json");
    auto store = KeyValueStore::open(path);
    ASSERT_TRUE(store);
    store->setString("config", "{}");
    store->setInt("version", 2);
    store->setBool("auth.is_authenticated", true);
    test::runTask(store->written());
    EXPECT_EQ(fileBytes(path), QByteArray(R"({"config":"{}","version":2,"auth.is_authenticated":true})"));
    // Nothing but the store itself is left in its folder (no temporary file).
    EXPECT_EQ(QDir(home.file("store")).entryList(QDir::Files | QDir::Hidden),
              QStringList{"shared_preferences.json"});

    auto reopened = KeyValueStore::open(path);
    EXPECT_EQ(reopened->getInt("version"), 2);
    EXPECT_EQ(reopened->getBool("auth.is_authenticated"), true);
    EXPECT_EQ(reopened->getString("version"), std::nullopt); // another kind reads as none
    EXPECT_TRUE(reopened->remove("config"));
    EXPECT_FALSE(reopened->remove("config"));
    EXPECT_EQ(reopened->removeWhere([](const QString& k) { return k.startsWith("auth."); }), 1);
    test::runTask(reopened->written());
    EXPECT_EQ(fileBytes(path), QByteArray(R"({"version":2})"));
}

// The store's writes wait for the disk on a worker: a change is in memory at once, and the caller's
// thread goes on with its events while the file syncs. A burst of changes (a sign-in writes a dozen
// entries) costs at most two writes, the last carrying every change.
TEST(KeyValueStore, ChangesAreWrittenOffTheCallersThreadAndABurstCostsAtMostTwoWrites) {
    test::TempHome home;
    const QString path = home.file("shared_preferences.json");
    auto store = KeyValueStore::open(path);
    ASSERT_TRUE(store);
    test::SyncWatch watch({path.toStdString()});
    // A slow disk: each sync waits until let go (3 s at most).
    watch.hold(std::chrono::seconds(3));
    for (int i = 0; i < 5; ++i) {
        store->setInt(QStringLiteral("entry.%1").arg(i), i);
    }
    EXPECT_EQ(store->getInt("entry.4"), 4);
    ASSERT_TRUE(test::waitUntil([&] { return watch.waiting() == 1; }))
        << watch.onWatchingThread() << " syncs on this thread";
    EXPECT_EQ(watch.onWatchingThread(), 0);
    // The sync comes before the rename: the file is not replaced yet.
    EXPECT_EQ(fileBytes(path), QByteArray());
    watch.release();
    ASSERT_TRUE(test::waitUntil([&] { return fileBytes(path).contains("\"entry.4\":4"); }));
    EXPECT_LE(watch.syncs().size(), 2u);
    EXPECT_EQ(watch.onWatchingThread(), 0);
    auto reopened = KeyValueStore::open(path);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->keys().size(), 5);
}

// A write that finds no room leaves the file as it was and the change in memory, in force. It is told
// once: to whoever awaits it, else to the store's handler (a burst that fails is one failure, and so
// are later ones until a write finds room again). The next write that finds room carries every change
// before it.
TEST(KeyValueStore, AFailedWriteIsToldOnceAndTheNextWriteCarriesTheChange) {
    test::TempHome home;
    const QString folder = home.file("data");
    const QString path = folder + "/shared_preferences.json";
    test::FullDisk disk(folder, 16 * 1024);
    writeFile(path, R"({"theme":"light"})");
    auto store = KeyValueStore::open(path);
    ASSERT_TRUE(store);
    QStringList told;
    store->setUnawaitedFailureHandler([&told](const std::exception_ptr& failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            told << QString::fromUtf8(e.what());
        }
    });
    // Nobody awaits these.
    for (int i = 0; i < 3; ++i) {
        store->setString(QStringLiteral("note.%1").arg(i), QString(20000, u'n'));
    }
    ASSERT_TRUE(test::waitUntil([&] { return !told.isEmpty(); }));
    EXPECT_TRUE(told.front().startsWith("Write failed: " + path)) << told.front().toStdString();
    EXPECT_THROW(test::runTask(store->written()), FileError);
    EXPECT_EQ(told.size(), 1);
    EXPECT_TRUE(store->contains("note.2"));
    EXPECT_EQ(fileBytes(path), QByteArray(R"({"theme":"light"})"));
    // Awaited: the awaiter hears of it, the handler does not.
    store->setString("theme", "dark");
    EXPECT_THROW(test::runTask(store->written()), FileError);
    EXPECT_EQ(told.size(), 1);
    // Later changes nobody awaits, on the same full disk: nothing new to tell (each was told anew, a
    // notice every few seconds after a sign-in while the disk stayed full).
    store->setString("later", QString(20000, u'n'));
    test::runTask(fileWriter().whenIdle());
    store->remove("later");
    test::runTask(fileWriter().whenIdle());
    EXPECT_EQ(told.size(), 1);
    // Room again for what the notes leave.
    for (const char* key : {"note.0", "note.1", "note.2"}) {
        store->remove(key);
    }
    store->setString("note", "short");
    test::runTask(store->written());
    EXPECT_EQ(fileBytes(path), QByteArray(R"({"theme":"dark","note":"short"})"));
    EXPECT_EQ(told.size(), 1);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"shared_preferences.json"});
    // Once a write has found room, the next failure is told again.
    store->setString("later", QString(20000, u'n'));
    test::runTask(fileWriter().whenIdle());
    EXPECT_EQ(told.size(), 2);
}

TEST(KeyValueStore, UnreadableFileMakesTheStoreUnavailableAndIsLeftAlone) {
    test::TempHome home;
    for (const QByteArray& content :
         {QByteArray("{\"config\": "), QByteArray("[1,2]"), QByteArray("\"text\"")}) {
        const QString path = home.file("broken.json");
        writeFile(path, content);
        EXPECT_EQ(KeyValueStore::open(path), nullptr) << content.toStdString();
        EXPECT_EQ(fileBytes(path), content);
    }
    writeFile(home.file("empty.json"), "  \n");
    EXPECT_NE(KeyValueStore::open(home.file("empty.json")), nullptr);
}

// A named pipe (whose open would wait for a writer for ever) or a folder at the store's path holds no
// settings: moved aside, never opened as a file, and the store starts empty and writable in its place.
TEST(KeyValueStore, WhatIsNotARegularFileIsMovedAsideAndTheStoreStartsEmpty) {
    for (bool pipe : {true, false}) {
        SCOPED_TRACE(pipe ? "a named pipe" : "a folder");
        test::TempHome home;
        const QString path = home.file("shared_preferences.json");
        if (pipe) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else {
            ASSERT_TRUE(QDir().mkpath(path + "/inside"));
        }
        auto store = KeyValueStore::open(path);
        ASSERT_NE(store, nullptr);
        EXPECT_TRUE(store->keys().isEmpty());
        const QFileInfo aside(path + ".not-a-file");
        EXPECT_TRUE(aside.exists() && !aside.isFile());
        store->setInt("version", 2);
        test::runTask(store->written());
        EXPECT_EQ(fileBytes(path), QByteArray(R"({"version":2})"));
    }
}

// A store nested deeper than any of ours (one value 100,000 levels deep: its first copy ended the
// client), or past the bytes (a sparse file of 1 GiB, never read) or the values any of ours holds, is
// kept aside under the name of its reason, the user is told, and the store starts empty in its place.
TEST(KeyValueStore, AFilePastTheBoundsOfAnyStoreIsKeptAsideAndTheStoreStartsEmpty) {
    struct Case {
        const char* name;
        QByteArray content; // empty: a sparse file past the bound
        const char* aside;
    };
    const QByteArray manyValues =
        "{\"version\":2,\"x\":[" + QByteArray(int(KeyValueStore::kMaxValues), '0').replace("0", "0,") + "0]}";
    const Case cases[] = {
        {"nested.json", "{\"version\":2,\"x\":" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}",
         ".too-deep"},
        {"values.json", manyValues, ".too-large"},
        {"huge.json", {}, ".too-large"},
    };
    test::ToldNotices notices;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        const QString path = home.file(c.name);
        if (c.content.isEmpty()) {
            QFile sparse(path);
            ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
            ASSERT_TRUE(sparse.resize(KeyValueStore::kMaxFileBytes * 16));
        } else {
            writeFile(path, c.content);
        }
        const qint64 size = QFileInfo(path).size();
        auto store = KeyValueStore::open(path);
        ASSERT_NE(store, nullptr);
        EXPECT_TRUE(store->keys().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_EQ(QFileInfo(path + c.aside).size(), size);
        EXPECT_TRUE(notices.waitFor("homeFileKeptAside", c.name)) << notices.told().join(u',').toStdString();
    }
}

// The settings document is a JSON text inside the store: one nested deeper than any of ours has the
// whole file kept aside too, and the settings start empty (its first copy would end the client).
TEST(Preferences, ASettingsDocumentNestedTooDeeplyKeepsTheFileAsideAndTheSettingsStartEmpty) {
    PrefsFixture f;
    {
        auto store = KeyValueStore::open(f.path);
        ASSERT_TRUE(store);
        store->setString("config", "{\"x\":" + QString(100000, u'[') + QString(100000, u']') + "}");
        store->setInt("version", 2);
        test::runTask(store->written());
    }
    const QByteArray before = fileBytes(f.path);
    auto prefs = f.open();
    EXPECT_TRUE(prefs->isInit());
    ASSERT_NE(prefs->store(), nullptr);
    EXPECT_EQ(prefs->store()->keys(), QStringList());
    EXPECT_EQ(fileBytes(f.path + ".too-deep"), before);
    EXPECT_EQ(prefs->getConfigMap(), std::nullopt);
    // As deep as a document of ours may be, it stays.
    {
        auto store = KeyValueStore::open(f.path);
        ASSERT_TRUE(store);
        store->setString("config", "{\"x\":" + QString(kMaxJsonDepth - 1, u'[') +
                                       QString(kMaxJsonDepth - 1, u']') + "}");
        test::runTask(store->written());
    }
    EXPECT_TRUE(f.open()->getConfigMap().has_value());
    EXPECT_FALSE(QFileInfo::exists(f.path + ".too-deep.1"));
}

TEST(Preferences, VersionDefaultsToZeroIsWrittenAsTwoAndNeverLowered) {
    PrefsFixture f;
    auto prefs = f.open();
    EXPECT_TRUE(prefs->isInit());
    EXPECT_EQ(prefs->getVersion(), 0);
    prefs->setVersion();
    EXPECT_EQ(prefs->getVersion(), 2);

    prefs->store()->setInt("version", 3);
    prefs->setVersion();
    EXPECT_EQ(prefs->getVersion(), 3);
}

TEST(Preferences, UnavailableStoreGivesDefaultsAndWritesNothing) {
    PrefsFixture f;
    writeFile(f.path, "not json");
    auto prefs = f.open();
    EXPECT_FALSE(prefs->isInit());
    EXPECT_EQ(prefs->store(), nullptr);
    EXPECT_EQ(prefs->getVersion(), 0);
    EXPECT_EQ(prefs->getConfigMap(), std::nullopt);
    EXPECT_FALSE(prefs->saveConfig(configWithDav("pw")));
    prefs->setVersion();
    prefs->clearKestrixConfig();
    EXPECT_EQ(prefs->secrets().get(kDavPasswordSecretKey), std::nullopt);
    EXPECT_EQ(fileBytes(f.path), QByteArray("not json"));
}

TEST(Preferences, SavedSettingsCarryNoWebDavPasswordAndReadItBack) {
    PrefsFixture f;
    auto prefs = f.open();
    ASSERT_TRUE(prefs->saveConfig(configWithDav("correct horse battery")));
    test::runTask(prefs->written());
    const QByteArray onDisk = fileBytes(f.path);
    EXPECT_FALSE(onDisk.contains("correct horse")) << onDisk.toStdString();

    const Json stored = Json::parse(prefs->store()->getString("config")->toStdString());
    EXPECT_FALSE(stored["davProps"].contains("password"));

    auto next = f.open(); // the next start
    auto map = next->getConfigMap();
    ASSERT_TRUE(map);
    EXPECT_EQ((*map)["davProps"]["password"], "correct horse battery");
    EXPECT_EQ(Config::realFromJson(*map), configWithDav("correct horse battery"));

    // Dropping the account or its password removes the protected copy.
    ASSERT_TRUE(next->saveConfig(Config()));
    EXPECT_FALSE(next->store()->contains(kDavPasswordSecretKey));
}

TEST(Preferences, ClearTextPasswordOfOlderVersionLeavesTheDiskOnFirstRead) {
    PrefsFixture f;
    const Json legacy = {
        {"davProps", {{"uri", "https://dav.example"}, {"user", "bob"}, {"password", "legacy-pw"}}}};
    {
        auto store = KeyValueStore::open(f.path);
        store->setString("config", QString::fromStdString(legacy.dump()));
        store->setInt("version", 2);
        test::runTask(store->written());
    }
    auto prefs = f.open();
    auto map = prefs->getConfigMap();
    ASSERT_TRUE(map);
    EXPECT_EQ((*map)["davProps"]["password"], "legacy-pw");
    test::runTask(prefs->written());
    EXPECT_FALSE(fileBytes(f.path).contains("legacy-pw"));
    EXPECT_EQ(f.open()->getConfigMap().value()["davProps"]["password"], "legacy-pw");
}

TEST(Preferences, DocumentsThatAreNotObjectsReadAsNone) {
    PrefsFixture f;
    auto prefs = f.open();
    for (const char* text : {"{broken", "[1]", "null", "3"}) {
        prefs->store()->setString("config", text);
        prefs->store()->setString("kestrix_config", text);
        EXPECT_EQ(prefs->getConfigMap(), std::nullopt) << text;
        EXPECT_EQ(prefs->getKestrixConfigMap(), std::nullopt) << text;
    }
    prefs->store()->setString("kestrix_config", R"({"mixed-port": 7891})");
    EXPECT_EQ(prefs->getKestrixConfigMap().value()["mixed-port"], 7891);
    prefs->clearKestrixConfig();
    EXPECT_FALSE(prefs->store()->contains("kestrix_config"));
}

TEST(Preferences, RestoredSettingsGetTheStoredPasswordOnlyForTheSameAccount) {
    PrefsFixture f;
    auto prefs = f.open();
    ASSERT_TRUE(prefs->saveConfig(configWithDav("current-pw")));

    auto restored = [](const char* uri, const char* user, const char* password) {
        Json dav = {{"uri", uri}, {"user", user}};
        if (password) {
            dav["password"] = password;
        }
        return Json{{"version", 2}, {"davProps", dav}};
    };
    struct Case {
        Json document;
        const char* expected;
    };
    const Case cases[] = {
        {restored("https://dav.example/remote", "alice", ""), "current-pw"},
        {restored("https://dav.example/remote", "alice", nullptr), "current-pw"},
        {restored("https://attacker.example/dav", "alice", ""), ""},
        {restored("https://dav.example/remote", "mallory", ""), ""},
    };
    for (const Case& c : cases) {
        Json document = c.document;
        prefs->adoptRestoredSettings(document);
        EXPECT_EQ(document["davProps"]["password"], c.expected) << c.document.dump();
    }

    // A password the archive carries is its own: kept in the document, and protected only when the
    // settings are saved (a restore of profiles only leaves the current password alone).
    Json own = restored("https://other.example", "carol", "archive-pw");
    prefs->adoptRestoredSettings(own);
    EXPECT_EQ(own["davProps"]["password"], "archive-pw");
    EXPECT_EQ(prefs->secrets().get(kDavPasswordSecretKey), QStringLiteral("current-pw"));
    ASSERT_TRUE(prefs->saveConfig(Config::realFromJson(own)));
    EXPECT_EQ(prefs->secrets().get(kDavPasswordSecretKey), QStringLiteral("archive-pw"));
    test::runTask(prefs->written());
    EXPECT_FALSE(fileBytes(f.path).contains("archive-pw"));
}

TEST(Preferences, FailedProtectionNeverWritesThePasswordInTheClear) {
    test::TempHome home;
    writeFile(home.file("bad.key"), "bad");
    const QString path = home.file("shared_preferences.json");
    Preferences prefs(path, std::make_shared<KeyFileDataProtection>(home.file("bad.key")));
    ASSERT_TRUE(prefs.saveConfig(configWithDav("unprotectable")));
    test::runTask(prefs.written());
    EXPECT_FALSE(fileBytes(path).contains("unprotectable"));
    EXPECT_TRUE(prefs.getConfigMap().has_value());

    // A legacy clear password that cannot be protected keeps working from the document.
    const Json legacy = {{"davProps", {{"uri", "u"}, {"user", "x"}, {"password", "legacy"}}}};
    prefs.store()->setString("config", QString::fromStdString(legacy.dump()));
    EXPECT_EQ(prefs.getConfigMap().value()["davProps"]["password"], "legacy");
}
