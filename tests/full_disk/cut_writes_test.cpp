// Every writer of the client's files with its write cut short the way a full disk cuts it: a
// file-size limit (RLIMIT_FSIZE, SIGXFSZ ignored) makes a write past it fail with EFBIG as ENOSPC
// would, without root. The limit holds for the whole process, so each row runs in a process of its
// own: this binary again, for that row alone. A writer must leave the file it replaces exactly as it
// was, leave nothing half-written beside it, and report the failure.

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QMap>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <fcntl.h>
#include <quazip/quazip.h>
#include <quazip/quazipfileinfo.h>
#include <sqlite3.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <vector>

#include "app/app_ports.h"
#include "app/composition_root.h"
#include "chosen_path.h"
#include "common/app_path.h"
#include "common/errors.h"
#include "common/file.h"
#include "l10n/app_localizations.h"
#include "models/profile.h"
#include "platform/autolaunch.h"
#include "platform/picker.h"
#include "platform/secret/data_protection.h"
#include "platform/url_scheme.h"
#include "state/containers/database.h"
#include "storage/backup/backup.h"
#include "storage/database/database.h"
#include "storage/dav/dav_client.h"
#include "storage/prefs/key_value_store.h"
#include "storage/prefs/preferences.h"
#include "sync_watch.h"
#include "test_support.h"
#include "ui/components/image_cache.h"
#include "webdav_server.h"

using namespace varnel;
using namespace varnel::test;

namespace {

constexpr char kRowVariable[] = "VARNEL_CUT_WRITE_ROW";

// Bytes that do not compress: an archive of them is as large as they are.
QByteArray noise(int size, quint32 seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes) {
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<char>(seed >> 24);
    }
    return bytes;
}

// Every file below dir with its bytes, by its path relative to dir.
QMap<QString, QByteArray> filesBelow(const QString& dir) {
    QMap<QString, QByteArray> files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(dir).relativeFilePath(path), fileBytes(path));
    }
    return files;
}

// Whether fn raised E: the writer's way of telling the failure.
template <typename E, typename F> bool raises(F&& fn) {
    try {
        fn();
    } catch (const E& e) {
        std::printf("reported: %s\n", e.what());
        return true;
    }
    return false;
}

// A row's folder, and its write under the limit.
class Cut {
public:
    explicit Cut(QString dir) : m_dir(std::move(dir)) {}
    QString file(const QString& relative) const { return m_dir + u'/' + relative; }
    const QString& dir() const { return m_dir; }
    // Runs the write with the file-size limit at `limit`; what is below the folder just before is the
    // old state it must leave.
    template <typename F> bool write(qint64 limit, F&& fn) {
        m_before = filesBelow(m_dir);
        const FileSizeLimit lowered(limit);
        return fn();
    }
    const QMap<QString, QByteArray>& before() const { return m_before; }

private:
    QString m_dir;
    QMap<QString, QByteArray> m_before;
};

struct Row {
    const char* name;
    // Lays out the files the writer replaces, then writes under the limit; answers whether the writer
    // reported the failure.
    std::function<bool(Cut&)> run;
    // Files below the folder that the write may change (a trailing '/' for a whole folder): what a
    // writer puts there before the write that fails.
    QStringList mayChange = {};
};

// Answers every request on loopback with `body`.
class PictureServer {
public:
    QByteArray body;
    PictureServer() {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n")) {
                        return;
                    }
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/icon.png").arg(m_server.serverPort()); }

private:
    QTcpServer m_server;
};

// The cache's answer to one download, once it came.
std::optional<std::optional<ui::CachedFile>> fetch(ui::ImageFileCache& cache, const QString& url) {
    QObject context;
    std::optional<std::optional<ui::CachedFile>> answer;
    cache.download(url, url, &context, [&](std::optional<ui::CachedFile> file) { answer = std::move(file); });
    EXPECT_TRUE(waitUntil([&] { return answer.has_value(); })) << "no answer from the image cache";
    return answer;
}

