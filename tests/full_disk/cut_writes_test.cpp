// Every writer of the client's files with its write cut short the way a full disk cuts it: a
// file-size limit (RLIMIT_FSIZE, SIGXFSZ ignored) makes a write past it fail with EFBIG as ENOSPC
// would, without root. The limit holds for the whole process, so each row runs in a process of its
// own: this binary again, for that row alone. A writer must leave the file it replaces exactly as it
// was, leave nothing half-written beside it, and report the failure.

#include <QCoreApplication>
#include <QDir>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <pthread.h>
#include <quazip/quazip.h>
#include <quazip/quazipfileinfo.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include "../platform/fakes.h"
#include "app/app_ports.h"
#include "app/composition_root.h"
#include "app/failure_text.h"
#include "app/managers/manager_chain.h"
#include "bridge/http/request.h"
#include "bridge/profile/profile_files.h"
#include "chosen_path.h"
#include "common/app_path.h"
#include "common/errors.h"
#include "common/file.h"
#include "common/print.h"
#include "l10n/app_localizations.h"
#include "models/profile.h"
#include "picture_server.h"
#include "platform/autolaunch.h"
#include "platform/picker.h"
#include "platform/secret/data_protection.h"
#include "platform/url_scheme.h"
#include "state/containers/database.h"
#include "state/containers/settings.h"
#include "storage/backup/backup.h"
#include "storage/database/database.h"
#include "storage/dav/dav_client.h"
#include "storage/migration/migration.h"
#include "storage/prefs/key_value_store.h"
#include "storage/prefs/preferences.h"
#include "stored_settings.h"
#include "sync_watch.h"
#include "test_support.h"
#include "ui/components/image_cache.h"
#include "webdav_server.h"

using namespace varnel;
using namespace varnel::test;

// Every wait in these cases has a limit only a hang reaches: they run beside a busy machine's other
// work, a whole client at a time, and a slow pass is no failure.
constexpr std::chrono::seconds kOnlyAHang{120};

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
        m_before = filesWithBytesBelow(m_dir);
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

