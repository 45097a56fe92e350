// The start-up migration by data version, and the version-0 conversion from a fixture home into the
// database, the profile and script files and the settings.

#include "test_support.h"

#include "common/app_path.h"
#include "common/print.h"
#include "storage/database/database.h"
#include "storage/migration/migration.h"
#include "storage/migration/old_to_now.h"
#include "storage/prefs/preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace varnel;
using varnel::test::fileBytes;

namespace {

// Exercises two layers: Migration, which decides by the stored version whether a document is only
// read, handed on or converted first, and oldToNow, which turns a version-0 document and its
// directory into records with new ids. MigrationFixture puts a counting converter and handler
// around Migration, so the path taken can be read from the counts. A later test joins the real
// conversion to a database and the preferences instead. The handler has to succeed before the
// version moves on and these caches are cleared, so a failed start can be repeated.
const QStringList kCacheKeys = {"auth.remote_config.cache", "auth.endpoint.health.zone1",
                                "auth.endpoint.last_successful.zone2",
                                "auth.subscription.last_successful.zone1"};

// A store with the given version (none: no entry), a document and the account's caches.
struct MigrationFixture {
    // Declared before the preferences so that it is destroyed after them: their files live in this
    // directory.
    test::TempHome home;
    std::unique_ptr<Preferences> prefs;
    int handlerCalls = 0;
    int converterCalls = 0;
    // What the handler received last. It stays empty while the handler has not run, so look at
    // handlerCalls before reading through it.
    std::optional<MigrationData> handed;

    explicit MigrationFixture(std::optional<int> version) {
        prefs =
            std::make_unique<Preferences>(home.file("shared_preferences.json"),
                                          std::make_shared<KeyFileDataProtection>(home.file("secret.key")));
        if (version) {
            // With no version given the entry is left out altogether, which is a different case
            // from a stored 0.
            prefs->store()->setInt("version", *version);
        }
        for (const QString& key : kCacheKeys) {
            prefs->store()->setString(key, "cached");
        }
        // Shares the auth prefix with the caches but is a mapping, not a cache, so a migration
        // must leave it in place.
        prefs->store()->setString("auth.managed_profile.7", "zone1");
        // Waits until the set-up has reached the disk. A write still queued here would change the
        // file later and spoil the comparison of its bytes before and after a run.
        test::runTask(prefs->written());
    }

    // Runs one migration to its end. The converter only wraps the document, with no profiles or
    // rules, so whatever the handler gets beyond that would come from Migration itself.
    Config run(std::optional<Json> document) {
        Migration migration(*prefs, [this](Json doc) -> QCoro::Task<MigrationData> {
            ++converterCalls;
            co_return MigrationData{.configMap = JsonValue(doc)};
        });
        auto handler = [this](MigrationData data) -> QCoro::Task<Config> {
            ++handlerCalls;
            handed = data;
            try {
                // Without a document the reader gets a null Json, the case of a fresh
                // installation.
                co_return Config::realFromJson(data.configMap ? data.configMap->json() : Json());
            } catch (const std::exception&) {
                co_return Config(); // the stand-in conversion leaves old shapes unreadable
            }
        };
        return test::runTask(migration.migrationIfNeeded(std::move(document), handler)).value();
    }

    // Gives 4 when the caches were left alone and 0 when they were cleared; a number between would
    // mean a partial clearing.
    int cachesLeft() const {
        int n = 0;
        for (const QString& key : kCacheKeys) {
            n += prefs->store()->contains(key) ? 1 : 0;
        }
        return n;
    }
};

const Json kValid = {{"overrideDns", true}};
// Fails the settings reader (a section of the wrong kind).
const Json kBroken = {{"networkProps", "oops"}};
// Differs from kBroken only by proxiesStyle, and that is enough for version 2 data to be taken for
// the old shape and converted instead of refused.
const Json kLegacyShape = {{"networkProps", "oops"}, {"proxiesStyle", {{"type", "list"}}}};

} // namespace

TEST(Migration, CurrentDataIsOnlyRead) {
    MigrationFixture f(2);
    const Config config = f.run(kValid);
    EXPECT_TRUE(config.overrideDns);
    EXPECT_EQ(f.handlerCalls, 0);
    EXPECT_EQ(f.cachesLeft(), 4);
    EXPECT_EQ(f.prefs->getVersion(), 2);

    // Current data with no document at all is not damage: the result is the default settings.
    MigrationFixture none(2);
    EXPECT_EQ(none.run(std::nullopt), Config());
}