const std::vector<Row>& rows() {
    static const std::vector<Row> table{
        {"safeWriteAsBytes", // every record, config.yaml, system_proxy.json
         [](Cut& cut) {
             const QString target = cut.file(QStringLiteral("system_proxy.json"));
             writeFile(target, QByteArray(40, 'o'));
             return cut.write(4096, [&] {
                 return raises<FileError>([&] { safeWriteAsBytes(target, QByteArray(12000, 'n')); });
             });
         }},
        {"createTempFile", // a profile's text for the core, an export on its way to the chosen file
         [](Cut& cut) {
             // The private temporary folder, made on first use, below this row's folder.
             qputenv("TMPDIR", QFile::encodeName(cut.dir()));
             writeFile(privateTempDir() + QStringLiteral("/earlier.yaml"), "proxies: []\n");
             return cut.write(4096, [&] {
                 return raises<FileError>([&] { createTempFile(QStringLiteral(".yaml"), noise(6000, 8)); });
             });
         }},
        {"KeyValueStore", // the settings, the sign-in, the protected secrets
         [](Cut& cut) {
             const QString target = cut.file(QStringLiteral("shared_preferences.json"));
             const std::unique_ptr<KeyValueStore> store = KeyValueStore::open(target);
             store->setString(QStringLiteral("theme"), QStringLiteral("dark"));
             runTask(store->written());
             // The change is in memory at once; its write, on a worker, fails to whoever awaits it.
             const bool reported = cut.write(4096, [&] {
                 store->setString(QStringLiteral("note"), QString(12000, u'n'));
                 return raises<FileError>([&] { runTask(store->written()); });
             });
             // In force though not on disk: the next write of the store carries it.
             EXPECT_TRUE(store->contains(QStringLiteral("note")));
             EXPECT_EQ(store->getString(QStringLiteral("theme")), QStringLiteral("dark"));
             return reported;
         }},
        {"Script::save",
         [](Cut& cut) {
             const Script script = Script::create(QStringLiteral("Tweak"));
             writeFile(script.path(cut.dir()), "function main(c) { return c; }");
             return cut.write(4096, [&] {
                 return raises<UserError>([&] { script.save(cut.dir(), QString(6000, u's')); });
             });
         }},
        {"Picker::saveFile",
         [](Cut& cut) {
             const QString target = cut.file(QStringLiteral("exported.log"));
             writeFile(target, "an earlier export\n");
             ChosenPath dialogs(target);
             platform::Picker picker(dialogs, [] { return QString(); });
             return cut.write(4096, [&] {
                 return raises<UserError>(
                     [&] { runTask(picker.saveFile(QStringLiteral("exported.log"), noise(6000, 1))); });
             });
         }},
        {"XdgAutoLaunch::enable",
         [](Cut& cut) {
             platform::XdgAutoLaunch launch(QStringLiteral("Varnel"), QStringLiteral("/opt/varnel/varnel"),
                                            cut.file(QStringLiteral("autostart")));
             writeFile(launch.entryPath(), "[Desktop Entry]\nHidden=true\n");
             return cut.write(64, [&] { return raises<std::runtime_error>([&] { launch.enable(); }); });
         }},
        {"XdgUrlSchemeRegistrar", // the user's mimeapps.list holds their other default applications
         [](Cut& cut) {
             platform::XdgUrlSchemeRegistrar registrar(QStringLiteral("/opt/varnel/varnel"),
                                                       cut.file(QStringLiteral("applications")),
                                                       cut.file(QStringLiteral("config")));
             QByteArray usersOwn = "[Default Applications]\n";
             for (int i = 0; usersOwn.size() < 1500; ++i) {
                 usersOwn += "x-scheme-handler/app" + QByteArray::number(i) + "=app" + QByteArray::number(i) +
                             ".desktop\n";
             }
             usersOwn += "\n[Added Associations]\ntext/plain=editor.desktop;\n";
             writeFile(registrar.mimeAppsPath(), usersOwn);
             return cut.write(usersOwn.size(), [&] {
                 return raises<std::runtime_error>(
                     [&] { registrar.registerScheme(QStringLiteral("varnel")); });
             });
         },
         {QStringLiteral("applications/")}},
        {"ImageFileCache::download",
         [](Cut& cut) {
             PictureServer server;
             ui::ImageFileCache cache;
             cache.setDirectory(cut.file(QStringLiteral("images")));
             server.body = noise(300, 1);
             const auto first = fetch(cache, server.url());
             EXPECT_TRUE(first && *first) << "the earlier picture was not stored";
             server.body = noise(6000, 2);
             return cut.write(4096, [&] {
                 const auto answer = fetch(cache, server.url());
                 return answer && !*answer;
             });
         }},
        {"DAVClient::restore",
         [](Cut& cut) {
             WebDavServer server;
             EXPECT_TRUE(server.running()) << server.output().toStdString();
             writeFile(server.root(QStringLiteral("Varnel/backup.zip")), noise(6000, 3));
             const QString target = cut.file(QStringLiteral("backup.zip"));
             writeFile(target, QByteArray(40, 'o'));
             DAVClient client(DAVProps{.uri = server.url(QStringLiteral("/")),
                                       .user = WebDavServer::kUser,
                                       .password = WebDavServer::kPassword,
                                       .fileName = QStringLiteral("backup.zip")});
             return cut.write(4096,
                              [&] { return raises<DavError>([&] { runTask(client.restore(target)); }); });
         }},
        {"writeBackupArchive",
         [](Cut& cut) {
             const QString archive = cut.file(QStringLiteral("backup.zip"));
             writeFile(archive, QByteArray(40, 'o'));
             const QString databaseCopy = cut.file(QStringLiteral("database-copy.sqlite"));
             writeFile(databaseCopy, noise(1000, 4));
             return cut.write(1200, [&] {
                 return raises<FileError>([&] {
                     writeBackupArchive(archive, Json::object(), {}, databaseCopy,
                                        cut.file(QStringLiteral("profiles")),
                                        cut.file(QStringLiteral("scripts")));
                 });
             });
         }},
        {"copyArchiveFile",
         [](Cut& cut) {
             const QString chosen = cut.file(QStringLiteral("chosen.zip"));
             writeFile(chosen, noise(6000, 5));
             const QString carrier = cut.file(QStringLiteral("backup.zip"));
             writeFile(carrier, QByteArray(40, 'o'));
             return cut.write(
                 4096, [&] { return raises<FileError>([&] { copyArchiveFile(chosen, carrier, 1 << 20); }); });
         }},
        {"RestoredArchive::install", // the copy kept of each file it replaces, staged before any is
         [](Cut& cut) {
             const QString target = cut.file(QStringLiteral("home/profiles/1.yaml"));
             writeFile(target, noise(6000, 10));
             const QString unpacked = cut.file(QStringLiteral("restore/profiles/1.yaml"));
             writeFile(unpacked, "proxies: []\n");
             return cut.write(4096, [&] {
                 RestoredArchive restored;
                 restored.files.emplace_back(unpacked, target);
                 try {
                     restored.install();
                 } catch (const FileError& e) {
                     std::printf("reported: %s\n", e.what());
                     // The system's reason: a write cut short sets none of Qt's ("Unknown error").
                     EXPECT_TRUE(QString::fromUtf8(e.what()).contains(qt_error_string(EFBIG))) << e.what();
                     return true;
                 }
                 return false;
             });
         }},
        {"restoreArchive", // the restore's unpacked entries, then what it puts in place
         [](Cut& cut) {
             // An archive of an earlier version: its settings, and its one profile's file.
             const QString source = cut.file(QStringLiteral("source"));
             writeFile(source + QStringLiteral("/profiles/1700000000100.yaml"), noise(6000, 6));
             writeFile(source + QStringLiteral("/database.sqlite"), "not a database");
             const QString archive = cut.file(QStringLiteral("backup.zip"));
             writeBackupArchive(
                 archive,
                 Json::parse(readFixture(QStringLiteral("stores/v0_home/config.json")).toStdString()),
                 {QStringLiteral("1700000000100.yaml")}, source + QStringLiteral("/database.sqlite"),
                 source + QStringLiteral("/profiles"), source + QStringLiteral("/scripts"));
             const QString home = cut.file(QStringLiteral("home"));
             writeFile(home + QStringLiteral("/profiles/1.yaml"), "proxies: []\n");
             return cut.write(4096, [&] {
                 return raises<FileError>([&] {
                     RestoredArchive restored =
                         restoreArchive(archive, cut.file(QStringLiteral("restore")), home, RestoreLimits{});
                     restored.install();
                 });
             });
         },
         {QStringLiteral("restore/")}},
    };
    return table;
}

