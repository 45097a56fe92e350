// Backup archives: their members, the round trip through a restore, version-0 and settings-only
// archives, archives whose entries try to leave the restore folder or whose settings nest too deeply,
// and the modes of what a restore stages.

#include "test_support.h"

#include "common/app_path.h"
#include "common/file.h"
#include "common/json_depth.h"
#include "platform/process_memory.h"
#include "storage/backup/backup.h"
#include "storage/database/database.h"
#include "storage/database/sql.h"
#include "storage/database/table.h"
#include "storage/prefs/preferences.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <quazip/quacrc32.h>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <QtEndian>

#include <algorithm>
#include <fstream>
#include <limits>
#include <string>

using namespace varnel;
using varnel::test::copyHome;
using varnel::test::fileBytes;
using varnel::test::writeFile;

namespace {

QStringList entryNames(const QString& archive) {
    QuaZip zip(archive);
    EXPECT_TRUE(zip.open(QuaZip::mdUnzip));
    QStringList names = zip.getFileNameList();
    names.sort();
    return names;
}

QByteArray entryBytes(const QString& archive, const QString& name) {
    QuaZip zip(archive);
    EXPECT_TRUE(zip.open(QuaZip::mdUnzip));
    EXPECT_TRUE(zip.setCurrentFile(name));
    QuaZipFile f(&zip);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

struct ZipEntry {
    QString name;
    QByteArray content;
    quint32 externalAttr = 0;
};

void writeZip(const QString& path, const QList<ZipEntry>& entries) {
    QuaZip zip(path);
    zip.setUtf8Enabled(true);
    ASSERT_TRUE(zip.open(QuaZip::mdCreate));
    for (const ZipEntry& e : entries) {
        QuaZipNewInfo info(e.name);
        info.externalAttr = e.externalAttr;
        QuaZipFile f(&zip);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly, info));
        f.write(e.content);
        f.close();
    }
    zip.close();
}

QCoro::Task<void> restoreInto(Database* db, MigrationData data, std::optional<qint32> mark = std::nullopt) {
    co_await db->restore(data.profiles, data.scripts, data.rules, data.links, false, mark);
}

// The restore's commit of records alone, by `records`.
RestoreCommit recordsBy(std::function<QCoro::Task<void>(MigrationData)> records) {
    return RestoreCommit{{}, [records](MigrationData data, qint32) { return records(std::move(data)); }};
}

// The restore's database write: the records go into db, with the restore's mark.
RestoreCommit writeInto(Database& db) {
    return RestoreCommit{
        {}, [db = &db](MigrationData data, qint32 mark) { return restoreInto(db, std::move(data), mark); }};
}

// Every file below dir, relative, sorted.
QStringList filesBelow(const QString& dir) {
    QStringList out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        out.append(QDir(dir).relativeFilePath(it.next()));
    }
    out.sort();
    return out;
}

// A home with a database of two profiles, a script, rules and links, and their files.
struct BackupFixture {
    test::TempHome temp;
    QString home;
    std::unique_ptr<Database> db;
    std::unique_ptr<Preferences> prefs;
    QList<Profile> profiles;
    QList<Script> scripts;
    QList<Rule> rules;
    QList<ProfileRuleLink> links;

    BackupFixture() {
        appPath() = AppPath();
        home = appPath().homeDirPath();
        QDir().mkpath(home);
        db = std::make_unique<Database>(home + "/database.sqlite");
        prefs = std::make_unique<Preferences>(appPath().sharedPreferencesPath(),
                                              std::make_shared<KeyFileDataProtection>(home + "/secret.key"));
        Profile a = Profile::normal(QStringLiteral("Alpha"), QStringLiteral("https://sub.example/a"));
        Profile b = Profile::normal(QStringLiteral("Beta"));
        Script s = Script::create(QStringLiteral("Tweak"));
        b = b.copyWith({.overwriteType = OverwriteType::script, .scriptId = s.id});
        profiles = {a.copyWith({}), b};
        profiles[0].order = 0;
        profiles[1].order = 1;
        scripts = {s};
        Rule global = Rule::create(QStringLiteral("DOMAIN,example.com,DIRECT"));
        Rule added = Rule::create(QStringLiteral("DOMAIN-SUFFIX,ads.example,REJECT"));
        rules = {global, added};
        links = {ProfileRuleLink{.ruleId = global.id},
                 ProfileRuleLink{.profileId = a.id, .ruleId = added.id, .scene = RuleScene::added}};
        EXPECT_TRUE(test::runTask(db->restore(profiles, scripts, rules, links)));
        writeFile(home + "/profiles/" + QString::number(a.id) + ".yaml", "alpha: 1\n");
        writeFile(home + "/profiles/" + QString::number(b.id) + ".yaml", "beta: 2\n");
        writeFile(home + "/profiles/123.yaml", "deleted profile\n");
        writeFile(home + "/profiles/providers/" + QString::number(a.id) + "/proxies/abc", "download\n");
        writeFile(home + "/scripts/" + s.fileName(), "function main(c) { return c; }");
    }
    ~BackupFixture() { test::runTask(db->close()); }

    Json settings() const {
        Config config = Config().copyWith(
            {.currentProfileId = profiles.at(1).id,
             .davProps = DAVProps{.uri = "https://dav.example", .user = "alice", .password = "secret-pw"}});
        Json json = config.toJson();
        json["davProps"]["password"] = "secret-pw"; // as if a caller passed it along
        json["version"] = 2;
        return json;
    }

    QString backup(const QStringList& names) {
        return test::runTask(backupTask(settings(), names, *db)).value_or(QString());
    }

    QString profileFile(int index) const {
        return home + "/profiles/" + QString::number(profiles.at(index).id) + ".yaml";
    }
    QString scriptFile() const { return home + "/scripts/" + scripts.at(0).fileName(); }

    // Every file of the home (or of a copy of it at `dir`) with its content (a long one by its
    // digest), but the database, the archive and what a restore keeps while it runs (unpacked,
    // staged or kept aside, its journal): those are not the home's files.
    QStringList homeFiles(QString dir = {}) const {
        if (dir.isEmpty()) {
            dir = home;
        }
        QStringList out;
        for (const QString& name : filesBelow(dir)) {
            if (!name.startsWith("restore/") && !name.startsWith("database.sqlite") && name != "backup.zip" &&
                !name.startsWith("restore.json") && !name.endsWith(".part")) {
                const QByteArray bytes = fileBytes(dir + "/" + name);
                out.append(name + "=" +
                           (bytes.size() <= 64
                                ? QString::fromUtf8(bytes)
                                : QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex()));
            }
        }
        return out;
    }

    // The stored profiles' labels.
    QStringList labels() const {
        QStringList out;
        const QList<Profile> stored = test::runTask(db->profilesDao().all().get()).value();
        for (const Profile& p : stored) {
            out.append(p.label);
        }
        return out;
    }

    // A backup of everything as the archive to restore, then the home moves on: Alpha's file and
    // row changed, the settings back to the defaults.
    void backUpThenMoveOn() {
        const QString archive = backup(backupFileNames(profiles, scripts));
        EXPECT_TRUE(QFile::copy(archive, appPath().backupFilePath()));
        writeFile(profileFile(0), "alpha: changed since\n");
        writeFile(scriptFile(), "function main(c) { return {}; }");
        Profile renamed = profiles[0].copyWith({.label = QStringLiteral("Renamed")});
        EXPECT_TRUE(test::runTask(db->restore({renamed}, scripts, rules, links)));
        EXPECT_TRUE(prefs->saveConfig(Config()));
        test::runTask(prefs->written());
    }
};

} // namespace