// The cache's answer to one download, once it came.
std::optional<std::optional<ui::CachedFile>> fetch(ui::ImageFileCache& cache, const QString& url) {
    return fetchPicture(cache, url, kOnlyAHang);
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
             runTask(store->written(), kOnlyAHang);
             // The change is in memory at once; its write, on a worker, fails to whoever awaits it.
             const bool reported = cut.write(4096, [&] {
                 store->setString(QStringLiteral("note"), QString(12000, u'n'));
                 return raises<FileError>([&] { runTask(store->written(), kOnlyAHang); });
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
                 return raises<FileError>([&] { script.save(cut.dir(), QString(6000, u's')); });
             });
         }},
        {"Picker::saveFile",
         [](Cut& cut) {
             const QString target = cut.file(QStringLiteral("exported.log"));
             writeFile(target, "an earlier export\n");
             ChosenPath dialogs(target);
             platform::Picker picker(dialogs, [] { return QString(); });
             return cut.write(4096, [&] {
                 return raises<FileError>([&] {
                     runTask(picker.saveFile(QStringLiteral("exported.log"), noise(6000, 1)), kOnlyAHang);
                 });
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
                     [&] { registrar.registerSchemes({QStringLiteral("varnel")}); });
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
             return cut.write(4096, [&] {
                 return raises<FileError>([&] { runTask(client.restore(target), kOnlyAHang); });
             });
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
    const QMap<QString, QByteArray> after = filesWithBytesBelow(dir.path());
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
    for (const QString& file : filesWithBytesBelow(dir).keys()) {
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
    ASSERT_TRUE(runTask(db.profilesDao().setAll({kept}), kOnlyAHang));
    const Profile large = Profile::normal(QString::fromLatin1(noise(32 * 1024, 7).toBase64()));
    bool reported = false;
    {
        const FileSizeLimit lowered(largestFile(dir.path()) + 8 * 1024);
        try {
            runTask(db.profilesDao().setAll({kept, large}), kOnlyAHang);
        } catch (const db::SqlError& e) {
            // A write past the end of the file: SQLite tells it as a full disk or a failed write.
            reported = true;
            EXPECT_TRUE(e.primaryCode() == SQLITE_FULL || e.primaryCode() == SQLITE_IOERR) << e.what();
            std::printf("reported: %s\n", e.what());
        }
    }
    EXPECT_TRUE(reported) << "the write was taken for stored";
    const std::optional<QList<Profile>> stored = runTask(db.profilesDao().all().get(), kOnlyAHang);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 1);
    EXPECT_EQ(stored->front().label, QStringLiteral("Kept"));
    EXPECT_TRUE(runTask(db.profilesDao().setAll({kept, large}), kOnlyAHang));
    EXPECT_EQ(runTask(db.profilesDao().all().get(), kOnlyAHang).value_or(QList<Profile>()).size(), 2);
    runTask(db.close(), kOnlyAHang);
    std::printf("row ran: database\n");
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
    void exitProcessFromWatchdog() override {}
    QCoro::Task<bool> saveConfig(Config config) override { co_return m_preferences.saveConfig(config); }
    std::vector<NetworkInterfaceInfo> networkInterfaces() override { return {}; }
    Brightness systemBrightness() override { return Brightness::light; }
    // A backup or an export goes where the user chose (chosenPath), as the client's file dialog puts it.
    QCoro::Task<std::optional<QString>> saveFileWithPath(QString suggestedName, QString path) override {
        ChosenPath dialogs(chosenPath);
        platform::Picker picker(dialogs, [] { return QString(); });
        co_return co_await picker.saveFileWithPath(std::move(suggestedName), std::move(path));
    }
    QString chosenPath;

private:
    Preferences& m_preferences;
};

void useHome(const QString& home) {
    appPath() = AppPath(KnownFolders{[home]() -> std::optional<QString> { return home; }, {}, {}}, home);
}

// A window is on screen: what the client tells in passing is shown, and so are its dialogs' messages
// and the list of the profiles an "Update all" could not update.
class ShowingUi : public HeadlessUi {
public:
    bool hasRootView() const override { return true; }
    QCoro::Task<std::optional<bool>> showMessage(MessageDialog dialog) override {
        dialogs << dialog.message;
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<bool>> showUpdatingMessages(QList<UpdatingMessage> messages) override {
        notUpdated << messages;
        co_return std::nullopt;
    }
    QStringList dialogs;
    QList<UpdatingMessage> notUpdated;
};

// The client's controller layer over a home, its settings and its database, started as the client
// starts it (the settings, the stored profiles and the language read from the home); what it shows
// the user. A language given is the user's setting, stored before the start.
struct ClientHome {
    explicit ClientHome(const QString& dir, const std::optional<QString>& language = std::nullopt)
        : home(dir)
        , preferences(dir + QStringLiteral("/shared_preferences.json"),
                      std::make_shared<KeyFileDataProtection>(dir + QStringLiteral("/secret.key")))
        , db(dir + QStringLiteral("/database.sqlite"))
        , migration(preferences) {
        useHome(dir);
        // The data version a started client has written.
        preferences.setVersion();
        if (language) {
            Config config;
            config.appSettingProps.locale = *language;
            EXPECT_TRUE(preferences.saveConfig(config));
        }
        runTask(preferences.written(), kOnlyAHang);
        StartupServices services;
        services.database = &db;
        services.migration = &migration;
        std::optional<std::unique_ptr<CompositionRoot>> started = runTask(
            CompositionRoot::init(0, {.ui = &ui, .desktop = &desktop, .preferences = &preferences}, services),
            kOnlyAHang);
        if (!started || !*started) {
            throw std::runtime_error("the client did not start");
        }
        root = std::move(*started);
        QObject::connect(&root->messages(), &StatusMessageQueue::shownChanged, &context, [this] {
            for (const CommonMessage& m : root->messages().shown()) {
                told << m.text;
            }
        });
    }
    ~ClientHome() {
        root.reset();
        runTask(db.close(), kOnlyAHang);
    }
    AppController& controller() { return root->controller(); }
    state::Root& state() { return root->stateRoot(); }

    QString home;
    ShowingUi ui;
    Preferences preferences;
    StoreDesktop desktop{preferences};
    Database db;
    Migration migration;
    std::unique_ptr<CompositionRoot> root;
    QObject context;
    QStringList told;
};

// The database refuses every write while it lives, as on a disk with no room left for it: no file may
// grow past the size its log of writes has, so the log's next page cannot be added. The log holds
// the pages of what the test stored, several times the size of a profile's text, which is still
// written.
class RefusedWrites {
public:
    explicit RefusedWrites(const QString& databasePath) {
        const qint64 log = QFileInfo(databasePath + QStringLiteral("-wal")).size();
        EXPECT_GT(log, 8192) << "nothing was stored";
        m_limit.emplace(log);
    }

private:
    std::optional<FileSizeLimit> m_limit;
};

// While it lives, the subscription's server answers `text` and a core finds it valid; `whileChecked`
// runs as the core checks it (after the text was downloaded and before it is written).
class ServedSubscription {
public:
    explicit ServedSubscription(const QByteArray& text, std::function<void()> whileChecked = {})
        : m_saved(profileFileHooks()) {
        profileFileHooks().download = [text](QString) -> QCoro::Task<HttpResponse> {
            co_return HttpResponse{.statusCode = 200, .body = text, .headers = {}};
        };
        profileFileHooks().validate = [whileChecked](QString) -> QCoro::Task<std::optional<QString>> {
            if (whileChecked) {
                whileChecked();
            }
            co_return QString();
        };
        profileFileHooks().parseConfig = nullptr;
    }
    ~ServedSubscription() { profileFileHooks() = m_saved; }
    ServedSubscription(const ServedSubscription&) = delete;
    ServedSubscription& operator=(const ServedSubscription&) = delete;

private:
    ProfileFileHooks m_saved;
};

// While it lives, the database's thread runs a write to its end as soon as the write is sent, before
// the call that sent it goes on (the order a loaded machine gives now and then): every thread of the
// process shares this thread's core, and this thread yields it to any other that wakes. Only root can
// take the yielding back, so elsewhere the order is left to chance.
class DatabaseThreadFirst {
public:
    DatabaseThreadFirst() {
        ::sched_getaffinity(0, sizeof(m_cores), &m_cores);
        if (::geteuid() != 0) {
            return;
        }
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(::sched_getcpu(), &one);
        pinThreads(one);
        const sched_param none{};
        m_yielding = ::pthread_setschedparam(::pthread_self(), SCHED_IDLE, &none) == 0;
        EXPECT_TRUE(m_yielding) << "this thread cannot yield to the others";
    }
    ~DatabaseThreadFirst() {
        if (m_yielding) {
            const sched_param none{};
            EXPECT_EQ(::pthread_setschedparam(::pthread_self(), SCHED_OTHER, &none), 0);
        }
        if (::geteuid() == 0) {
            pinThreads(m_cores);
        }
    }
    DatabaseThreadFirst(const DatabaseThreadFirst&) = delete;
    DatabaseThreadFirst& operator=(const DatabaseThreadFirst&) = delete;

private:
    static void pinThreads(const cpu_set_t& cores) {
        const QStringList threads =
            QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& thread : threads) {
            ::sched_setaffinity(thread.toInt(), sizeof(cores), &cores);
        }
    }

    cpu_set_t m_cores{};
    bool m_yielding = false;
};

// The user's language settings the tests start the client with.
const char* const kLanguages[] = {"en", "zh_CN"};

// What the user was told, and that it is the one refusal, in the language of the start: what was not
// stored (the catalogue's sentence of `notStored`, naming the profile by its label when one is given),
// and that the disk had no room.
void expectToldOnce(ClientHome& client, const char* language, const char* notStored,
                    const char* profile = nullptr) {
    // A second notice for the same refusal would wait behind the first.
    EXPECT_EQ(client.told.size() + client.root->messages().waiting(), 1)
        << client.told.join(u'\n').toStdString();
    EXPECT_EQ(appLocalizations().localeName(), QLatin1String(language));
    const QString sentence =
        profile ? appLocalizations().textWithLabel(QLatin1String(notStored), QString::fromUtf8(profile))
                : appLocalizations().text(QLatin1String(notStored));
    for (const QString& text : client.told) {
        std::printf("told: %s\n", qPrintable(text.left(200)));
        EXPECT_TRUE(text.startsWith(sentence)) << text.toStdString();
        EXPECT_TRUE(text.endsWith(appLocalizations().text(QStringLiteral("failureNoRoomOnDisk"))))
            << text.toStdString();
    }
}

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
    runTask(finishInterruptedRestore(prefs, db), kOnlyAHang);
    Found found{Config::realFromJson(prefs.getConfigMap().value_or(Json(nullptr))), {}};
    for (const Rule& rule : runTask(db.rulesDao().rules().get(), kOnlyAHang).value_or(QList<Rule>())) {
        found.rules << rule.value;
    }
    runTask(db.close(), kOnlyAHang);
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

// The lists the database stores show a change at once and store it without waiting. On a full disk
// the store fails: the list shows what is stored again, and the user is told once, in their language,
// through the client's own wiring. A change made on the rules screen (a rule added; rules moved that
// had no order yet, which takes a write for every rule) and one made to a profile; and a write the
// client makes to a profile on its own when the user changes the mode (the proxy group the profile has
// open), told by that profile and what of it, not as a change to the profiles the user did not make.
TEST(CutWrites, AListChangeTheDatabaseCouldNotStoreIsNotShownAsMade) {
    if (ownRow().isEmpty()) {
        runInOwnProcess(QStringLiteral("lists"));
        return;
    }
    struct Change {
        const char* name;
        // The values the list shows.
        std::function<QStringList(ClientHome&)> shown;
        // Makes the change the way its screen does.
        std::function<void(ClientHome&)> make;
        // What the user is told was not stored, and of which profile (by its label) when it names one.
        const char* notStored;
        const char* profile = nullptr;
    };
    auto rules = [](ClientHome& client) {
        QStringList values;
        for (const Rule& rule : state::globalRules(client.state()).value()) {
            values << rule.value;
        }
        return values;
    };
    auto profiles = [](ClientHome& client) {
        QStringList labels;
        for (const Profile& profile : client.state().read(state::profilesProvider)) {
            labels << profile.label;
        }
        return labels;
    };
    auto openGroups = [](ClientHome& client) {
        QStringList groups;
        for (const Profile& profile : client.state().read(state::profilesProvider)) {
            groups << profile.currentGroupName.value_or(QStringLiteral("(none)"));
        }
        return groups;
    };
    const Change changes[] = {
        {"a rule added", rules,
         [](ClientHome& client) {
             EXPECT_TRUE(client.controller().putRule(
                 std::nullopt, Rule::create(QStringLiteral("DOMAIN,full.example,DIRECT"))));
         },
         "storeFailedRules"},
        {"rules moved", rules,
         [](ClientHome& client) { EXPECT_TRUE(client.controller().orderRule(std::nullopt, 0, 3)); },
         "storeFailedRules"},
        {"a profile renamed", profiles,
         [](ClientHome& client) {
             const Profile kept = client.state().read(state::profilesProvider).front();
             client.controller().putProfile(kept.copyWith({.label = QStringLiteral("Renamed")}));
         },
         "storeFailedProfiles"},
        {"the mode changed to global", openGroups,
         [](ClientHome& client) {
             const Profile kept = client.state().read(state::profilesProvider).front();
             client.state().set(state::currentProfileIdProvider, std::optional<qint64>(kept.id));
             client.controller().changeMode(Mode::global);
         },
         "storeFailedProfileOpenGroup", "Kept"},
    };
    for (const char* language : kLanguages) {
        for (const Change& change : changes) {
            SCOPED_TRACE(std::string(language) + ", " + change.name);
            QTemporaryDir dir;
            const QString home = dir.filePath(QStringLiteral("home"));
            ClientHome client(home, QString::fromLatin1(language));
            // The rules screen is open: it watches the list.
            auto watching = client.state().listen<state::AsyncRules>(state::globalRulesProvider,
                                                                     [](const auto*, const auto&) {});
            // What is stored: a profile and three rules without an order.
            ASSERT_TRUE(runTask(client.db.profilesDao().setAll({Profile::normal(QStringLiteral("Kept"))}),
                                kOnlyAHang));
            for (const char* host : {"a.example", "b.example", "c.example"}) {
                ASSERT_TRUE(runTask(client.db.rulesDao().put(Rule::create(
                                        QStringLiteral("DOMAIN,%1,DIRECT").arg(QLatin1String(host)))),
                                    kOnlyAHang));
            }
            ASSERT_TRUE(waitUntil([&] { return profiles(client).size() == 1 && rules(client).size() == 3; },
                                  kOnlyAHang));
            const QStringList stored = change.shown(client);
            {
                const RefusedWrites refused(home + QStringLiteral("/database.sqlite"));
                {
                    // The database has refused the write before the change's call returns.
                    const DatabaseThreadFirst databaseFirst;
                    change.make(client);
                }
                // Shown at once all the same: the change is taken back only after it was made.
                EXPECT_NE(change.shown(client), stored) << "not shown at once";
                EXPECT_TRUE(waitUntil([&] { return !client.told.isEmpty(); }, kOnlyAHang)) << "not told";
                EXPECT_TRUE(waitUntil([&] { return change.shown(client) == stored; }, kOnlyAHang))
                    << "shown as made: " << change.shown(client).join(u' ').toStdString();
            }
            expectToldOnce(client, language, change.notStored, change.profile);
        }
    }
    std::printf("row ran: lists\n");
}

// A profile's new subscription text the client fetches on its own (an automatic update, the account's
// sync of its subscription) is written to the profile's file, and the database refuses the profile's
// new record: the user is told once, in their language, which profile (by its label) and what of it
// could not be saved and why, not a change the user did not make, and the list shows the profile as
// stored.
TEST(CutWrites, ASubscriptionUpdateTheDatabaseCouldNotStoreIsTold) {
    if (ownRow().isEmpty()) {
        runInOwnProcess(QStringLiteral("subscription update"));
        return;
    }
    const QByteArray text = "mixed-port: 7890\nproxies: []\n";
    const ServedSubscription served(text);
    const QString url = QStringLiteral("http://127.0.0.1:9/subscription");
    struct Write {
        const char* name;
        std::function<void(ClientHome&)> run;
        const char* notSaved;
    };
    const Write writes[] = {
        {"an automatic update",
         [](ClientHome& client) { runTask(client.controller().autoUpdateProfiles(), kOnlyAHang); },
         "storeFailedProfileUpdate"},
        {"the account's sync of its subscription",
         [text, url](ClientHome& client) {
             runTask(client.controller().importProfileFromSubscriptionBytes(
                         text, std::nullopt, QStringLiteral("Subscribed"), QStringLiteral("zone"),
                         SubscriptionInfo{}, url),
                     kOnlyAHang);
         },
         "storeFailedProfileSubscription"},
    };
    for (const char* language : kLanguages) {
        for (const Write& write : writes) {
            SCOPED_TRACE(std::string(language) + ", " + write.name);
            QTemporaryDir dir;
            const QString home = dir.filePath(QStringLiteral("home"));
            const Profile subscribed = Profile::normal(QStringLiteral("Subscribed"), url);
            ClientHome client(home, QString::fromLatin1(language));
            ASSERT_TRUE(runTask(client.db.profilesDao().setAll({subscribed}), kOnlyAHang));
            auto shown = [&] { return client.state().read(state::profilesProvider); };
            ASSERT_TRUE(waitUntil([&] { return shown().size() == 1; }, kOnlyAHang));
            const Profile stored = shown().front();
            {
                const RefusedWrites refused(home + QStringLiteral("/database.sqlite"));
                write.run(client);
                EXPECT_TRUE(waitUntil([&] { return !client.told.isEmpty(); }, kOnlyAHang)) << "not told";
                EXPECT_TRUE(waitUntil([&] { return shown() == QList<Profile>{stored}; }, kOnlyAHang))
                    << "shown as updated";
            }
            // The text did reach its file: it was the record that found no room.
            EXPECT_EQ(fileBytes(appPath().getProfilePath(subscribed.id)), text);
            // As what it was, not as a failure of whatever the user last pressed.
            expectToldOnce(client, language, write.notSaved, "Subscribed");
        }
    }
    std::printf("row ran: subscription update\n");
}

// "Update all" on a disk that fills while the core checks the downloaded text: the profile's file
// cannot take it. The list of what was not updated names the profile as that list does, by its label,
// and says its update was not saved, why, and that its last working version stays, in the user's
// language, never by the file's numbered name; the profile's file and record stay as they were.
TEST(CutWrites, AnUpdateAllOnAFullDiskNamesTheProfileNotUpdated) {
    if (ownRow().isEmpty()) {
        runInOwnProcess(QStringLiteral("update all"));
        return;
    }
    // Larger than the room left, so that the write of the profile's file is cut short.
    const QByteArray text = "mixed-port: 7890\nproxies: []\n# " + QByteArray(64 * 1024, 'x') + '\n';
    std::optional<FileSizeLimit> full;
    const ServedSubscription served(text, [&full] { full.emplace(16 * 1024); });
    for (const char* language : kLanguages) {
        SCOPED_TRACE(language);
        QTemporaryDir dir;
        const QString home = dir.filePath(QStringLiteral("home"));
        ClientHome client(home, QString::fromLatin1(language));
        const Profile subscribed =
            Profile::normal(QStringLiteral("Subscribed"), QStringLiteral("http://127.0.0.1:9/subscription"));
        ASSERT_TRUE(runTask(client.db.profilesDao().setAll({subscribed}), kOnlyAHang));
        const QString file = appPath().getProfilePath(subscribed.id);
        writeFile(file, "proxies: []\n");
        auto shown = [&] { return client.state().read(state::profilesProvider); };
        ASSERT_TRUE(waitUntil([&] { return shown().size() == 1; }, kOnlyAHang));
        const QList<Profile> before = shown();
        runTask(client.controller().updateProfiles(before), kOnlyAHang);
        full.reset();
        ASSERT_EQ(client.ui.notUpdated.size(), 1);
        const UpdatingMessage& told = client.ui.notUpdated.front();
        std::printf("told: %s: %s\n", qPrintable(told.label), qPrintable(told.message));
        EXPECT_EQ(told.label, QStringLiteral("Subscribed"));
        EXPECT_TRUE(told.message.startsWith(appLocalizations().textWithLabel(
            QStringLiteral("storeFailedProfileUpdate"), QStringLiteral("Subscribed"))))
            << told.message.toStdString();
        EXPECT_TRUE(told.message.contains(appLocalizations().text(QStringLiteral("failureNoRoomOnDisk"))))
            << told.message.toStdString();
        EXPECT_TRUE(told.message.endsWith(appLocalizations().text(QStringLiteral("storeFailedProfileKept"))))
            << told.message.toStdString();
        EXPECT_FALSE(told.message.contains(QStringLiteral(".yaml"))) << told.message.toStdString();
        EXPECT_EQ(fileBytes(file), QByteArray("proxies: []\n"));
        EXPECT_EQ(shown(), before);
    }
    std::printf("row ran: update all\n");
}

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
            ASSERT_TRUE(runTask(client.db.rulesDao().put(backedUp), kOnlyAHang));
            client.root->store().setConfig(restored);
            const std::optional<QString> made = runTask(client.controller().backup(), kOnlyAHang);
            ASSERT_TRUE(made.has_value());
            ASSERT_TRUE(QFile::rename(*made, archive));
            // The home moves on.
            ASSERT_TRUE(runTask(client.db.rulesDao().delAll({backedUp.id}), kOnlyAHang));
            ASSERT_TRUE(
                runTask(client.db.rulesDao().put(Rule::create(QStringLiteral("DOMAIN,since.example,DIRECT"))),
                        kOnlyAHang));
            client.root->store().setConfig(Config());
            ASSERT_TRUE(client.preferences.saveConfig(Config()));
            runTask(client.preferences.written(), kOnlyAHang);

            {
                const FileSizeLimit lowered(limit);
                try {
                    runTask(client.controller().restoreFromFile(archive, RestoreOption::all), kOnlyAHang);
                } catch (const std::exception& e) {
                    ADD_FAILURE() << "told as failed: " << e.what();
                }
            }
            EXPECT_TRUE(waitUntil([&] { return !client.told.isEmpty(); }, kOnlyAHang)) << "not told";
            for (const QString& text : client.told) {
                std::printf("told: %s\n", qPrintable(text.left(200)));
            }
            EXPECT_EQ(client.told.value(0),
                      appLocalizations().textWithLabel(QStringLiteral("failureFileNotWritten"),
                                                       QStringLiteral("shared_preferences.json")) +
                          u' ' + appLocalizations().text(QStringLiteral("failureNoRoomOnDisk")));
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
                EXPECT_TRUE(waitUntil([&] { return watch.waiting() == 1; }, kOnlyAHang))
                    << watch.onWatchingThread() << " syncs on the UI thread";
                EXPECT_TRUE(QFileInfo::exists(home + QStringLiteral("/restore.json")));
                watch.release();
                runTask(std::move(saving), kOnlyAHang);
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
        ASSERT_TRUE(runTask(
            client.db.transaction<void>(
                {QStringLiteral("rules"), QStringLiteral("profile_rule_mapping")},
                [seed](db::SqlConnection& conn) {
                    conn.execute(
                        seed + "INSERT INTO rules (id, value) SELECT n, 'DOMAIN,h' || n || '.example,DIRECT' "
                               "FROM r");
                    conn.execute(
                        seed +
                        "INSERT INTO profile_rule_mapping (id, rule_id) SELECT CAST(n AS TEXT), n FROM r");
                }),
            kOnlyAHang));
        const std::optional<QString> made = runTask(client.controller().backup(), kOnlyAHang);
        ASSERT_TRUE(made.has_value());
        ASSERT_TRUE(QFile::copy(*made, archive));
        QFile::remove(*made);
        // The home moves on: the rules go, one comes.
        ASSERT_TRUE(runTask(
            client.db.transaction<void>({QStringLiteral("rules"), QStringLiteral("profile_rule_mapping")},
                                        [](db::SqlConnection& conn) {
                                            conn.execute("DELETE FROM profile_rule_mapping");
                                            conn.execute("DELETE FROM rules");
                                        }),
            kOnlyAHang));
        ASSERT_TRUE(
            runTask(client.db.rulesDao().put(Rule::create(QStringLiteral("DOMAIN,since.example,DIRECT"))),
                    kOnlyAHang));
    }
    // Started again (the database's log of writes went into the file as it closed), on a disk with
    // room left for the archive's copy, its unpacked database and a quarter of that database more: the
    // copy is made and unpacked, and the records' write fills the rest.
    std::optional<ClientHome> client(std::in_place, home);
    QStringList before;
    for (const Rule& rule :
         runTask(client->db.rulesDao().rules().get(), kOnlyAHang).value_or(QList<Rule>())) {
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
        runTask(client->controller().restoreFromFile(archive, RestoreOption::all), kOnlyAHang);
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

namespace {

// A folder nothing can be written into while this lives: mounted read-only over itself where the test
// may mount file systems (no mode bit stops root), else made readable and enterable only. False from
// holds() when neither took (root where nothing may be mounted).
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(QString folder) : m_folder(std::move(folder)) {
        const QByteArray where = QFile::encodeName(m_folder);
        if (::geteuid() == 0 &&
            ::mount(where.constData(), where.constData(), nullptr, MS_BIND, nullptr) == 0) {
            m_mounted = true;
            ::mount(nullptr, where.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr);
        } else {
            ::chmod(where.constData(), 0500);
        }
    }
    ~ReadOnlyFolder() {
        const QByteArray where = QFile::encodeName(m_folder);
        if (m_mounted) {
            ::umount2(where.constData(), MNT_DETACH);
        } else {
            ::chmod(where.constData(), 0700);
        }
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
    bool holds() const {
        QFile probe(m_folder + QStringLiteral("/probe"));
        if (!probe.open(QIODevice::WriteOnly)) {
            return true;
        }
        probe.remove();
        return false;
    }

private:
    QString m_folder;
    bool m_mounted = false;
};

// The database's write lock, taken by a connection of the test's as another program that opened the
// file would take it, and held while this lives: every write of the client's waits its busy time and
// is refused for a reason other than room ("database is locked").
class HeldDatabase {
public:
    explicit HeldDatabase(const QString& path) {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) !=
                SQLITE_OK ||
            sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << "the database's lock was not taken: " << sqlite3_errmsg(m_db);
        }
    }
    ~HeldDatabase() {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(m_db);
    }
    HeldDatabase(const HeldDatabase&) = delete;
    HeldDatabase& operator=(const HeldDatabase&) = delete;

private:
    sqlite3* m_db = nullptr;
};

// Settings a hosts list makes larger than the small disks below.
Config largeSettings(const QString& testUrl) {
    Config config;
    config.appSettingProps.testUrl = testUrl;
    for (int i = 0; i < 20000; ++i) {
        config.networkProps.bypassDomain << QStringLiteral("h%1.lan").arg(i);
    }
    return config;
}

// What the user is told, in English and in Chinese, when the client fails to write in one situation.
struct ToldCase {
    const char* name;
    // Puts the home (and the place the user chose) in the situation, and keeps it so while it lives;
    // empty when the situation cannot be made here (the row is skipped).
    std::function<std::shared_ptr<void>(const QString& home, const QString& chosen)> situation;
    // Sets the situation up before the client opens the home (its database in it), not after.
    bool beforeTheClient;
    // The client's write: the settings' save, a backup to the chosen file, a rule added.
    enum class Write { settings, backup, rule } write;
    QString english;
    QString chinese;
};

std::shared_ptr<void> noRoom(const QString& folder, qint64 bytes) {
    return std::make_shared<FullDisk>(folder, bytes);
}

const std::vector<ToldCase>& toldCases() {
    using Write = ToldCase::Write;
    static const std::vector<ToldCase> cases{
        {"settings: no room on the disk",
         [](const QString& home, const QString&) { return noRoom(home, 64 * 1024); }, false, Write::settings,
         QStringLiteral("The changed settings are in force, but they could not be saved for the next start. "
                        "There is no room left on the disk."),
         QStringLiteral("更改的设置已生效，但无法保存，下次启动时不会保留。磁盘已没有剩余空间。")},
        {"settings: the home is read-only",
         [](const QString& home, const QString&) -> std::shared_ptr<void> {
             auto folder = std::make_shared<ReadOnlyFolder>(home);
             return folder->holds() ? folder : nullptr;
         },
         false, Write::settings,
         QStringLiteral("The changed settings are in force, but they could not be saved for the next start. "
                        "The app is not allowed to write there."),
         QStringLiteral("更改的设置已生效，但无法保存，下次启动时不会保留。应用无权写入该位置。")},
        {"settings: a folder in the file's place",
         [](const QString& home, const QString&) -> std::shared_ptr<void> {
             const QString file = home + QStringLiteral("/shared_preferences.json");
             QFile::remove(file);
             QDir().mkpath(file);
             return std::make_shared<int>(0);
         },
         false, Write::settings,
         QStringLiteral("The changed settings are in force, but they could not be saved for the next start. "
                        "Something other than a file, such as a folder, is in its place."),
         QStringLiteral(
             "更改的设置已生效，但无法保存，下次启动时不会保留。该位置上是文件夹等非文件的项目。")},
        {"backup: no room where the user saves it",
         [](const QString&, const QString& chosen) -> std::shared_ptr<void> {
             // The archive is made in the private temporary folder first: only the chosen folder is
             // full, which a file-size limit cannot make.
             auto disk = std::make_shared<FullDisk>(QFileInfo(chosen).path(), 4096);
             return disk->mounted() ? disk : nullptr;
         },
         false, Write::backup,
         QStringLiteral("The file “backup.zip” could not be written. There is no room left on the disk."),
         QStringLiteral("无法写入文件“backup.zip”。磁盘已没有剩余空间。")},
        {"backup: a file where its folder should be",
         [](const QString&, const QString& chosen) -> std::shared_ptr<void> {
             QDir().rmdir(QFileInfo(chosen).path());
             writeFile(QFileInfo(chosen).path(), "a file, not a folder");
             return std::make_shared<int>(0);
         },
         false, Write::backup, QStringLiteral("The file “backup.zip” could not be written."),
         QStringLiteral("无法写入文件“backup.zip”。")},
        {"a rule added: no room on the disk",
         [](const QString& home, const QString&) { return noRoom(home, 1024 * 1024); }, true, Write::rule,
         QStringLiteral("The change to the rules could not be saved. There is no room left on the disk."),
         QStringLiteral("无法保存对规则的更改。磁盘已没有剩余空间。")},
        // Refused for a reason the catalogue has no words for: the sentence alone (it went on with the
        // database's English words and statement, "database is locked (BEGIN IMMEDIATE)").
        {"a rule added: another program holds the database",
         [](const QString& home, const QString&) -> std::shared_ptr<void> {
             return std::make_shared<HeldDatabase>(home + QStringLiteral("/database.sqlite"));
         },
         false, Write::rule, QStringLiteral("The change to the rules could not be saved."),
         QStringLiteral("无法保存对规则的更改。")},
    };
    return cases;
}

// The client's write in the row's situation, once in each language: what it shows.
void runToldCase(const ToldCase& c) {
    ScopedTimings scaled(0.1); // the notices follow each other sooner
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("home"));
    const QString chosen = dir.filePath(QStringLiteral("chosen/backup.zip"));
    QDir().mkpath(home);
    QDir().mkpath(QFileInfo(chosen).path());
    QStringList logged;
    commonPrint().setSink(CommonPrint::Sink([&logged](LogLevel, const QString& line) { logged << line; }));
    std::shared_ptr<void> situation;
    if (c.beforeTheClient) {
        situation = c.situation(home, chosen);
    }
    {
        ClientHome client(home);
        client.desktop.chosenPath = chosen;
        client.root->store().setConfig(largeSettings(QStringLiteral("http://127.0.0.1/0")));
        auto watching = client.root->stateRoot().listen<state::AsyncRules>(state::globalRulesProvider,
                                                                           [](const auto*, const auto&) {});
        if (!c.beforeTheClient) {
            situation = c.situation(home, chosen);
        }
        if (!situation) {
            std::printf("row skipped: %s cannot be made here\n", c.name);
            commonPrint().clearSink();
            return;
        }
        const struct {
            const char* locale;
            QString expected;
        } languages[] = {{"en", c.english}, {"zh_CN", c.chinese}};
        int round = 0;
        for (const auto& language : languages) {
            SCOPED_TRACE(language.locale);
            AppLocalizations::load(l10n::LocaleId(QString::fromLatin1(language.locale)));
            const QString change = QStringLiteral("http://127.0.0.1/%1").arg(++round);
            switch (c.write) {
            case ToldCase::Write::settings:
                EXPECT_EQ(runTask(client.controller().saveSettings(largeSettings(change)), kOnlyAHang),
                          std::optional(false));
                break;
            case ToldCase::Write::backup:
                runTask(client.controller().runLocalBackup(), kOnlyAHang);
                break;
            case ToldCase::Write::rule:
                state::globalRules(client.root->stateRoot())
                    .put(Rule::create(QStringLiteral("DOMAIN,") + QString(2 * 1024 * 1024, u'r') +
                                      QStringLiteral(".example,DIRECT")));
                break;
            }
            // The settings not kept stay until closed, as a backup's failure does.
            const QStringList& shown = c.write == ToldCase::Write::rule ? client.told : client.ui.dialogs;
            EXPECT_TRUE(waitUntil([&] { return shown.contains(language.expected); }, kOnlyAHang))
                << "shown: " << shown.join(u'|').toStdString();
        }
        AppLocalizations::load(l10n::LocaleId(QStringLiteral("en")));
        situation.reset();
    }
    commonPrint().clearSink();
    // The log keeps what the user is spared: the whole path and the system's own words.
    if (c.write == ToldCase::Write::settings) {
        const QString path = home + QStringLiteral("/shared_preferences.json");
        EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [&](const QString& line) {
            return line.contains(path + QStringLiteral(": "));
        })) << logged.join(u'\n').toStdString();
    }
    std::printf("row ran: %s\n", c.name);
}

} // namespace