// The row this process runs alone, when it is a row's own process.
QString ownRow() {
    return qEnvironmentVariable(kRowVariable);
}

// Runs the current test again in a process of its own for `row`; its checks fail there, and it
// ends with a failure this test reports with its output.
void runInOwnProcess(const QString& row) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kRowVariable), row);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_color=no"),
                 QStringLiteral("--gtest_filter=%1.%2")
                     .arg(QLatin1String(test->test_suite_name()), QLatin1String(test->name()))});
    const bool ended = child.waitForFinished(120000);
    const QString output = QString::fromUtf8(child.readAll());
    if (const qsizetype at = output.indexOf(QStringLiteral("row skipped: ")); ended && at >= 0) {
        GTEST_SKIP() << output.mid(at).section(u'\n', 0, 0).toStdString();
    }
    EXPECT_TRUE(ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
                output.contains(QStringLiteral("row ran: ") + row))
        << row.toStdString() << ":\n"
        << output.toStdString();
}

void runRow(const Row& row) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Cut cut(dir.path());
    EXPECT_TRUE(row.run(cut)) << "the failure was not reported";
    const QMap<QString, QByteArray> after = filesBelow(dir.path());
    auto mayChange = [&](const QString& path) {
        return std::any_of(row.mayChange.begin(), row.mayChange.end(), [&](const QString& allowed) {
            return allowed.endsWith(u'/') ? path.startsWith(allowed) : path == allowed;
        });
    };
    ASSERT_FALSE(cut.before().isEmpty()) << "nothing was there to replace";
    for (auto it = cut.before().cbegin(); it != cut.before().cend(); ++it) {
        if (!mayChange(it.key())) {
            EXPECT_TRUE(after.contains(it.key())) << it.key().toStdString() << " is gone";
            EXPECT_TRUE(after.value(it.key()) == it.value())
                << it.key().toStdString() << " was " << it.value().size() << " bytes, is "
                << after.value(it.key()).size();
        }
    }
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        EXPECT_TRUE(cut.before().contains(it.key()) || mayChange(it.key()))
            << it.key().toStdString() << " (" << it.value().size() << " bytes) was left behind";
    }
    std::printf("row ran: %s\n", row.name);
}