TEST(Backup, ArchiveHoldsExactlyTheListedMembersWithoutThePassword) {
    BackupFixture f;
    const QString archive = f.backup(backupFileNames(f.profiles, f.scripts));
    const QString a = QString::number(f.profiles[0].id), b = QString::number(f.profiles[1].id);
    QStringList expected = {"config.json", "database.sqlite", "profiles/" + a + ".yaml",
                            "profiles/" + b + ".yaml", "scripts/" + f.scripts[0].fileName()};
    expected.sort();
    EXPECT_EQ(entryNames(archive), expected);

    const Json config = Json::parse(entryBytes(archive, "config.json").toStdString());
    EXPECT_EQ(config["version"], 2);
    EXPECT_EQ(config["davProps"]["password"], "");
    EXPECT_FALSE(fileBytes(archive).contains("secret-pw"));
    EXPECT_EQ(entryBytes(archive, "profiles/" + a + ".yaml"), QByteArray("alpha: 1\n"));
    // The database member is a readable snapshot with the rows.
    writeFile(f.temp.file("copy.sqlite"), entryBytes(archive, "database.sqlite"));
    EXPECT_EQ(readDatabaseFile(f.temp.file("copy.sqlite"), std::chrono::seconds(10)).profiles.size(), 2);
}

TEST(Backup, NoScriptsFolderGivesDatabaseSettingsAndProfiles) {
    BackupFixture f;
    safeDelete(f.home + "/scripts", true);
    const QString archive = f.backup(backupFileNames(f.profiles, f.scripts));
    EXPECT_EQ(entryNames(archive).size(), 4);
    EXPECT_FALSE(entryNames(archive).join(',').contains("scripts/"));
}

TEST(Backup, RestoreRoundTripGivesBackProfilesRulesScriptsAndSettings) {
    BackupFixture f;
    const QString archive = f.backup(backupFileNames(f.profiles, f.scripts));
    // A new machine: same settings account, no files.
    ASSERT_TRUE(f.prefs->saveConfig(Config::realFromJson(f.settings())));
    safeDelete(f.home + "/profiles", true);
    safeDelete(f.home + "/scripts", true);
    ASSERT_TRUE(QFile::copy(archive, appPath().backupFilePath()));

    const MigrationData data = test::runTask(restoreTask(*f.prefs, writeInto(*f.db))).value();
    auto byId = [](auto list) {
        std::sort(list.begin(), list.end(), [](const auto& x, const auto& y) { return x.id < y.id; });
        return list;
    };
    EXPECT_EQ(byId(data.profiles), byId(f.profiles));
    EXPECT_EQ(byId(data.rules), byId(f.rules));
    ASSERT_EQ(data.scripts.size(), 1);
    EXPECT_EQ(data.scripts[0].id, f.scripts[0].id);
    EXPECT_EQ(data.scripts[0].label, f.scripts[0].label);
    // The database keeps times to the second.
    EXPECT_EQ(data.scripts[0].lastUpdateTime.toSecsSinceEpoch(),
              f.scripts[0].lastUpdateTime.toSecsSinceEpoch());
    EXPECT_EQ(QList<ProfileRuleLink>(data.links).size(), f.links.size());
    for (const ProfileRuleLink& link : f.links) {
        EXPECT_TRUE(data.links.contains(link)) << link.key().toStdString();
    }
    Json expected = f.settings(); // the same account: the protected password is filled in
    EXPECT_EQ(data.configMap->json(), expected);
    EXPECT_EQ(Config::realFromJson(data.configMap->json()), Config::realFromJson(f.settings()));

    EXPECT_EQ(fileBytes(f.home + "/profiles/" + QString::number(f.profiles[0].id) + ".yaml"),
              QByteArray("alpha: 1\n"));
    EXPECT_EQ(fileBytes(f.home + "/scripts/" + f.scripts[0].fileName()),
              QByteArray("function main(c) { return c; }"));
}

TEST(Backup, RestoredSettingsOfAnotherServerGetNoStoredPassword) {
    BackupFixture f;
    Json other = {{"version", 2},
                  {"davProps", {{"uri", "https://elsewhere.example"}, {"user", "alice"}, {"password", ""}}}};
    writeZip(appPath().backupFilePath(), {{"config.json", QByteArray::fromStdString(other.dump())}});
    ASSERT_TRUE(f.prefs->saveConfig(Config::realFromJson(f.settings())));
    const MigrationData data = test::runTask(restoreTask(*f.prefs, writeInto(*f.db))).value();
    EXPECT_EQ(data.configMap->json()["davProps"]["password"], "");
    EXPECT_TRUE(data.profiles.isEmpty() && data.rules.isEmpty());
}

TEST(Restore, VersionZeroArchiveIsConvertedAndItsDatabaseIgnored) {
    BackupFixture f;
    writeZip(appPath().backupFilePath(), {{"config.json", test::readFixture("stores/v0_home/config.json")},
                                          {"profiles/1700000000100.yaml", "old profile\n"},
                                          {"database.sqlite", "not a database"}});
    const MigrationData data = test::runTask(restoreTask(*f.prefs, writeInto(*f.db))).value();
    ASSERT_EQ(data.profiles.size(), 2);
    EXPECT_EQ(data.rules.size(), 2);
    EXPECT_EQ(data.scripts.size(), 1);
    const qint64 id = data.profiles[0].id;
    EXPECT_EQ(data.configMap->json()["currentProfileId"], id);
    EXPECT_EQ(fileBytes(f.home + "/profiles/" + QString::number(id) + ".yaml"), QByteArray("old profile\n"));
    EXPECT_TRUE(QFileInfo::exists(f.home + "/scripts/" + QString::number(data.scripts[0].id) + ".js"));
}

TEST(Restore, SettingsOnlyArchivesAndBrokenArchives) {
    BackupFixture f;
    const QString archive = appPath().backupFilePath();
    const QString restoreDir = appPath().restoreDirPath();

    writeZip(archive, {{"config.json", R"({"version": 2, "overrideDns": true})"}});
    MigrationData data = restoreArchive(archive, restoreDir, f.home, RestoreLimits{}).data;
    EXPECT_EQ(data.configMap->json()["overrideDns"], true);
    EXPECT_TRUE(data.profiles.isEmpty() && data.scripts.isEmpty() && data.rules.isEmpty() &&
                data.links.isEmpty());

    writeZip(archive, {{"profiles/1.yaml", "x"}});
    EXPECT_THROW(restoreArchive(archive, restoreDir, f.home, RestoreLimits{}), InvalidBackupFile);
    writeZip(archive, {{"config.json", "{not json"}});
    EXPECT_THROW(restoreArchive(archive, restoreDir, f.home, RestoreLimits{}), std::exception);
    writeFile(archive, "this is not a zip archive");
    EXPECT_THROW(restoreArchive(archive, restoreDir, f.home, RestoreLimits{}), std::exception);
}

TEST(Restore, EntriesLeavingTheRestoreFolderRefuseTheWholeArchive) {
    BackupFixture f;
    const QString archive = appPath().backupFilePath();
    const QString restoreDir = appPath().restoreDirPath();
    const QStringList before = filesBelow(f.temp.path());
    constexpr quint32 kLink = 0120777u << 16;
    const QList<ZipEntry> crafted = {
        {"../x", "escaped"},
        {"..\\x", "escaped"},
        {"C:\\x", "escaped"},
        {"C:x", "escaped"},
        {"/abs", "escaped"},
        {"profiles/../../x", "escaped"},
        {"profiles/link", "/etc/passwd", kLink},
    };
    for (const ZipEntry& bad : crafted) {
        writeZip(archive, {{"config.json", R"({"version": 2})"}, {"profiles/1.yaml", "fine"}, bad});
        QStringList expected = before;
        expected.append(QDir(f.temp.path()).relativeFilePath(archive));
        expected.sort();
        expected.removeDuplicates();
        try {
            restoreArchive(archive, restoreDir, f.home, RestoreLimits{});
            ADD_FAILURE() << "accepted " << bad.name.toStdString();
        } catch (const InvalidBackupFile& e) {
            EXPECT_STREQ(e.what(), "Invalid backup file");
        }
        // Nothing written anywhere: not outside, not even the restore folder.
        QStringList after = filesBelow(f.temp.path());
        after.removeAll(QDir(f.temp.path()).relativeFilePath(f.home + "/database.sqlite-wal"));
        after.removeAll(QDir(f.temp.path()).relativeFilePath(f.home + "/database.sqlite-shm"));
        expected.removeAll(QDir(f.temp.path()).relativeFilePath(f.home + "/database.sqlite-wal"));
        expected.removeAll(QDir(f.temp.path()).relativeFilePath(f.home + "/database.sqlite-shm"));
        EXPECT_EQ(after, expected) << bad.name.toStdString();
        EXPECT_FALSE(QFileInfo::exists(restoreDir)) << bad.name.toStdString();
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(f.temp.path()).absolutePath() + "/x"));
        EXPECT_FALSE(QFileInfo::exists("/abs"));
    }
}