// A write that fails is told in the user's language, by the catalogue: the file by its name (never the
// folders before it) and why, for the reasons a user can act on: no room on the disk (a full disk, a
// quota, a file-size limit), no permission, something that is no file in its place; any other reason
// by the sentence that the file could not be written. Settings not written are told as the settings
// the user changed, in force but not kept, and why. A list change the full disk refused says what
// was not saved and why, and one refused for another reason what was not saved, without the
// database's English words. The settings read "The file could not be written: Write failed:
// /home/…/shared_preferences.json: No space left on device" in every language, a backup "The file could not
// be written: <the full path>" without a reason, and a rule the full database refused "The operation could
// not be completed. database or disk is full (COMMIT)".
TEST(CutWrites, AWriteThatFailsIsToldByItsFileAndWhyInTheUsersLanguage) {
    if (!ownRow().isEmpty()) {
        for (const ToldCase& c : toldCases()) {
            if (ownRow() == QLatin1String(c.name)) {
                runToldCase(c);
                return;
            }
        }
        FAIL() << "no row " << ownRow().toStdString();
    }
    for (const ToldCase& c : toldCases()) {
        runInOwnProcess(QLatin1String(c.name));
    }
}

namespace {

// The mode the settings file holds (none when it holds no settings).
std::optional<Mode> storedMode(const QString& settingsFile) {
    const std::optional<Config> stored = settingsIn(fileBytes(settingsFile));
    return stored ? std::optional(stored->patchKestrixConfig.mode) : std::nullopt;
}

} // namespace