// The size of the largest file below dir.
qint64 largestFile(const QString& dir) {
    qint64 largest = 0;
    for (const QString& file : filesBelow(dir).keys()) {
        largest = std::max(largest, QFileInfo(dir + u'/' + file).size());
    }
    return largest;
}

} // namespace

TEST(CutWrites, EveryWriterKeepsTheOldFileAndReportsTheFailure) {
    if (!ownRow().isEmpty()) {
        for (const Row& row : rows()) {
            if (ownRow() == QLatin1String(row.name)) {
                runRow(row);
                return;
            }
        }
        FAIL() << "no row " << ownRow().toStdString();
    }
    for (const Row& row : rows()) {
        runInOwnProcess(QLatin1String(row.name));
    }
}

// The database on a full disk: the statement that could not be written fails with its text, what
// was stored stays, and once there is room again the next write goes through.
TEST(CutWrites, TheDatabaseReportsAStatementItCouldNotWrite) {
    if (ownRow().isEmpty()) {
        runInOwnProcess(QStringLiteral("database"));
        return;
    }
    QTemporaryDir dir;
    Database db(dir.filePath(QStringLiteral("database.sqlite")));
    Profile kept = Profile::normal(QStringLiteral("Kept"));
    ASSERT_TRUE(runTask(db.profilesDao().setAll({kept})));
    const Profile large = Profile::normal(QString::fromLatin1(noise(32 * 1024, 7).toBase64()));
    bool reported = false;
    {
        const FileSizeLimit lowered(largestFile(dir.path()) + 8 * 1024);
        try {
            runTask(db.profilesDao().setAll({kept, large}));
        } catch (const db::SqlError& e) {
            // A write past the end of the file: SQLite tells it as a full disk or a failed write.
            reported = true;
            EXPECT_TRUE(e.primaryCode() == SQLITE_FULL || e.primaryCode() == SQLITE_IOERR) << e.what();
            std::printf("reported: %s\n", e.what());
        }
    }
    EXPECT_TRUE(reported) << "the write was taken for stored";
    const std::optional<QList<Profile>> stored = runTask(db.profilesDao().all().get());
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 1);
    EXPECT_EQ(stored->front().label, QStringLiteral("Kept"));
    EXPECT_TRUE(runTask(db.profilesDao().setAll({kept, large})));
    EXPECT_EQ(runTask(db.profilesDao().all().get()).value_or(QList<Profile>()).size(), 2);
    runTask(db.close());
    std::printf("row ran: database\n");
}