TEST(Restore, EntryNamesAreNormalisedOrRefused) {
    const std::pair<const char*, const char*> cases[] = {
        {"config.json", "config.json"},
        {"./profiles//1.yaml", "profiles/1.yaml"},
        {"profiles/", "profiles"},
        {"..", nullptr},
        {"a/../b", nullptr},
        {"a\\b", nullptr},
        {"D:/x", nullptr},
        {"//server/share", nullptr},
        {"", nullptr},
        {"./", nullptr},
    };
    for (const auto& [name, expected] : cases) {
        const auto got = confinedEntryPath(QString::fromLatin1(name));
        if (expected) {
            EXPECT_EQ(got, QString::fromLatin1(expected)) << name;
        } else {
            EXPECT_EQ(got, std::nullopt) << name;
        }
    }
}

namespace {

// A database file with this build's tables and index, changed by `extra` (statements run last).
QByteArray craftedDatabase(const QString& path, const std::string& extra, bool withProfilesTable = true) {
    {
        db::SqlConnection conn;
        conn.open(path);
        for (const db::TableSpec* table : db::tables::all()) {
            if (withProfilesTable || std::string(table->name) != "profiles") {
                conn.executeScript(table->createStatement());
            }
        }
        conn.executeScript(db::tables::createIndexStatement());
        conn.setUserVersion(db::kSchemaVersion);
        conn.executeScript(extra);
    }
    return fileBytes(path);
}

QByteArray le16(quint16 v) {
    QByteArray out(2, '\0');
    qToLittleEndian(v, out.data());
    return out;
}
QByteArray le32(quint32 v) {
    QByteArray out(4, '\0');
    qToLittleEndian(v, out.data());
    return out;
}

// A ZIP archive written by hand: every name in `shared` is a directory entry pointing at one and
// the same stored body, followed by ordinary stored entries. Shared names must have equal lengths.
QByteArray handMadeZip(const QStringList& shared, const QByteArray& body,
                       const QList<std::pair<QString, QByteArray>>& plain) {
    QByteArray out;
    QByteArray central;
    quint16 count = 0;
    auto local = [&](const QByteArray& name, const QByteArray& data) {
        const quint32 offset = static_cast<quint32>(out.size());
        const quint32 crc = QuaCrc32().calculate(data);
        out += le32(0x04034b50) + le16(20) + le16(0) + le16(0) + le16(0) + le16(0x21) + le32(crc) +
               le32(static_cast<quint32>(data.size())) + le32(static_cast<quint32>(data.size())) +
               le16(static_cast<quint16>(name.size())) + le16(0) + name + data;
        return std::pair<quint32, quint32>{offset, crc};
    };
    auto directory = [&](const QByteArray& name, quint32 offset, quint32 crc, qsizetype size) {
        central += le32(0x02014b50) + le16(20) + le16(20) + le16(0) + le16(0) + le16(0) + le16(0x21) +
                   le32(crc) + le32(static_cast<quint32>(size)) + le32(static_cast<quint32>(size)) +
                   le16(static_cast<quint16>(name.size())) + le16(0) + le16(0) + le16(0) + le16(0) + le32(0) +
                   le32(offset) + name;
        ++count;
    };
    if (!shared.isEmpty()) {
        const auto [offset, crc] = local(shared.first().toUtf8(), body);
        for (const QString& name : shared) {
            directory(name.toUtf8(), offset, crc, body.size());
        }
    }
    for (const auto& [name, data] : plain) {
        const auto [offset, crc] = local(name.toUtf8(), data);
        directory(name.toUtf8(), offset, crc, data.size());
    }
    const quint32 centralOffset = static_cast<quint32>(out.size());
    out += central;
    out += le32(0x06054b50) + le16(0) + le16(0) + le16(count) + le16(count) +
           le32(static_cast<quint32>(central.size())) + le32(centralOffset) + le16(0);
    return out;
}

} // namespace

TEST(Restore, HostileDatabasesAreRefusedWithoutBeingRunOrWritten) {
    BackupFixture f;
    const QString crafted = f.temp.file("crafted.sqlite");
    // Every column of the profiles table, from an endless recursive query.
    const std::string endlessProfiles =
        R"(CREATE VIEW profiles AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r)
           SELECT n AS id, 'x' AS label, NULL AS current_group_name, '' AS url, NULL AS last_update_date,
                  'standard' AS overwrite_type, NULL AS script_id, 0 AS auto_update_duration_millis,
                  NULL AS subscription_info, 0 AS auto_update, '{}' AS selected_map, '[]' AS unfold_set,
                  n AS "order" FROM r;)";
    struct Case {
        const char* what;
        std::string extra;
        bool withProfiles;
    };
    const Case cases[] = {
        {"profiles as an endless view", endlessProfiles, false},
        {"a trigger", "CREATE TRIGGER t AFTER INSERT ON rules BEGIN DELETE FROM scripts; END;", true},
        {"another table", "CREATE TABLE extra (x INTEGER);", true},
        {"another index", "CREATE INDEX extra_index ON rules (value);", true},
        {"a newer schema", "PRAGMA user_version = 2;", true},
        {"an older schema", "PRAGMA user_version = 0;", true},
    };
    for (const Case& c : cases) {
        QFile::remove(crafted);
        const QByteArray database = craftedDatabase(crafted, c.extra, c.withProfiles);
        writeZip(appPath().backupFilePath(),
                 {{"config.json", R"({"version": 2})"}, {"database.sqlite", database}});
        bool wrote = false;
        auto refuse = [&wrote](MigrationData) -> QCoro::Task<void> {
            wrote = true;
            co_return;
        };
        // An endless view that was run would hold the restore until the read limit (30 s), past
        // this wait.
        try {
            test::runTask(restoreTask(*f.prefs, recordsBy(refuse)), std::chrono::seconds(20));
            ADD_FAILURE() << "accepted " << c.what;
        } catch (const InvalidBackupFile&) {
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.what << ": " << e.what();
        }
        EXPECT_FALSE(wrote) << c.what;
        // The archive's database was not even opened for writing.
        EXPECT_EQ(fileBytes(appPath().restoreDirPath() + "/database.sqlite"), database) << c.what;
        EXPECT_FALSE(QFileInfo::exists(appPath().restoreDirPath() + "/database.sqlite-wal")) << c.what;
    }
}

TEST(Restore, ReadingTheArchiveDatabaseIsBoundedInTime) {
    BackupFixture f;
    const QString crafted = f.temp.file("many.sqlite");
    // A schema of ours with a great many rows.
    const QByteArray database = craftedDatabase(
        crafted, R"(WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < 400000)
                    INSERT INTO rules (id, value) SELECT n, 'DOMAIN,example.com,DIRECT' FROM r;)");
    const QString archive = appPath().backupFilePath();
    writeZip(archive, {{"config.json", R"({"version": 2})"}, {"database.sqlite", database}});
    RestoreLimits limits;
    limits.databaseRead = std::chrono::milliseconds(1);
    limits.maxDatabaseRows = std::numeric_limits<qint64>::max(); // the time bound on its own
    try {
        restoreArchive(archive, appPath().restoreDirPath(), f.home, limits);
        ADD_FAILURE() << "the read was not interrupted";
    } catch (const db::SqlError& e) {
        EXPECT_EQ(e.primaryCode(), 9 /* SQLITE_INTERRUPT */) << e.what();
    }
}