TEST(Migration, VersionsHandOnTheirDataAsTheyShould) {
    struct Case {
        std::optional<int> version;
        Json document;
        int converted;
        int handled;
        int cachesLeft;
        int versionAfter;
    };
    // The second row reads: version 1 with a valid document, 0 conversions, 1 handler call, 0
    // caches left, version 2 afterwards. A missing version behaves like version 0.
    const Case cases[] = {
        {2, kLegacyShape, 1, 1, 0, 2}, // damaged, but in the old shape: converted as version 0
        {1, kValid, 0, 1, 0, 2},       // handed on unchanged, caches cleared
        {0, kValid, 1, 1, 0, 2},       {std::nullopt, kValid, 1, 1, 0, 2},
        {3, kValid, 0, 0, 4, 3}, // newer data: read only, never marked as version 2
    };
    for (const Case& c : cases) {
        MigrationFixture f(c.version);
        f.run(c.document);
        // The label -1 stands for the row without a version entry.
        const std::string label = std::to_string(c.version.value_or(-1));
        EXPECT_EQ(f.converterCalls, c.converted) << label;
        EXPECT_EQ(f.handlerCalls, c.handled) << label;
        EXPECT_EQ(f.cachesLeft(), c.cachesLeft) << label;
        EXPECT_EQ(f.prefs->getVersion(), c.versionAfter) << label;
        EXPECT_TRUE(f.prefs->store()->contains("auth.managed_profile.7"));
        // Version 1 skips the converter, so the handler must see the very document that went in
        // and empty record lists.
        if (c.version == 1) {
            EXPECT_EQ(f.handed->configMap->json(), c.document);
            EXPECT_TRUE(f.handed->profiles.isEmpty() && f.handed->rules.isEmpty());
        }
    }
}

TEST(Migration, DamagedCurrentDataFailsWithoutWriting) {
    for (int version : {2, 3}) {
        MigrationFixture f(version);
        const QByteArray before = fileBytes(f.home.file("shared_preferences.json"));
        try {
            // Version 2 needs the document without the old shape, since the other one would be
            // converted. Version 3 gets the old shape to show that newer data is refused even
            // then.
            f.run(version == 2 ? kBroken : kLegacyShape);
            // Without this line a run that throws nothing would pass unnoticed, as the checks on
            // the message sit in the catch block.
            ADD_FAILURE() << "no failure at version " << version;
        } catch (const FormatError& e) {
            EXPECT_STREQ(e.what(), "Local data is damaged. A reset is required to fix this issue.");
        }
        EXPECT_EQ(f.handlerCalls, 0);
        // Nothing written, nor queued to be.
        test::runTask(f.prefs->written());
        EXPECT_EQ(fileBytes(f.home.file("shared_preferences.json")), before);
    }
}

TEST(Migration, FreshInstallationSavesDefaultsAndLegacyPatchNeedsADocument) {
    MigrationFixture f(std::nullopt);
    // A legacy patch with no document to merge it into. It is still in the store afterwards,
    // whereas the version-0 home below has a document and uses it up.
    f.prefs->store()->setString("kestrix_config", R"({"mixed-port": 7899})");
    EXPECT_EQ(f.run(std::nullopt), Config());
    EXPECT_EQ(f.converterCalls, 0);
    // The handler runs even with nothing to migrate, because saving the defaults is its job; it
    // sees an empty configMap.
    EXPECT_EQ(f.handlerCalls, 1);
    EXPECT_FALSE(f.handed->configMap);
    EXPECT_TRUE(f.prefs->store()->contains("kestrix_config"));
    EXPECT_EQ(f.prefs->getVersion(), 2);
}

TEST(Migration, FailedHandlerLeavesTheVersionForTheNextStart) {
    MigrationFixture f(1);
    // No converter is passed, as data of version 1 goes to the handler unconverted.
    Migration migration(*f.prefs);
    auto failing = [](MigrationData) -> QCoro::Task<Config> {
        throw std::runtime_error("disk full");
        // Not reached, but it makes the lambda a coroutine. The exception then travels inside the
        // task, as a real handler's would, instead of leaving the call before a task exists.
        co_return Config();
    };
    EXPECT_THROW(test::runTask(migration.migrationIfNeeded(kValid, failing)), std::runtime_error);
    // Version and caches are both as before, so the next start takes the same path again.
    EXPECT_EQ(f.prefs->getVersion(), 1);
    EXPECT_EQ(f.cachesLeft(), 4);
}