// The lists the database stores show a change at once and store it without waiting. On a full disk
// the store fails: the list shows what is stored again, and the failure is told. A list that follows
// the stored one (profiles) and one that is the stored one (global rules).
TEST(CutWrites, AListChangeTheDatabaseCouldNotStoreIsNotShownAsMade) {
    if (ownRow().isEmpty()) {
        runInOwnProcess(QStringLiteral("lists"));
        return;
    }
    QTemporaryDir dir;
    Database db(dir.filePath(QStringLiteral("database.sqlite")));
    const Profile kept = Profile::normal(QStringLiteral("Kept"));
    ASSERT_TRUE(runTask(db.profilesDao().setAll({kept})));
    const Rule rule = Rule::create(QStringLiteral("DOMAIN,kept.example,DIRECT"));
    ASSERT_TRUE(runTask(db.rulesDao().put(rule)));
    {
        state::Root root({state::databaseProvider.overrideWithValue(&db)});
        QStringList told;
        QObject::connect(&root, &state::Root::storeFailed, &root,
                         [&](const QString& error) { told << error; });
        auto watching =
            root.listen<state::AsyncRules>(state::globalRulesProvider, [](const auto*, const auto&) {});
        ASSERT_TRUE(waitUntil([&] {
            return root.read(state::profilesProvider).size() == 1 &&
                   state::globalRules(root).value().size() == 1;
        }));
        const QString huge = QString::fromLatin1(noise(32 * 1024, 9).toBase64());
        {
            const FileSizeLimit lowered(largestFile(dir.path()) + 8 * 1024);
            state::Profiles{root}.put(Profile::normal(huge));
            EXPECT_EQ(root.read(state::profilesProvider).size(), 2); // shown at once
            ASSERT_TRUE(waitUntil([&] { return told.size() == 1; }, std::chrono::seconds(20)));
            state::globalRules(root).put(
                Rule::create(QStringLiteral("DOMAIN,") + huge + QStringLiteral(",DIRECT")));
            EXPECT_EQ(state::globalRules(root).value().size(), 2);
            ASSERT_TRUE(waitUntil([&] { return told.size() == 2; }, std::chrono::seconds(20)));
        }
        EXPECT_TRUE(waitUntil([&] {
            return root.read(state::profilesProvider).size() == 1 &&
                   state::globalRules(root).value().size() == 1;
        })) << "shown as made: "
            << root.read(state::profilesProvider).size() << " profiles, "
            << state::globalRules(root).value().size() << " rules";
        for (const QString& error : told) {
            std::printf("reported: %s\n", qPrintable(error));
        }
    }
    runTask(db.close());
    std::printf("row ran: lists\n");
}