TEST(Restore, ArchiveSizesAreBoundedBeforeAnythingIsWritten) {
    BackupFixture f;
    const QString archive = appPath().backupFilePath();
    const QString restoreDir = appPath().restoreDirPath();

    // About 1 MB on disk, 600 MB unpacked: six hundred entries share one stored body.
    QStringList shared;
    for (int i = 0; i < 600; ++i) {
        shared.append(QStringLiteral("profiles/%1.yaml").arg(1000 + i));
    }
    writeFile(archive,
              handMadeZip(shared, QByteArray(1024 * 1024, 'p'), {{"config.json", R"({"version": 2})"}}));
    EXPECT_LT(QFileInfo(archive).size(), 2 * 1024 * 1024);
    try {
        restoreArchive(archive, restoreDir, f.home, RestoreLimits{});
        ADD_FAILURE() << "restored";
    } catch (const BackupTooLarge& e) {
        EXPECT_EQ(e.bound(), RestoreBound::totalBytes) << e.what();
    }
    EXPECT_FALSE(QFileInfo::exists(restoreDir));

    // Each limit on its own, made small.
    RestoreLimits small;
    small.maxEntryBytes = 1000;
    small.maxTotalBytes = 3000;
    small.maxEntries = 5;
    const QByteArray config = R"({"version": 2})";
    const QList<ZipEntry> fits = {{"config.json", config}, {"profiles/1.yaml", QByteArray(1000, 'a')}};
    struct Case {
        const char* what;
        QList<ZipEntry> extra;
        RestoreBound bound;
    };
    const Case cases[] = {
        {"one entry too large", {{"profiles/2.yaml", QByteArray(1001, 'b')}}, RestoreBound::entryBytes},
        {"too much together",
         {{"profiles/2.yaml", QByteArray(1000, 'b')}, {"profiles/3.yaml", QByteArray(1000, 'c')}},
         RestoreBound::totalBytes},
        {"too many entries", {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}}, RestoreBound::entries},
    };
    writeZip(archive, fits);
    EXPECT_NO_THROW(restoreArchive(archive, restoreDir, f.home, small));
    for (const Case& c : cases) {
        safeDelete(restoreDir, true);
        writeZip(archive, fits + c.extra);
        try {
            restoreArchive(archive, restoreDir, f.home, small);
            ADD_FAILURE() << c.what << ": restored";
        } catch (const BackupTooLarge& e) {
            EXPECT_EQ(e.bound(), c.bound) << c.what << ": " << e.what();
        }
        EXPECT_FALSE(QFileInfo::exists(restoreDir)) << c.what;
    }
}

TEST(Restore, AFailureHalfWayLeavesEverythingAsItWas) {
    BackupFixture f;
    f.backUpThenMoveOn();
    const QString alpha = f.profileFile(0);
    const QString script = f.scriptFile();
    const QStringList before = f.homeFiles();
    const QStringList labelsBefore = f.labels();

    // The database write fails: it came once every file was in place, and every file goes back.
    bool attempted = false;
    auto failing = [&](MigrationData) -> QCoro::Task<void> {
        attempted = true;
        EXPECT_EQ(fileBytes(alpha), QByteArray("alpha: 1\n")) << "records written before their files";
        EXPECT_EQ(fileBytes(script), QByteArray("function main(c) { return c; }"));
        throw std::runtime_error("disk I/O error");
        co_return;
    };
    EXPECT_THROW(test::runTask(restoreTask(*f.prefs, recordsBy(failing))), std::runtime_error);
    EXPECT_TRUE(attempted);
    EXPECT_EQ(f.homeFiles(), before);
    EXPECT_EQ(f.labels(), labelsBefore);

    // A disk that fills up while the archive's files are placed: the records are never written.
    if (test::FullDisk disk(f.home + "/profiles", 16 * 1024); disk.mounted()) {
        // Four pages: the two profiles and a filler take them all.
        writeFile(alpha, "alpha: changed since\n");
        writeFile(f.profileFile(1), "beta: 2\n");
        writeFile(f.home + "/profiles/filler", QByteArray(8192, 'f'));
        const QStringList full = f.homeFiles();
        attempted = false;
        EXPECT_THROW(test::runTask(restoreTask(*f.prefs, recordsBy(failing))), FileError);
        EXPECT_FALSE(attempted);
        EXPECT_EQ(f.homeFiles(), full);
    }

    // Once the records are written the files stay.
    const MigrationData data = test::runTask(restoreTask(*f.prefs, writeInto(*f.db))).value();
    EXPECT_EQ(fileBytes(alpha), QByteArray("alpha: 1\n"));
    EXPECT_EQ(fileBytes(script), QByteArray("function main(c) { return c; }"));
    EXPECT_TRUE(f.labels().contains(QStringLiteral("Alpha")));
    EXPECT_EQ(QDir(f.home + "/profiles").entryList(QDir::Files | QDir::Hidden).size(), 3);
}

TEST(Restore, AFileThatCannotBePutInPlaceLeavesEverythingAsItWas) {
    BackupFixture f;
    f.backUpThenMoveOn();
    const QString alpha = f.profileFile(0);
    const QString beta = f.profileFile(1);
    const QString script = f.scriptFile();
    // Beta's file is gone since, and a folder stands where the script's file was (stops root too).
    ASSERT_TRUE(QFile::remove(beta));
    ASSERT_TRUE(QFile::remove(script));
    writeFile(script + "/in-the-way", "folder");
    const QStringList before = f.homeFiles();
    const QStringList labelsBefore = f.labels();
    const std::optional<Json> settingsBefore = f.prefs->getConfigMap();

    bool wrote = false;
    auto record = [&](MigrationData data) -> QCoro::Task<void> {
        wrote = true;
        co_await restoreInto(f.db.get(), std::move(data));
    };
    try {
        test::runTask(restoreTask(*f.prefs, recordsBy(record)));
        ADD_FAILURE() << "restored";
    } catch (const FileError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(script)) << e.what();
    }
    // The profiles' files went in before the script's failed: they are put back (Beta's removed).
    EXPECT_FALSE(wrote) << "records written though a file was not in place";
    EXPECT_EQ(f.homeFiles(), before);
    EXPECT_EQ(f.labels(), labelsBefore);
    EXPECT_EQ(f.prefs->getConfigMap(), settingsBefore);

    // The records fail, and Alpha's old file cannot be put back (its copy kept aside is gone): the
    // failure names it, and it keeps the archive's file, so no profile is left without one.
    safeDelete(script, true);
    writeFile(script, "function main(c) { return {}; }");
    auto losingAlphasCopy = [&](MigrationData) -> QCoro::Task<void> {
        const QFileInfo target(alpha);
        for (const QString& name : target.dir().entryList({target.fileName() + ".*.part"}, QDir::Files)) {
            QFile::remove(target.dir().filePath(name));
        }
        throw std::runtime_error("disk I/O error");
        co_return;
    };
    try {
        test::runTask(restoreTask(*f.prefs, recordsBy(losingAlphasCopy)));
        ADD_FAILURE() << "restored";
    } catch (const FileError& e) {
        const QString text = QString::fromUtf8(e.what());
        EXPECT_TRUE(text.contains("disk I/O error")) << e.what();
        EXPECT_TRUE(text.contains(alpha)) << e.what();
        EXPECT_FALSE(text.contains(script)) << e.what();
    }
    EXPECT_EQ(fileBytes(alpha), QByteArray("alpha: 1\n"));
    EXPECT_FALSE(QFileInfo::exists(beta));
    EXPECT_EQ(fileBytes(script), QByteArray("function main(c) { return {}; }"));
    EXPECT_EQ(f.labels(), labelsBefore);
}