// The whole start-up path from a home of version 0: settings, legacy patch, profiles, rules,
// scripts and files.
TEST(Migration, VersionZeroHomeBecomesCurrentData) {
    test::TempHome temp;
    // Replaces the shared path object once the temporary home exists, so that the paths below are
    // worked out afresh for this test.
    appPath() = AppPath();
    const QString home = appPath().homeDirPath();
    QDir().mkpath(home + "/profiles");
    const QByteArray profileText = test::readFixture("stores/v0_home/profiles/1700000000100.yaml");
    {
        // The inner scope closes the file, and so flushes it, before the migration reads it.
        QFile f(home + "/profiles/1700000000100.yaml");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(profileText);
    }
    Preferences prefs(appPath().sharedPreferencesPath(),
                      std::make_shared<KeyFileDataProtection>(home + "/secret.key"));
    {
        auto* store = prefs.store();
        store->setString("config", QString::fromUtf8(test::readFixture("stores/v0_home/config.json")));
        store->setString("kestrix_config", R"({"mixed-port": 7899})");
        store->setString("auth.remote_config.cache", "{}");
    }

    Database db(home + "/database.sqlite");
    Migration migration(prefs);
    auto handler = [&](MigrationData data) -> QCoro::Task<Config> {
        Config config = Config::realFromJson(data.configMap ? data.configMap->json() : Json());
        // The records go into the database before the settings are saved. If the restore throws,
        // no settings are saved that name a current profile the database lacks.
        co_await db.restore(data.profiles, data.scripts, data.rules, data.links);
        prefs.saveConfig(config);
        co_return config;
    };
    const Config config = test::runTask(migration.migrationIfNeeded(prefs.getConfigMap(), handler)).value();

    EXPECT_EQ(prefs.getVersion(), 2);
    EXPECT_FALSE(prefs.store()->contains("kestrix_config"));
    EXPECT_FALSE(prefs.store()->contains("auth.remote_config.cache"));
    // The value comes from the legacy patch stored above, not from a default; the patch's own
    // entry is gone once it is merged.
    EXPECT_EQ(config.patchKestrixConfig.mixedPort, 7899);
    EXPECT_TRUE(config.appSettingProps.autoRun);
    EXPECT_EQ(config.appSettingProps.restoreStrategy, RestoreStrategy::override);
    EXPECT_EQ(config.proxiesStyleProps.type, ProxiesType::list);
    EXPECT_TRUE(config.vpnProps.accessControlProps.enable);
    EXPECT_EQ(config.vpnProps.accessControlProps.acceptList, QStringList{"com.example.browser"});
    ASSERT_TRUE(config.davProps);
    EXPECT_EQ(config.davProps->password, "old-dav-pw");
    // The write has to be finished before the file is read. The password is readable in the loaded
    // settings, while the file must not hold it as plain text.
    test::runTask(prefs.written());
    EXPECT_FALSE(fileBytes(appPath().sharedPreferencesPath()).contains("old-dav-pw"));

    const DatabaseContents stored =
        test::runTask(db.read<DatabaseContents>([](db::SqlConnection& conn) {
            // Rules and links are left empty here because the checks below look at profiles and
            // scripts only.
            return DatabaseContents{ProfilesDao::all(conn), ScriptsDao::all(conn), {}, {}};
        })).value();
    ASSERT_EQ(stored.profiles.size(), 2);
    ASSERT_EQ(stored.scripts.size(), 1);
    // Picks by label rather than by position, so the order in which the database returns the two
    // rows does not matter.
    const Profile& homeProfile =
        stored.profiles.at(0).label == "Home" ? stored.profiles.at(0) : stored.profiles.at(1);
    const Profile& lost =
        stored.profiles.at(0).label == "Home" ? stored.profiles.at(1) : stored.profiles.at(0);
    // Records get new ids, so each reference has to follow: the current profile here, the script
    // of the profile below, and the names of the files on disk.
    EXPECT_EQ(config.currentProfileId, homeProfile.id);
    EXPECT_NE(homeProfile.id, 1700000000100);
    EXPECT_EQ(homeProfile.overwriteType, OverwriteType::script);
    EXPECT_EQ(homeProfile.scriptId, stored.scripts.at(0).id);
    EXPECT_EQ(homeProfile.selectedMap.value("Proxy"), "Tokyo");
    EXPECT_EQ(lost.scriptId, std::nullopt); // its script had no content and was skipped

    EXPECT_EQ(fileBytes(home + "/profiles/" + QString::number(homeProfile.id) + ".yaml"), profileText);
    // This profile had no text in the old home. It is kept as a record, and no empty file is made
    // for it.
    EXPECT_FALSE(QFileInfo::exists(home + "/profiles/" + QString::number(lost.id) + ".yaml"));
    EXPECT_EQ(fileBytes(home + "/scripts/" + QString::number(stored.scripts.at(0).id) + ".js"),
              QByteArray("function main(config) { return config; }"));
    EXPECT_EQ(QDir(home + "/scripts").entryList(QDir::Files).size(), 1);
    // Closes the database while its directory still exists; the temporary home goes at the end of
    // the test.
    test::runTask(db.close());
}