namespace {

// A desktop without a window: the settings go to the store, as the client's own desktop writes them.
class StoreDesktop : public DesktopPort {
public:
    explicit StoreDesktop(Preferences& preferences) : m_preferences(preferences) {}
    QCoro::Task<void> stopSystemProxy() override { co_return; }
    QCoro::Task<void> destroyTray() override { co_return; }
    QCoro::Task<void> hideToTray() override { co_return; }
    void exitProcess() override {}
    QCoro::Task<bool> saveConfig(Config config) override { co_return m_preferences.saveConfig(config); }
    std::vector<NetworkInterfaceInfo> networkInterfaces() override { return {}; }
    Brightness systemBrightness() override { return Brightness::light; }

private:
    Preferences& m_preferences;
};

void useHome(const QString& home) {
    appPath() = AppPath(KnownFolders{[home]() -> std::optional<QString> { return home; }, {}, {}}, home);
}

// A window is on screen: what the client tells in passing is shown.
class ShowingUi : public HeadlessUi {
public:
    bool hasRootView() const override { return true; }
};

// The client's controller layer over a home, its settings and its database; what it shows the user.
struct ClientHome {
    explicit ClientHome(const QString& dir)
        : home(dir)
        , preferences(dir + QStringLiteral("/shared_preferences.json"),
                      std::make_shared<KeyFileDataProtection>(dir + QStringLiteral("/secret.key")))
        , db(dir + QStringLiteral("/database.sqlite")) {
        useHome(dir);
        // The data version a started client has written.
        preferences.setVersion();
        runTask(preferences.written());
        root = std::make_unique<CompositionRoot>(
            CompositionOptions{.ui = &ui, .desktop = &desktop, .database = &db, .preferences = &preferences});
        QObject::connect(&root->messages(), &StatusMessageQueue::shownChanged, &context, [this] {
            for (const CommonMessage& m : root->messages().shown()) {
                told << m.text;
            }
        });
    }
    ~ClientHome() {
        root.reset();
        runTask(db.close());
    }
    AppController& controller() { return root->controller(); }

    QString home;
    ShowingUi ui;
    Preferences preferences;
    StoreDesktop desktop{preferences};
    Database db;
    std::unique_ptr<CompositionRoot> root;
    QObject context;
    QStringList told;
};

// What the next launch finds once it has settled a restore the last process left (as the start-up
// does before it reads anything): the settings and the rules' values.
struct Found {
    Config config;
    QStringList rules;
};

Found launchOver(const QString& home) {
    useHome(home);
    Database db(home + QStringLiteral("/database.sqlite"));
    Preferences prefs(home + QStringLiteral("/shared_preferences.json"),
                      std::make_shared<KeyFileDataProtection>(home + QStringLiteral("/secret.key")));
    runTask(finishInterruptedRestore(prefs, db));
    Found found{Config::realFromJson(prefs.getConfigMap().value_or(Json(nullptr))), {}};
    for (const Rule& rule : runTask(db.rulesDao().rules().get()).value_or(QList<Rule>())) {
        found.rules << rule.value;
    }
    runTask(db.close());
    return found;
}

// What a restore leaves in the home that only it makes.
QStringList restoreLeftovers(const QString& home) {
    QStringList left;
    for (const char* name : {"backup.zip", "restore"}) {
        if (QFileInfo::exists(home + u'/' + QLatin1String(name))) {
            left << QLatin1String(name);
        }
    }
    return left;
}

} // namespace