// What the next launch makes of a restore whose process ended at each of its steps (the journal
// tells how far it got): before its records were written (a transaction cut short rolls back), the
// files it put in place go back; with its records written, it is whole once the settings it decided
// are saved. Either way, and for one that ended while unpacking, what it left goes (the archive only
// when it was the restore's own copy).
TEST(Restore, TheNextLaunchFinishesOrUndoesARestoreByItsJournal) {
    enum class End { unpacking, beforeRecords, afterRecords };
    struct Case {
        const char* what;
        End end;
        bool keepArchive;
    };
    const Case cases[] = {
        {"ended while unpacking the user's own file", End::unpacking, true},
        {"ended before its records were written", End::beforeRecords, false},
        {"ended once its records were written", End::afterRecords, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BackupFixture f;
        f.backUpThenMoveOn();
        const QStringList filesBefore = f.homeFiles();
        const QStringList labelsBefore = f.labels();
        const QByteArray alphaBackedUp = "alpha: 1\n";
        const QString at = f.temp.file("ended");
        Config decided;
        decided.appSettingProps.testUrl = QStringLiteral("http://127.0.0.1/decided");

        RestoreJournal journal;
        journal.keepArchive = c.keepArchive;
        journal.write(RestorePlaces::here());
        if (c.end == End::unpacking) {
            const RestoredArchive unpacked = restoreArchive(
                appPath().backupFilePath(), appPath().restoreDirPath(), f.home, RestoreLimits{});
            copyHome(f.home, at);
        } else {
            RestoreCommit commit;
            commit.settings = [&](const MigrationData&) -> QCoro::Task<std::optional<Json>> {
                co_return decided.toJson();
            };
            commit.records = [&](MigrationData data, qint32 mark) -> QCoro::Task<void> {
                if (c.end == End::afterRecords) {
                    co_await restoreInto(f.db.get(), data, mark);
                }
                copyHome(f.home, at);
                throw std::runtime_error("the process ends here");
            };
            EXPECT_THROW(test::runTask(restoreTask(*f.prefs, commit, journal)), std::runtime_error);
        }
        test::runTask(f.db->close());

        // The next launch, over the home as it was left.
        const AppPath saved = appPath();
        appPath() = AppPath(KnownFolders{[at]() -> std::optional<QString> { return at; }, {}, {}}, at);
        {
            Database db(at + "/database.sqlite");
            Preferences prefs(at + "/shared_preferences.json",
                              std::make_shared<KeyFileDataProtection>(at + "/secret.key"));
            EXPECT_TRUE(test::runTask(finishInterruptedRestore(prefs, db)));
            QStringList labels;
            const QList<Profile> stored = test::runTask(db.profilesDao().all().get()).value();
            for (const Profile& p : stored) {
                labels.append(p.label);
            }
            const Config settings = Config::realFromJson(prefs.getConfigMap().value_or(Json()));
            const QString alpha = at + "/profiles/" + QString::number(f.profiles[0].id) + ".yaml";
            if (c.end == End::afterRecords) {
                EXPECT_EQ(fileBytes(alpha), alphaBackedUp);
                EXPECT_TRUE(labels.contains(QStringLiteral("Alpha"))) << labels.join(',').toStdString();
                EXPECT_EQ(settings.appSettingProps.testUrl, decided.appSettingProps.testUrl);
            } else {
                EXPECT_EQ(f.homeFiles(at), filesBefore);
                EXPECT_EQ(labels, labelsBefore);
                EXPECT_EQ(settings, Config());
            }
            EXPECT_EQ(QFileInfo::exists(at + "/backup.zip"), c.keepArchive);
            for (const char* left : {"restore", "restore.json"}) {
                EXPECT_FALSE(QFileInfo::exists(at + "/" + left)) << left;
            }
            for (const char* dir : {"/profiles", "/scripts"}) {
                EXPECT_EQ(QDir(at + dir).entryList({"*.part"}, QDir::Files | QDir::Hidden), QStringList())
                    << dir;
            }
            test::runTask(db.close());
        }
        appPath() = saved;
    }
}

// The journal is followed at every launch, before anything else is read: one naming files that no
// restore places is not followed at all. Nothing outside the home is removed or moved (through a
// folder of the home, or of its profiles, that is a link to a folder elsewhere; or a path out of the
// home), nor a file of the home beside the profiles and scripts (its settings), nor one in their
// folders that a restore never names so. A profiles' folder the user keeps elsewhere through a link
// holds the client's profiles as ever: a journal naming them is followed, but nothing there is put
// back or removed (the undo deleted the files of the folder it led to, whatever their names).
TEST(Restore, AJournalLeadsTheLaunchToNoFileButTheProfilesAndScripts) {
    struct Case {
        const char* placed;
        bool profilesElsewhere; // the home's profiles' folder is a link to one outside the home
        bool followed;          // else set aside unread
    };
    const Case cases[] = {
        {R"({"target": "linked/victim.txt", "kept": ""})", false, false},
        {R"({"target": "linked/target.txt", "kept": "linked/moved.txt"})", false, false},
        {R"({"target": "profiles/linked/victim.txt", "kept": ""})", false, false},
        {R"({"target": "../elsewhere/victim.txt", "kept": ""})", false, false},
        {R"({"target": "shared_preferences.json", "kept": ""})", false, false},
        // Names a restore never gives, in the profiles' and scripts' own folders.
        {R"({"target": "profiles/notes.txt", "kept": ""})", false, false},
        {R"({"target": "profiles/victim.yaml", "kept": ""})", false, false},
        {R"({"target": "scripts/7.yaml", "kept": ""})", false, false},
        {R"({"target": "profiles/5.yaml", "kept": "profiles/notes.txt"})", false, false},
        {R"({"target": "profiles/5.yaml", "kept": "profiles/6.yaml.AbCdEf.part"})", false, false},
        {R"({"target": "profiles/5.yaml", "kept": "scripts/5.yaml.AbCdEf.part"})", false, false},
        // The profiles' folder kept elsewhere.
        {R"({"target": "profiles/notes.txt", "kept": ""})", true, false},
        {R"({"target": "profiles/victim.yaml", "kept": ""})", true, false},
        {R"({"target": "profiles/5.yaml", "kept": ""})", true, true},
        {R"({"target": "profiles/5.yaml", "kept": "profiles/5.yaml.AbCdEf.part"})", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.placed) + (c.profilesElsewhere ? ", the profiles elsewhere" : ""));
        BackupFixture f;
        ASSERT_TRUE(f.prefs->saveConfig(Config()));
        test::runTask(f.prefs->written());
        const QString elsewhere = QFileInfo(f.home).absolutePath() + "/elsewhere";
        writeFile(elsewhere + "/victim.txt", "the user's\n");
        writeFile(elsewhere + "/moved.txt", "the user's too\n");
        // The user's own files beside the profiles, and a profile and a copy of it as a restore
        // would leave them where the profiles are kept elsewhere.
        const QString profiles = c.profilesElsewhere ? elsewhere + "/profiles" : f.home + "/profiles";
        writeFile(profiles + "/notes.txt", "the user's notes\n");
        writeFile(profiles + "/victim.yaml", "the user's own yaml\n");
        writeFile(f.home + "/scripts/7.yaml", "the user's own yaml\n");
        if (c.profilesElsewhere) {
            writeFile(profiles + "/5.yaml", "a profile kept elsewhere\n");
            writeFile(profiles + "/5.yaml.AbCdEf.part", "the copy of it a restore kept\n");
            safeDelete(f.home + "/profiles", true);
            ASSERT_TRUE(QFile::link(profiles, f.home + "/profiles"));
        } else {
            ASSERT_TRUE(QFile::link(elsewhere, f.home + "/profiles/linked"));
        }
        ASSERT_TRUE(QFile::link(elsewhere, f.home + "/linked"));
        const QStringList before = f.homeFiles();
        const QStringList outside = filesBelow(elsewhere);
        QStringList outsideBytes;
        for (const QString& name : outside) {
            outsideBytes.append(name + "=" + QString::fromUtf8(fileBytes(elsewhere + "/" + name)));
        }
        writeFile(f.home + "/restore.json",
                  QByteArray(R"({"phase": "installing", "keepArchive": false, "mark": 1, "placed": [)") +
                      c.placed + "]}");

        EXPECT_TRUE(test::runTask(finishInterruptedRestore(*f.prefs, *f.db)));
        QStringList outsideAfter;
        for (const QString& name : filesBelow(elsewhere)) {
            outsideAfter.append(name + "=" + QString::fromUtf8(fileBytes(elsewhere + "/" + name)));
        }
        EXPECT_EQ(outsideAfter, outsideBytes);
        EXPECT_EQ(f.homeFiles(), before);
        EXPECT_EQ(QFileInfo::exists(f.home + "/restore.json.damaged"), !c.followed);
        QFile::remove(f.home + "/linked");
        QFile::remove(c.profilesElsewhere ? f.home + "/profiles" : f.home + "/profiles/linked");
        safeDelete(elsewhere, true);
    }
}