// The settings the full disk refused stay in force for the run, and the user is told what they know
// of them and why: the mode they chose by its name, in force but not kept, never the file the settings
// live in (which read as if the mode had not been set, while the radio showed it); and each refusal
// once while the disk stays full, though the window's size is saved at every resize (each save told it
// again, fourteen times in one run). A save that ends well arms the notice again.
TEST(CutWrites, ARefusedSettingIsToldByWhatTheUserChoseAndOnce) {
    if (ownRow().isEmpty()) {
        runInOwnProcess(QStringLiteral("settings refused"));
        return;
    }
    ScopedTimings scaled(0.1); // saved 60 ms after a change
    for (const char* language : kLanguages) {
        SCOPED_TRACE(language);
        QTemporaryDir dir;
        const QString home = dir.filePath(QStringLiteral("home"));
        const QString settingsFile = home + QStringLiteral("/shared_preferences.json");
        QStringList logged;
        commonPrint().setSink(
            CommonPrint::Sink([&logged](LogLevel, const QString& line) { logged << line; }));
        {
            ClientHome client(home, QString::fromLatin1(language));
            ASSERT_EQ(client.root->store().config().patchKestrixConfig.mode, Mode::rule);
            // The managers around the view: a change of the settings is saved, and so is the window's
            // size when it changes.
            platform::test::FakeWindowService window;
            ManagerChain managers(client.controller(), client.state(), {.window = &window});
            // Every notice, on the card (shown or waiting) or in a dialog.
            const auto notices = [&] {
                QStringList all = client.told;
                for (const QString& text : client.ui.dialogs) {
                    all << text;
                }
                return std::pair{all, client.root->messages().waiting()};
            };
            const auto saves = [&] {
                return std::count_if(logged.cbegin(), logged.cend(), [](const QString& line) {
                    return line.contains(QStringLiteral("preferences saved")) ||
                           line.contains(QStringLiteral("preferences not saved"));
                });
            };
            int width = 600;
            // The user resizes the window; answers once its size's save has ended.
            const auto resize = [&] {
                const auto before = saves();
                window.windowSize = QSize(++width, 500);
                managers.window()->onWindowResized();
                return waitUntil([&] { return saves() > before; }, kOnlyAHang);
            };
            ASSERT_TRUE(resize());
            ASSERT_EQ(notices().first.size() + notices().second, 0)
                << notices().first.join(u'|').toStdString();
            const QString noRoom = appLocalizations().text(QStringLiteral("failureNoRoomOnDisk"));
            const auto expectTold = [&](const QStringList& sentences) {
                const auto [texts, waiting] = notices();
                EXPECT_EQ(texts.size() + waiting, sentences.size()) << texts.join(u'|').toStdString();
                for (qsizetype i = 0; i < std::min(texts.size(), sentences.size()); ++i) {
                    EXPECT_TRUE(texts[i].startsWith(sentences[i]) && texts[i].endsWith(noRoom))
                        << texts[i].toStdString();
                    EXPECT_FALSE(texts[i].contains(QStringLiteral("shared_preferences")))
                        << texts[i].toStdString();
                }
            };
            const QString settingsNotSaved = appLocalizations().text(QStringLiteral("storeFailedSettings"));
            const QString modeNotSaved = appLocalizations().textWithLabel(
                QStringLiteral("storeFailedMode"), appLocalizations().text(QStringLiteral("global")));
            {
                // Any file past half the settings' size finds no room.
                const FileSizeLimit full(QFileInfo(settingsFile).size() / 2);
                for (int i = 0; i < 12; ++i) {
                    ASSERT_TRUE(resize()) << "resize " << i;
                }
                expectTold({settingsNotSaved});

                // The mode the user picks on the dashboard is in force (its radio shows it) but not
                // kept: told by its name, not the file's.
                const auto before = saves();
                client.controller().changeMode(Mode::global);
                ASSERT_TRUE(waitUntil([&] { return saves() > before; }, kOnlyAHang));
                EXPECT_EQ(client.root->store().config().patchKestrixConfig.mode, Mode::global);
                EXPECT_EQ(storedMode(settingsFile), std::optional(Mode::rule));
                expectTold({settingsNotSaved, modeNotSaved});
                for (int i = 0; i < 3; ++i) {
                    ASSERT_TRUE(resize());
                }
                expectTold({settingsNotSaved, modeNotSaved});
            }
            // Room again: the next save keeps the mode, and a later refusal is told anew.
            ASSERT_TRUE(resize());
            EXPECT_EQ(storedMode(settingsFile), std::optional(Mode::global));
            {
                const FileSizeLimit full(QFileInfo(settingsFile).size() / 2);
                ASSERT_TRUE(resize());
            }
            expectTold({settingsNotSaved, modeNotSaved, settingsNotSaved});
        }
        commonPrint().clearSink();
    }
    std::printf("row ran: settings refused\n");
}