// The conversion's rules that the fixture does not reach.
TEST(OldToNow, LinksIdsAndFileNames) {
    test::TempHome home;
    const QString source = home.file("source");
    const QString target = home.file("target");
    QDir().mkpath(source + "/profiles");
    // Only 42.yaml belongs to a profile in the document. The other file is there to show that
    // files are copied by profile id, not by listing the directory.
    for (const QString name : {"42.yaml", "evil.yaml"}) {
        QFile f(source + "/profiles/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("proxies: []\n");
    }
    QFile outside(home.file("escaped.yaml"));
    const Json document = {
        {"scriptProps", {{"scripts", Json::array({{{"id", "s1"}, {"label", "L"}, {"content", "c"}}})}}},
        {"rules", Json::array({{{"id", "g1"}, {"value", "MATCH,DIRECT"}}})},
        {"profiles", Json::array({
                         {{"id", "42"},
                          {"autoUpdateDuration", 1},
                          {"overwrite",
                           {{"type", "standard"},
                            {"standardOverwrite", {{"disabledRuleIds", {"g1", "s1", "unknown"}}}}}}},
                         {{"id", "../escaped"}, {"autoUpdateDuration", 1}},
                         {{"label", "no id"}},
                     })},
        {"currentProfileId", "nobody"},
    };
    const MigrationData data = oldToNow(document, source, target);
    // Two of the three profiles remain: the one without an id is dropped, while the one with the
    // path as its id becomes a record without a file.
    ASSERT_EQ(data.profiles.size(), 2);
    ASSERT_EQ(data.rules.size(), 1);
    ASSERT_EQ(data.scripts.size(), 1);
    const qint64 p = data.profiles.at(0).id;
    const qint64 g = data.rules.at(0).id;
    // The first link has no profile: a rule from the top-level list applies globally. The other
    // two come from disabledRuleIds, where "unknown" matches no record and yields no link.
    const QList<ProfileRuleLink> expected = {
        {.profileId = std::nullopt, .ruleId = g},
        {.profileId = p, .ruleId = g, .scene = RuleScene::disabled},
        // The id table is shared by every kind of record: the script's old id resolves too.
        {.profileId = p, .ruleId = data.scripts.at(0).id, .scene = RuleScene::disabled},
    };
    EXPECT_EQ(data.links, expected);
    // The old id "nobody" belongs to no profile, so the selection becomes null instead of pointing
    // at a missing record.
    EXPECT_EQ(data.configMap->json()["currentProfileId"], nullptr);
    // The lists became the records: the settings keep no second copy of them.
    for (const char* list : {"rules", "profiles", "scripts"}) {
        EXPECT_FALSE(data.configMap->json().contains(list)) << list;
    }
    EXPECT_FALSE(data.configMap->json()["scriptProps"].contains("scripts"));
    // The text of 42.yaml arrives under the new id, not under 42.
    EXPECT_TRUE(QFileInfo::exists(target + "/profiles/" + QString::number(p) + ".yaml"));
    // An id that is not a plain number names no file: nothing is read or written outside.
    EXPECT_EQ(QDir(target + "/profiles").entryList(QDir::Files).size(), 1);
    EXPECT_FALSE(QFileInfo::exists(home.file("escaped.yaml")));
    EXPECT_FALSE(QFileInfo::exists(target + "/escaped.yaml"));
}

TEST(OldToNow, ValuesOfTheWrongKindFailTheConversion) {
    test::TempHome home;
    // Each document has one fault. A rule with the number 5 as its id fails, although the next
    // test shows that a profile's id may be a number.
    const Json bad[] = {
        {{"accessControl", "on"}},
        {{"vpnProps", 3}},
        {{"appSetting", Json::array()}},
        {{"rules", Json::array({{{"id", 5}, {"value", "MATCH,DIRECT"}}})}},
        {{"rules", Json::array({"MATCH,DIRECT"})}},
        {{"profiles", Json::array({{{"id", "1"}, {"overwrite", "x"}, {"autoUpdateDuration", 1}}})}},
        {{"profiles", Json::array({{{"id", "1"}}})}}, // autoUpdateDuration is required
    };
    for (const Json& document : bad) {
        EXPECT_THROW(oldToNow(document, home.path(), home.path()), std::exception) << document.dump();
    }
    // Ids of the old generator were not always numbers: only what could lead elsewhere is refused.
    for (const char* id : {"1700000000100", "1a", "-1", "12345678901234567890", "k3x9_Ab-c", "a.b"}) {
        // The twenty-digit id is larger than a qint64 can hold and still passes, so the id is
        // judged as text and not by converting it to a number.
        EXPECT_TRUE(mayNameFile(id)) << id;
    }
    // A single dot is accepted above, but two in a row are not, wherever they stand. The last id
    // holds a null character, joined on as a QChar because a C string literal would end there.
    for (const QString& id : {QString(""), QString("../1"), QString("a/b"), QString("a\\b"), QString(".."),
                              QString("a..b"), QString("C:x"), QString("a") + QChar(0) + QString("b")}) {
        EXPECT_FALSE(mayNameFile(id)) << id.toStdString();
    }
}

TEST(OldToNow, EveryIdThatCanNameAFileKeepsItsProfileTextAndEverySkipIsLogged) {
    test::TempHome home;
    const QString source = home.file("source");
    const QString target = home.file("target");
    for (const char* name : {"k3x9ab.yaml", "1700000000100.yaml"}) {
        // The content repeats the old file name, so a text copied to the wrong profile would show.
        test::writeFile(source + "/profiles/" + name, QByteArray("text of ") + name);
    }
    QStringList log;
    // The sink writes into the local list by reference and the printer is shared, so it must be
    // cleared again before the list goes out of scope.
    commonPrint().setSink(CommonPrint::Sink([&](LogLevel, const QString& line) { log.append(line); }));
    const Json document = {{"profiles", Json::array({
                                            {{"id", "k3x9ab"}, {"autoUpdateDuration", 1}},
                                            {{"id", 1700000000100}, {"autoUpdateDuration", 1}},
                                            {{"id", "gone"}, {"autoUpdateDuration", 1}},
                                            {{"id", "../k3x9ab"}, {"autoUpdateDuration", 1}},
                                            {{"id", "c:k3x9ab"}, {"autoUpdateDuration", 1}},
                                        })}};
    const MigrationData data = oldToNow(document, source, target);
    commonPrint().clearSink();
    // A profile without a usable text is still converted; only its file is missing.
    ASSERT_EQ(data.profiles.size(), 5);
    // Finds the copied text through the new id. The index is the position in the document, since
    // the conversion keeps the order of the profiles.
    auto fileOf = [&](int index) {
        return test::fileBytes(target + "/profiles/" + QString::number(data.profiles.at(index).id) + ".yaml");
    };
    EXPECT_EQ(fileOf(0), QByteArray("text of k3x9ab.yaml"));
    EXPECT_EQ(fileOf(1), QByteArray("text of 1700000000100.yaml"));
    EXPECT_EQ(QDir(target + "/profiles").entryList(QDir::Files).size(), 2);
    // The missing file and the two refused ids: one line each, naming the new profile.
    const QString joined = log.join('\n');
    for (int index : {2, 3, 4}) {
        EXPECT_TRUE(joined.contains(QString::number(data.profiles.at(index).id))) << joined.toStdString();
    }
    // Exactly three lines also means that the two profiles whose text was copied log nothing.
    EXPECT_EQ(log.size(), 3) << joined.toStdString();
}