namespace {

// The journal of a restore that ended while its records were being written with `mark`, whose
// settings say `testUrl` and which placed `placed` where nothing was.
QByteArray committingJournal(const QByteArray& mark, const QString& placed, const QString& testUrl) {
    Config decided;
    decided.appSettingProps.testUrl = testUrl;
    return R"({"phase": "committing", "keepArchive": false, "placed": [{"target": ")" + placed.toUtf8() +
           R"(", "kept": ""}], "mark": )" + mark + R"(, "settings": )" +
           QByteArray::fromStdString(decided.toJson().dump()) + "}";
}

} // namespace

// The database holds a restore's mark in 32 bits, and one no restore wrote reads 0. A journal's mark
// counts only when the database holds it whole: 4294967296 (0 cut to 32 bits) is no mark of a restore
// and the journal is set aside; 0 itself is every unrestored database's. Either way the settings are
// not saved as though records were committed that never were.
TEST(Restore, AJournalsMarkCountsOnlyWhenTheDatabaseHoldsItWhole) {
    struct Case {
        const char* mark;
        bool followed; // else set aside, unread
    };
    const Case cases[] = {{"4294967296", false}, {"-4294967296", false}, {"0", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mark);
        BackupFixture f;
        ASSERT_TRUE(f.prefs->saveConfig(Config()));
        const QString placed = f.home + "/profiles/424242.yaml";
        writeFile(placed, "the backup's\n");
        const QByteArray journal =
            committingJournal(c.mark, "profiles/424242.yaml", "http://127.0.0.1/decided");
        writeFile(f.home + "/restore.json", journal);

        EXPECT_TRUE(test::runTask(finishInterruptedRestore(*f.prefs, *f.db)));
        EXPECT_EQ(Config::realFromJson(f.prefs->getConfigMap().value_or(Json())), Config());
        EXPECT_FALSE(QFileInfo::exists(f.home + "/restore.json"));
        if (c.followed) {
            EXPECT_FALSE(QFileInfo::exists(placed)); // put back: nothing was there
        } else {
            EXPECT_EQ(fileBytes(f.home + "/restore.json.damaged"), journal);
            EXPECT_EQ(fileBytes(placed), QByteArray("the backup's\n"));
        }
    }
}

// A file of the user's that merely ends in ".part" beside the profiles and scripts stays; only copies
// named as a restore names them ("<profile id>.yaml.XXXXXX.part", "<script id>.js.XXXXXX.part") go.
TEST(Restore, OnlyCopiesNamedAsARestoreNamesThemAreRemovedBesideTheProfilesAndScripts) {
    BackupFixture f;
    const QStringList users{
        "profiles/notes.part",        "profiles/1.yaml.part", "profiles/mine.yaml.AbCdEf.part",
        "profiles/1.yaml.AbCdE.part", "scripts/draft.part",   "scripts/2.js.tmp.old.part"};
    for (const QString& name : users) {
        writeFile(f.home + "/" + name, "the user's\n");
    }
    // A copy a restore left as it really names one (the process ended before it was removed).
    QString left;
    {
        StagedCopy staged(f.profileFile(0), f.profileFile(0));
        left = staged.stagedPath();
        ASSERT_TRUE(QFile::copy(left, f.home + "/kept"));
    }
    ASSERT_TRUE(QFile::rename(f.home + "/kept", left));
    const QString restores[] = {left, f.home + "/scripts/456.js.qWeRtY.part",
                                f.home + "/profiles/-7.yaml.q1W2e3.part"};
    for (const QString& path : restores) {
        writeFile(path, "a restore's\n");
    }
    RestoreJournal().write(RestorePlaces::here());

    EXPECT_TRUE(test::runTask(finishInterruptedRestore(*f.prefs, *f.db)));
    for (const QString& name : users) {
        EXPECT_EQ(fileBytes(f.home + "/" + name), QByteArray("the user's\n")) << name.toStdString();
    }
    for (const QString& path : restores) {
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    }
}

// A journal the launch cannot follow (not JSON, larger than any restore writes, nested too deeply,
// placing more files or holding more values than a restore takes) was kept and logged at every
// launch: it is set aside once, under the name of its reason, and the user is told.
TEST(Restore, AJournalTheLaunchCannotFollowIsKeptAsideOnceAndTold) {
    struct Case {
        const char* what;
        QByteArray content; // empty: a sparse file of 1 GiB
        const char* aside;
    };
    QByteArray manyPlaced = R"({"phase": "installing", "keepArchive": false, "mark": 1, "placed": [)";
    for (int i = 0; i <= RestoreLimits{}.maxEntries; ++i) {
        manyPlaced += (i ? "," : "") + QByteArray(R"({"target": "profiles/)") + QByteArray::number(i) +
                      R"(.yaml", "kept": ""})";
    }
    manyPlaced += "]}";
    const QByteArray manyValues =
        R"({"phase": "committing", "keepArchive": false, "mark": 1, "placed": [], "settings": {"x": [)" +
        QByteArray(int(RestoreLimits{}.maxSettingsValues) + 3 * RestoreLimits{}.maxEntries + 100, '0')
            .replace("0", "0,") +
        "0]}}";
    const Case cases[] = {
        {"not JSON", "{\"phase\": ", ".damaged"},
        {"a sparse file of 1 GiB", {}, ".too-large"},
        {"settings nested 100,000 deep",
         R"({"phase": "committing", "keepArchive": false, "mark": 1, "placed": [], "settings": )" +
             QByteArray(100000, '[') + QByteArray(100000, ']') + "}",
         ".too-deep"},
        {"more files placed than a restore takes", manyPlaced, ".too-large"},
        {"more values than a restore's settings hold", manyValues, ".too-large"},
    };
    test::ToldNotices notices;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BackupFixture f;
        const QString journal = f.home + "/restore.json";
        if (c.content.isEmpty()) {
            QFile sparse(journal);
            ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
            ASSERT_TRUE(sparse.resize(1024LL * 1024 * 1024));
        } else {
            writeFile(journal, c.content);
        }
        const qint64 size = QFileInfo(journal).size();
        for (int launch = 0; launch < 2; ++launch) {
            EXPECT_TRUE(test::runTask(finishInterruptedRestore(*f.prefs, *f.db)));
            EXPECT_FALSE(QFileInfo::exists(journal));
            EXPECT_EQ(QDir(f.home).entryList({"restore.json*"}, QDir::Files),
                      QStringList{QString("restore.json") + c.aside});
            EXPECT_EQ(QFileInfo(journal + c.aside).size(), size);
        }
    }
    EXPECT_TRUE(notices.waitFor("homeFileKeptAside", "restore.json"))
        << notices.told().join(u',').toStdString();
}