// A restore whose records are in finds no room for its settings. The restore stands (its records
// and files are not undone for it): the settings are in force, the user is told they could not be
// written, and nothing of the restore is left on the disk. The next launch finds the restore whole,
// with its settings, unless a later change has written them since (with that change). The restore
// was told as failed, and the next launch found its records beside the settings from before it.
TEST(CutWrites, ARestoreWhoseSettingsFindNoRoomStandsAndIsWholeAtTheNextLaunch) {
    if (ownRow().isEmpty()) {
        runInOwnProcess(QStringLiteral("restored settings"));
        return;
    }
    struct Case {
        const char* name;
        bool laterChange;
    };
    const Case cases[] = {{"the process ends before the settings are written", false},
                          {"a later change writes them", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString home = dir.filePath(QStringLiteral("home"));
        const QString archive = dir.filePath(QStringLiteral("backup.zip"));
        const Rule backedUp = Rule::create(QStringLiteral("DOMAIN,backed-up.example,DIRECT"));
        Config restored;
        restored.appSettingProps.testUrl = QStringLiteral("http://127.0.0.1/backed-up");
        // A long list of short hosts: the settings document holds the settings as one text, every
        // quote escaped, so it takes 40,000 bytes more than the restore's journal, which holds them
        // as they are; the limit below lets the journal through and not the document.
        for (int i = 0; i < 20000; ++i) {
            restored.networkProps.bypassDomain << QStringLiteral("h%1.lan").arg(i);
        }
        const qint64 limit = qint64(restored.toJson().dump().size()) + 16 * 1024;
        {
            ClientHome client(home);
            ASSERT_TRUE(runTask(client.db.rulesDao().put(backedUp)));
            client.root->store().setConfig(restored);
            const std::optional<QString> made =
                runTask(client.controller().backup(), std::chrono::seconds(60));
            ASSERT_TRUE(made.has_value());
            ASSERT_TRUE(QFile::rename(*made, archive));
            // The home moves on.
            ASSERT_TRUE(runTask(client.db.rulesDao().delAll({backedUp.id})));
            ASSERT_TRUE(runTask(
                client.db.rulesDao().put(Rule::create(QStringLiteral("DOMAIN,since.example,DIRECT")))));
            client.root->store().setConfig(Config());
            ASSERT_TRUE(client.preferences.saveConfig(Config()));
            runTask(client.preferences.written());

            {
                const FileSizeLimit lowered(limit);
                try {
                    runTask(client.controller().restoreFromFile(archive, RestoreOption::all),
                            std::chrono::seconds(60));
                } catch (const std::exception& e) {
                    ADD_FAILURE() << "told as failed: " << e.what();
                }
            }
            EXPECT_TRUE(waitUntil([&] { return !client.told.isEmpty(); })) << "not told";
            for (const QString& text : client.told) {
                std::printf("told: %s\n", qPrintable(text.left(200)));
            }
            EXPECT_TRUE(!client.told.isEmpty() &&
                        client.told.front().startsWith(appLocalizations().failureFileWrite()) &&
                        client.told.front().contains(QStringLiteral("shared_preferences.json")));
            EXPECT_EQ(client.root->store().config().appSettingProps.testUrl,
                      restored.appSettingProps.testUrl);
            EXPECT_EQ(restoreLeftovers(home), QStringList());
            if (c.laterChange) {
                Config later = client.root->store().config();
                later.appSettingProps.testUrl = QStringLiteral("http://127.0.0.1/later");
                client.root->store().setConfig(later);
                // The journal goes only once the settings are on disk: while their sync waits (a slow
                // disk), it stays.
                SyncWatch watch({(home + QStringLiteral("/shared_preferences.json")).toStdString()});
                watch.hold(std::chrono::seconds(5));
                std::optional<bool> saved;
                auto saving = [](AppController& controller, Config config,
                                 std::optional<bool>& out) -> QCoro::Task<void> {
                    out = co_await controller.saveSettings(std::move(config));
                }(client.controller(), later, saved);
                EXPECT_TRUE(waitUntil([&] { return watch.waiting() == 1; }))
                    << watch.onWatchingThread() << " syncs on the UI thread";
                EXPECT_TRUE(QFileInfo::exists(home + QStringLiteral("/restore.json")));
                watch.release();
                runTask(std::move(saving));
                EXPECT_EQ(saved, std::optional<bool>(true));
            }
        }
        const Found found = launchOver(home);
        EXPECT_EQ(found.rules, QStringList{backedUp.value});
        EXPECT_EQ(found.config.appSettingProps.testUrl, c.laterChange
                                                            ? QStringLiteral("http://127.0.0.1/later")
                                                            : restored.appSettingProps.testUrl);
        EXPECT_TRUE(found.config.networkProps.bypassDomain == restored.networkProps.bypassDomain)
            << found.config.networkProps.bypassDomain.size() << " hosts";
        EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/restore.json")));
    }
    std::printf("row ran: restored settings\n");
}

// A restore on a disk that its records fill: the database refuses them and the restore is undone.
// The disk is full to the last byte then, so not even a line of the restore's journal can be written;
// the archive's copy and the unpacked folder, which the disk needs back, still go at once (they stayed
// until the next launch), and the next launch finds the home as it was.
TEST(CutWrites, ARestoreRefusedOnAFullDiskTakesItsLeftoversAlong) {
    if (ownRow().isEmpty()) {
        runInOwnProcess(QStringLiteral("restore refused"));
        return;
    }
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("home"));
    const QString archive = dir.filePath(QStringLiteral("backup.zip"));
    // Room for everything the client and the restore put there, on a file system of its own.
    FullDisk disk(home, 64 * 1024 * 1024);
    if (!disk.mounted()) {
        std::printf("row skipped: a tmpfs cannot be mounted here (root only)\n");
        return;
    }
    {
        ClientHome client(home);
        // 20,000 rules with their links, written in one statement each.
        const std::string seed =
            "WITH RECURSIVE r(n) AS (SELECT 1000000 UNION ALL SELECT n + 1 FROM r WHERE n < "
            "1019999) ";
        ASSERT_TRUE(runTask(client.db.transaction<void>(
            {QStringLiteral("rules"), QStringLiteral("profile_rule_mapping")},
            [seed](db::SqlConnection& conn) {
                conn.execute(seed +
                             "INSERT INTO rules (id, value) SELECT n, 'DOMAIN,h' || n || '.example,DIRECT' "
                             "FROM r");
                conn.execute(
                    seed + "INSERT INTO profile_rule_mapping (id, rule_id) SELECT CAST(n AS TEXT), n FROM r");
            })));
        const std::optional<QString> made = runTask(client.controller().backup(), std::chrono::seconds(60));
        ASSERT_TRUE(made.has_value());
        ASSERT_TRUE(QFile::copy(*made, archive));
        QFile::remove(*made);
        // The home moves on: the rules go, one comes.
        ASSERT_TRUE(runTask(client.db.transaction<void>(
            {QStringLiteral("rules"), QStringLiteral("profile_rule_mapping")}, [](db::SqlConnection& conn) {
                conn.execute("DELETE FROM profile_rule_mapping");
                conn.execute("DELETE FROM rules");
            })));
        ASSERT_TRUE(
            runTask(client.db.rulesDao().put(Rule::create(QStringLiteral("DOMAIN,since.example,DIRECT")))));
    }
    // Started again (the database's log of writes went into the file as it closed), on a disk with
    // room left for the archive's copy, its unpacked database and a quarter of that database more: the
    // copy is made and unpacked, and the records' write fills the rest.
    std::optional<ClientHome> client(std::in_place, home);
    QStringList before;
    for (const Rule& rule : runTask(client->db.rulesDao().rules().get()).value_or(QList<Rule>())) {
        before << rule.value;
    }
    QuaZip zip(archive);
    QuaZipFileInfo64 entry;
    ASSERT_TRUE(zip.open(QuaZip::mdUnzip) && zip.setCurrentFile(QStringLiteral("database.sqlite")) &&
                zip.getCurrentFileInfo(&entry));
    zip.close();
    const qint64 database = qint64(entry.uncompressedSize);
    const qint64 room = QFileInfo(archive).size() + database + database / 4;
    struct statvfs fs {};
    ASSERT_EQ(::statvfs(QFile::encodeName(home).constData(), &fs), 0);
    QFile filler(home + QStringLiteral("/filler"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    ASSERT_EQ(::posix_fallocate(filler.handle(), 0, qint64(fs.f_bavail) * qint64(fs.f_frsize) - room), 0);
    filler.close();

    try {
        runTask(client->controller().restoreFromFile(archive, RestoreOption::all), std::chrono::seconds(60));
        ADD_FAILURE() << "restored";
    } catch (const db::SqlError& e) {
        std::printf("reported: %s\n", e.what());
        EXPECT_EQ(e.primaryCode(), SQLITE_FULL) << e.what();
    }
    EXPECT_EQ(restoreLeftovers(home), QStringList());
    QFile::remove(home + QStringLiteral("/filler"));
    client.reset();
    const Found found = launchOver(home);
    EXPECT_TRUE(found.rules == before) << found.rules.size() << " rules, " << before.size() << " before";
    EXPECT_EQ(restoreLeftovers(home), QStringList());
    std::printf("row ran: restore refused\n");
}