namespace {

// Fills the file system the folder is on until not one more page fits.
void fillUp(const QString& folder) {
    QFile filler(folder + QStringLiteral("/filler"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray page(4096, 'f');
    while (filler.write(page) == page.size()) {
    }
}

} // namespace

// A start whose database has neither its log of writes nor its shared memory beside it (copied, or
// closed by another program), on a data folder with no room left: opening the database makes them,
// and cannot. The start-up ends on the error screen, which tells the user in their language that the
// disk has no room for the client's data and names the folder; SQLite's words stay the failure's own,
// for the log and the report. It read "database or disk is full (disk I/O error: No space left on
// device) (PRAGMA user_version)" in every language.
TEST(CutWrites, AStartOnAFullDataFolderIsToldByTheFolderInTheUsersLanguage) {
    if (ownRow().isEmpty()) {
        runInOwnProcess(QStringLiteral("start on a full folder"));
        return;
    }
    const struct {
        const char* language;
        const char* expected;
    } languages[] = {
        {"en",
         "There is no room left on the disk for this client's data in the folder “%1”. Make room on the "
         "disk, then start the client again."},
        {"zh_CN",
         "磁盘已没有剩余空间，无法在文件夹“%1”中存放本客户端的数据。请腾出磁盘空间，然后重新启动客户端。"},
    };
    for (const auto& language : languages) {
        SCOPED_TRACE(language.language);
        QTemporaryDir dir;
        const QString home = dir.filePath(QStringLiteral("home"));
        const QString database = home + QStringLiteral("/database.sqlite");
        // On a tmpfs when root can mount one (what was written before is hidden), else under a file-size
        // limit the home's files fit below.
        FullDisk disk(home, 256 * 1024);
        {
            // What an earlier run left: its settings with the user's language, a profile, and the
            // database alone.
            useHome(home);
            Preferences preferences(
                home + QStringLiteral("/shared_preferences.json"),
                std::make_shared<KeyFileDataProtection>(home + QStringLiteral("/secret.key")));
            preferences.setVersion();
            Config config;
            config.appSettingProps.locale = QString::fromLatin1(language.language);
            ASSERT_TRUE(preferences.saveConfig(config));
            runTask(preferences.written(), kOnlyAHang);
            Database db(database);
            ASSERT_TRUE(
                runTask(db.profilesDao().setAll({Profile::normal(QStringLiteral("Kept"))}), kOnlyAHang));
            runTask(db.close(), kOnlyAHang);
            QFile::remove(database + QStringLiteral("-wal"));
            QFile::remove(database + QStringLiteral("-shm"));
        }
        ASSERT_TRUE(QFileInfo(database).size() > 0);
        // No room left: the tmpfs filled, or a file-size limit below the 32 KiB of the shared memory.
        std::optional<FileSizeLimit> lowered;
        if (disk.mounted()) {
            ASSERT_NO_FATAL_FAILURE(fillUp(home));
        } else {
            lowered.emplace(16 * 1024);
        }

        Preferences preferences(
            home + QStringLiteral("/shared_preferences.json"),
            std::make_shared<KeyFileDataProtection>(home + QStringLiteral("/secret.key")));
        Database db(database);
        Migration migration(preferences);
        ShowingUi ui;
        StoreDesktop desktop{preferences};
        StartupServices services;
        services.database = &db;
        services.migration = &migration;
        QString shown;
        QString words;
        try {
            runTask(CompositionRoot::init(0, {.ui = &ui, .desktop = &desktop, .preferences = &preferences},
                                          services),
                    kOnlyAHang);
            ADD_FAILURE() << "the client started";
        } catch (const std::exception& e) {
            shown = startupFailureText(e);
            words = QString::fromUtf8(e.what());
        }
        std::printf("shown: %s\nwords: %s\n", qPrintable(shown), qPrintable(words));
        EXPECT_EQ(shown, QString::fromUtf8(language.expected).arg(QDir::toNativeSeparators(home)));
        EXPECT_TRUE(words.startsWith(QStringLiteral("database or disk is full"))) << words.toStdString();
        lowered.reset();
        runTask(db.close(), kOnlyAHang);
    }
    AppLocalizations::load(l10n::LocaleId(QStringLiteral("en")));
    std::printf("row ran: start on a full folder\n");
}