TEST(Restore, AChosenFileIsCheckedWithoutBeingReadAndCopiedWithinTheBound) {
    BackupFixture f;
    const QString archive = f.backup(backupFileNames(f.profiles, f.scripts));
    const qint64 size = QFileInfo(archive).size();
    EXPECT_NO_THROW(requireArchiveFile(archive, size));
    EXPECT_THROW(requireArchiveFile(archive, size - 1), BackupTooLarge);

    // Anything else is refused as no archive, naming the file.
    const QString dir = f.temp.file("chosen");
    QDir().mkpath(dir);
    struct Case {
        const char* what;
        QString path;
    };
    const Case cases[] = {
        {"text", dir + "/text.zip"},
        {"empty", dir + "/empty.zip"},
        {"a first entry's signature and no end record", dir + "/head.zip"},
        {"a folder", dir + "/folder.zip"},
        {"missing", dir + "/missing.zip"},
    };
    writeFile(cases[0].path, "this is not a zip archive");
    writeFile(cases[1].path, "");
    writeFile(cases[2].path, entryBytes(archive, "config.json").prepend("PK\x03\x04"));
    QDir().mkpath(cases[3].path);
    for (const Case& c : cases) {
        try {
            requireArchiveFile(c.path, 1024 * 1024);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const FileError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("Not a ZIP archive: " + c.path)) << e.what();
        }
    }

    // The copy stops past the bound (the file may have grown since the check) and leaves nothing.
    const QString target = f.temp.file("carrier/backup.zip");
    EXPECT_THROW(copyArchiveFile(archive, target, size - 1), BackupTooLarge);
    EXPECT_EQ(filesBelow(f.temp.file("carrier")), QStringList());
    copyArchiveFile(archive, target, size);
    EXPECT_EQ(fileBytes(target), fileBytes(archive));
    EXPECT_EQ(test::fileMode(target), 0600);
}

namespace {

// The settings of a backup with one more key holding `levels` arrays inside each other.
QByteArray deeplyNestedSettings(int levels) {
    Json settings = Config().toJson();
    settings["version"] = 2;
    std::string text = settings.dump();
    text.pop_back();
    text += ",\"deep\":" + std::string(levels, '[') + std::string(levels, ']') + "}";
    return QByteArray::fromStdString(text);
}

} // namespace

TEST(Restore, SettingsNestedTooDeeplyAreRefusedAndNothingChanges) {
    BackupFixture f;
    const QString archive = appPath().backupFilePath();
    const QString restoreDir = appPath().restoreDirPath();
    // One value nested 100,000 levels: copying it recursed the stack away.
    writeZip(archive, {{"config.json", deeplyNestedSettings(100000)}, {"profiles/1.yaml", "p"}});
    try {
        restoreArchive(archive, restoreDir, f.home, RestoreLimits{});
        ADD_FAILURE() << "accepted";
    } catch (const InvalidBackupFile& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains("nested too deeply")) << e.what();
    }

    const QStringList before = filesBelow(f.home + "/profiles") + filesBelow(f.home + "/scripts");
    const Json settingsBefore = f.prefs->getConfigMap().value_or(Json());
    bool wrote = false;
    auto record = [&wrote](MigrationData) -> QCoro::Task<void> {
        wrote = true;
        co_return;
    };
    EXPECT_THROW(test::runTask(restoreTask(*f.prefs, recordsBy(record))), InvalidBackupFile);
    EXPECT_FALSE(wrote);
    EXPECT_EQ(filesBelow(f.home + "/profiles") + filesBelow(f.home + "/scripts"), before);
    EXPECT_EQ(f.prefs->getConfigMap().value_or(Json()), settingsBefore);

    // As deep as settings may be, and they restore.
    writeZip(archive, {{"config.json", deeplyNestedSettings(kMaxJsonDepth - 1)}});
    EXPECT_NO_THROW(restoreArchive(archive, restoreDir, f.home, RestoreLimits{}));
}

TEST(Restore, StagedFilesAreTheOwnersAlone) {
    BackupFixture f;
    const QString archive = f.backup(backupFileNames(f.profiles, f.scripts));
    EXPECT_EQ(test::fileMode(archive), 0600);
    ASSERT_TRUE(QFile::copy(archive, appPath().backupFilePath()));
    safeDelete(f.home + "/profiles", true);
    const QString restoreDir = appPath().restoreDirPath();
    RestoredArchive restored =
        restoreArchive(appPath().backupFilePath(), restoreDir, f.home, RestoreLimits{});
    // Unpacked and staged, not yet in place: every file and folder of it is the owner's alone.
    EXPECT_EQ(test::readableByOthers(restoreDir), QStringList());
    EXPECT_EQ(test::fileMode(restoreDir), 0700);
    EXPECT_EQ(test::readableByOthers(f.home + "/profiles"), QStringList());
    EXPECT_EQ(test::fileMode(f.home + "/profiles"), 0700);
    restored.install();
    const QString alpha = f.home + "/profiles/" + QString::number(f.profiles[0].id) + ".yaml";
    EXPECT_EQ(fileBytes(alpha), QByteArray("alpha: 1\n"));
    EXPECT_EQ(test::fileMode(alpha), 0600);
}

namespace {

// How many values the JSON holds (itself and everything inside it; keys are no values).
std::size_t valueCount(const Json& value) {
    std::size_t count = 1;
    if (value.is_structured()) {
        for (const Json& child : value) {
            count += valueCount(child);
        }
    }
    return count;
}

// The most keys any object of the JSON holds.
std::size_t largestObject(const Json& value) {
    std::size_t most = value.is_object() ? value.size() : 0;
    if (value.is_structured()) {
        for (const Json& child : value) {
            most = std::max(most, largestObject(child));
        }
    }
    return most;
}

} // namespace

// Each bound on what a restore would hold, alone: an archive at the bound restores, one a unit past
// it is refused as an invalid backup that names the bound, before the settings are parsed or the
// database read (settings too large: before anything is unpacked).
TEST(Restore, WhatARestoreWouldHoldIsBoundedBeforeItIsRead) {
    BackupFixture f;
    const QString restoreDir = appPath().restoreDirPath();
    const QString current = f.backup(backupFileNames(f.profiles, f.scripts));
    const QByteArray currentSettings = entryBytes(current, "config.json");
    const QByteArray legacySettings = test::readFixture("stores/v0_home/config.json");
    const QString legacy = f.temp.file("legacy.zip");
    writeZip(legacy, {{"config.json", legacySettings}});
    using Bound = void (*)(RestoreLimits&, qint64);
    struct Case {
        const char* what;
        QString archive;
        Bound bound;
        qint64 atBound;
        const char* reason;
        bool beforeUnpacking;
    };
    const Bound settingsBytes = [](RestoreLimits& l, qint64 v) { l.maxSettingsBytes = v; };
    const Bound settingsValues = [](RestoreLimits& l, qint64 v) { l.maxSettingsValues = std::size_t(v); };
    const Case cases[] = {
        {"old settings' size", legacy, settingsBytes, legacySettings.size(), "settings are larger", true},
        {"old settings' values", legacy, settingsValues,
         qint64(valueCount(Json::parse(legacySettings.toStdString()))), "settings hold more", false},
        {"settings' size", current, settingsBytes, currentSettings.size(), "settings are larger", true},
        {"settings' values", current, settingsValues,
         qint64(valueCount(Json::parse(currentSettings.toStdString()))), "settings hold more", false},
        {"settings' largest object", current,
         [](RestoreLimits& l, qint64 v) { l.maxSettingsObjectKeys = std::size_t(v); },
         qint64(largestObject(Json::parse(currentSettings.toStdString()))), "object of more keys", false},
        {"database's size", current, [](RestoreLimits& l, qint64 v) { l.maxDatabaseBytes = v; },
         entryBytes(current, "database.sqlite").size(), "database is larger", false},
        // Two profiles, a script, two rules and their two links.
        {"database's rows", current, [](RestoreLimits& l, qint64 v) { l.maxDatabaseRows = v; }, 7,
         "database holds more", false},
    };
    for (const Case& c : cases) {
        RestoreLimits limits;
        c.bound(limits, c.atBound);
        EXPECT_NO_THROW(restoreArchive(c.archive, restoreDir, f.home, limits)) << c.what;
        safeDelete(restoreDir, true);
        c.bound(limits, c.atBound - 1);
        try {
            restoreArchive(c.archive, restoreDir, f.home, limits);
            ADD_FAILURE() << c.what << ": restored";
        } catch (const BackupTooLarge& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(c.reason)) << c.what << ": " << e.what();
        }
        EXPECT_EQ(QFileInfo::exists(restoreDir), !c.beforeUnpacking) << c.what;
    }
}

