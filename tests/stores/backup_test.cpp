// Backup archives: their members, the round trip through a restore, version-0 and settings-only
// archives, and archives whose entries try to leave the restore folder.

#include "test_support.h"

#include "common/app_path.h"
#include "common/file.h"
#include "storage/backup/backup.h"
#include "storage/database/database.h"
#include "storage/prefs/preferences.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <algorithm>

using namespace varnel;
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
    EXPECT_EQ(readDatabaseFile(f.temp.file("copy.sqlite")).profiles.size(), 2);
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

    const MigrationData data = test::runTask(restoreTask(*f.prefs)).value();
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
    const MigrationData data = test::runTask(restoreTask(*f.prefs)).value();
    EXPECT_EQ(data.configMap->json()["davProps"]["password"], "");
    EXPECT_TRUE(data.profiles.isEmpty() && data.rules.isEmpty());
}

TEST(Restore, VersionZeroArchiveIsConvertedAndItsDatabaseIgnored) {
    BackupFixture f;
    writeZip(appPath().backupFilePath(), {{"config.json", test::readFixture("stores/v0_home/config.json")},
                                          {"profiles/1700000000100.yaml", "old profile\n"},
                                          {"database.sqlite", "not a database"}});
    const MigrationData data = test::runTask(restoreTask(*f.prefs)).value();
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
    MigrationData data = restoreArchive(archive, restoreDir, f.home);
    EXPECT_EQ(data.configMap->json()["overrideDns"], true);
    EXPECT_TRUE(data.profiles.isEmpty() && data.scripts.isEmpty() && data.rules.isEmpty() &&
                data.links.isEmpty());

    writeZip(archive, {{"profiles/1.yaml", "x"}});
    EXPECT_THROW(restoreArchive(archive, restoreDir, f.home), InvalidBackupFile);
    writeZip(archive, {{"config.json", "{not json"}});
    EXPECT_THROW(restoreArchive(archive, restoreDir, f.home), std::exception);
    writeFile(archive, "this is not a zip archive");
    EXPECT_THROW(restoreArchive(archive, restoreDir, f.home), std::exception);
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
            restoreArchive(archive, restoreDir, f.home);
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