// Every backup made is one a restore takes. Under each bound of what a restore takes, a backup
// holding just that much is written and restores; one holding a unit more is refused before any
// archive is written, naming the bound (a restore once refused the client's own backup of one rule
// more than its bound, as a broken file).
TEST(Backup, ABackupIsWrittenOnlyWhenARestoreTakesIt) {
    BackupFixture f;
    const QStringList names = backupFileNames(f.profiles, f.scripts);
    // What the fixture's backup holds, from one made under the standard bounds.
    const QString made = f.backup(names);
    const QStringList entries = entryNames(made);
    qint64 largestEntry = 0;
    qint64 total = 0;
    for (const QString& entry : entries) {
        largestEntry = std::max<qint64>(largestEntry, entryBytes(made, entry).size());
        total += entryBytes(made, entry).size();
    }
    const QByteArray settings = entryBytes(made, "config.json");
    const Json settingsJson = Json::parse(settings.toStdString());
    using Bound = void (*)(RestoreLimits&, qint64);
    struct Case {
        RestoreBound bound;
        Bound set;
        qint64 atBound;
    };
    const Case cases[] = {
        {RestoreBound::entries, [](RestoreLimits& l, qint64 v) { l.maxEntries = int(v); }, entries.size()},
        {RestoreBound::entryBytes, [](RestoreLimits& l, qint64 v) { l.maxEntryBytes = v; }, largestEntry},
        {RestoreBound::totalBytes, [](RestoreLimits& l, qint64 v) { l.maxTotalBytes = v; }, total},
        {RestoreBound::settingsBytes, [](RestoreLimits& l, qint64 v) { l.maxSettingsBytes = v; },
         settings.size()},
        {RestoreBound::settingsValues,
         [](RestoreLimits& l, qint64 v) { l.maxSettingsValues = std::size_t(v); },
         qint64(valueCount(settingsJson))},
        {RestoreBound::settingsObjectKeys,
         [](RestoreLimits& l, qint64 v) { l.maxSettingsObjectKeys = std::size_t(v); },
         qint64(largestObject(settingsJson))},
        {RestoreBound::databaseBytes, [](RestoreLimits& l, qint64 v) { l.maxDatabaseBytes = v; },
         entryBytes(made, "database.sqlite").size()},
        // Two profiles, a script, two rules and their two links.
        {RestoreBound::databaseRows, [](RestoreLimits& l, qint64 v) { l.maxDatabaseRows = v; }, 7},
    };
    const QString restoreDir = appPath().restoreDirPath();
    const QStringList temporary = filesBelow(privateTempDir());
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.bound));
        RestoreLimits limits;
        c.set(limits, c.atBound);
        const std::optional<QString> archive = test::runTask(backupTask(f.settings(), names, *f.db, limits));
        ASSERT_TRUE(archive.has_value());
        EXPECT_EQ(entryNames(*archive), entries);
        safeDelete(restoreDir, true);
        EXPECT_NO_THROW(restoreArchive(*archive, restoreDir, f.home, limits));
        QFile::remove(*archive);

        c.set(limits, c.atBound - 1);
        try {
            test::runTask(backupTask(f.settings(), names, *f.db, limits));
            ADD_FAILURE() << "written";
        } catch (const BackupTooLarge& e) {
            EXPECT_EQ(e.bound(), c.bound) << e.what();
            EXPECT_EQ(e.side(), BackupTooLarge::Side::backup) << e.what();
            EXPECT_EQ(e.limit(), c.atBound - 1) << e.what();
        }
        // Neither an archive nor the database's copy stays.
        EXPECT_EQ(filesBelow(privateTempDir()), temporary);
    }
}

namespace {

// The growth of this process's peak resident memory from when it is made (the kernel's high-water
// mark, reset through /proc/self/clear_refs); none where it cannot be reset or means little (the
// sanitizer's allocator keeps what is freed). What the allocator holds free goes back first, or an
// earlier case's freed memory would serve this one unseen.
class PeakMemory {
public:
    PeakMemory() {
        platform::releaseFreedMemory();
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";
        reset.flush();
        m_resettable = !VARNEL_ASAN && reset.good();
        m_base = status("VmRSS");
    }
    std::optional<qint64> growthBytes() const {
        if (!m_resettable) {
            return std::nullopt;
        }
        return (status("VmHWM") - m_base) * 1024;
    }

private:
    static qint64 status(const char* field) {
        std::ifstream in("/proc/self/status");
        const std::string prefix = std::string(field) + ":";
        for (std::string line; std::getline(in, line);) {
            if (line.rfind(prefix, 0) == 0) {
                return std::stoll(line.substr(prefix.size()));
            }
        }
        return 0;
    }

    bool m_resettable = false;
    qint64 m_base = 0;
};

// Old-format settings with n global rules, each with a value of valueBytes.
QByteArray legacyRules(int n, int valueBytes) {
    QByteArray text = R"({"appSetting": {"recoveryStrategy": "compatible"}, "rules": [)";
    const QByteArray padding(std::max(0, valueBytes - 20), 'x');
    for (int i = 0; i < n; ++i) {
        text += (i > 0 ? "," : "") + QByteArray(R"({"id":")") + QByteArray::number(i) +
                R"(","value":"DOMAIN,h)" + QByteArray::number(i) + padding + R"(.example,DIRECT"})";
    }
    return text + R"(], "currentProfileId": null})";
}

} // namespace

// The old format carries every rule in its settings: a crafted archive of a few MB held hundreds of
// thousands of rules and took the client past 2 GB, far beyond what it needs for a user's rules. Such
// settings are refused before they are parsed, so memory does not grow; tens of thousands still
// restore.
TEST(Restore, OldSettingsTooLargeToHoldAreRefusedBeforeMemoryGrowsAndAUsersRulesRestore) {
    BackupFixture f;
    const QString archive = appPath().backupFilePath();
    const RestoreLimits limits = RestoreLimits::standard();
    struct Case {
        const char* what;
        int rules;
        int valueBytes;
        const char* reason;
    };
    const Case crafted[] = {
        // 17 MB of settings, about 75,000 rules of some 200 bytes each.
        {"larger than settings may be", 75000, 200, "settings are larger"},
        // About 7 MB, small enough, but 134,000 rules of three values each.
        {"more values than settings may hold", 134000, 0, "settings hold more"},
    };
    for (const Case& c : crafted) {
        writeZip(archive, {{"config.json", legacyRules(c.rules, c.valueBytes)}});
        const PeakMemory peak;
        try {
            restoreArchive(archive, appPath().restoreDirPath(), f.home, limits);
            ADD_FAILURE() << c.what << ": restored";
        } catch (const BackupTooLarge& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(c.reason)) << c.what << ": " << e.what();
        }
        // Converted, such settings took several hundred bytes a rule; refused, no more than reading them.
        if (const auto growth = peak.growthBytes()) {
            EXPECT_LT(*growth, 32 << 20) << c.what;
        }
    }

    // A user's rules, with the rest of an old home: all of them restored, each once.
    constexpr int kRules = 20000;
    writeZip(archive, {{"config.json", legacyRules(kRules, 40)}});
    const MigrationData data =
        test::runTask(restoreTask(*f.prefs, writeInto(*f.db)), std::chrono::seconds(60)).value();
    EXPECT_EQ(data.rules.size(), kRules);
    EXPECT_EQ(data.links.size(), kRules);
    const QList<Rule> stored = test::runTask(f.db->rulesDao().rules().get()).value();
    EXPECT_EQ(stored.size(), kRules);
    // The settings the restore answers carry none of the lists the records were made from.
    EXPECT_FALSE(data.configMap->json().contains("rules"));
}
