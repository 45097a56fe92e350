// The client as a process: started offscreen in a temporary home with the stand-in core beside it,
// it reaches "initialised" through its logged start-up steps and sets the core up in order; ended by
// the system, it leaves through its exit path; with a damaged settings document it reports the damage
// before the first frame and changes nothing it holds; a file of its home that is no regular file,
// nested deep, huge or a link is kept aside and the launch goes on; an instance lock it cannot make
// ends the launch on the error screen. Ended by the system while its UI thread is held, or while
// nobody reads its standard error, it still ends within the exit's limit, and no end leaves anything
// of its own in the temporary folder.

#include <algorithm>
#include <functional>

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <vector>

#include "../auth/auth_test_support.h"
#include "app_test_support.h"
#include "client_process.h"
#include "l10n/app_localizations.h"
#include "platform/incoming_links.h"
#include "signed_in_home.h"
#include "subscription_server.h"
#include "taken_names.h"

using namespace varnel;
using namespace varnel::test;
using namespace std::chrono_literals;

namespace {

// The client's home folder: the per-user application-data folder named after the brand.
QString clientHome() {
    return QDir(QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"))).filePath(QStringLiteral("Varnel"));
}

// The client's temporary folder: one of the test's home, so that what a run the test ends leaves
// there (its bootstrap runs' folders, which the next launch would sweep) goes with the home.
QString clientTempRoot() {
    const QString temp = QDir(QString::fromLocal8Bit(qgetenv("HOME"))).filePath(QStringLiteral("tmp"));
    QDir().mkpath(temp);
    return temp;
}

// The client's environment: offscreen, with the stand-in panel's request log. unset: variables of the
// test's environment the client does not get; set: variables it gets on top.
QProcessEnvironment clientEnvironment(const QString& requestLog, const QStringList& unset = {},
                                      const QMap<QString, QString>& set = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("STANDIN_REQUEST_LOG"), requestLog);
    env.insert(QStringLiteral("TMPDIR"), clientTempRoot());
    for (const QString& name : unset) {
        env.remove(name);
    }
    for (auto it = set.cbegin(); it != set.cend(); ++it) {
        env.insert(it.key(), it.value());
    }
    return env;
}

// The lines of the text that begin with "[APP] [INIT] ", without that prefix.
QStringList initLines(const QString& output) {
    QStringList out;
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        const QString prefix = QStringLiteral("[APP] [INIT] ");
        if (line.startsWith(prefix)) {
            out << line.mid(prefix.size()).trimmed();
        }
    }
    return out;
}

qsizetype firstIndexStartingWith(const QStringList& lines, const QString& start) {
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i).startsWith(start)) {
            return i;
        }
    }
    return -1;
}

constexpr qint64 kStoredProfileId = 777001;
const QByteArray kProfileText = "proxies: []\nproxy-groups:\n  - name: Proxy\n    type: select\n    proxies: "
                                "[DIRECT]\nrules:\n  - MATCH,Proxy\n";

// What an earlier run left: one profile in the database and on disk, settings with auto-run on (or off).
void seedHome(const QString& home, bool autoRun = true) {
    QDir().mkpath(home + QStringLiteral("/profiles"));
    writeFile(home + QStringLiteral("/profiles/%1.yaml").arg(kStoredProfileId), kProfileText);
    Database db(home + QStringLiteral("/database.sqlite"));
    Profile profile;
    profile.id = kStoredProfileId;
    profile.label = QStringLiteral("Stored");
    ASSERT_TRUE(runTask(db.profilesDao().setAll({profile})));
    runTask(db.close());

    Preferences prefs(home + QStringLiteral("/shared_preferences.json"),
                      std::make_shared<KeyFileDataProtection>(home + QStringLiteral("/secret.key")));
    Config config;
    config.currentProfileId = kStoredProfileId;
    config.appSettingProps.autoRun = autoRun;
    config.patchKestrixConfig.mixedPort = freePort();
    ASSERT_TRUE(prefs.saveConfig(config));
    prefs.setVersion();
    runTask(prefs.written());
}

QList<Profile> profilesStoredIn(const QString& home) {
    Database db(home + QStringLiteral("/database.sqlite"));
    QList<Profile> profiles = runTask(db.profilesDao().all().get()).value_or(QList<Profile>());
    runTask(db.close());
    return profiles;
}

class StartupProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!standinCoreBuilt() || !QFile::exists(clientPath())) {
            GTEST_SKIP() << "client or stand-in core not built";
        }
    }
};

TEST_F(StartupProcessTest, ReachesInitialisedInOrderAndADamagedDocumentLosesNothing) {
    TempHome temp;
    const QString home = clientHome();
    seedHome(home);
    const QString requestLog = temp.file(QStringLiteral("requests.log"));

    {
        ClientProcess client(clientEnvironment(requestLog));
        ASSERT_TRUE(client.waitForOutput(QStringLiteral("[INIT] attach complete")))
            << client.output().toStdString();
        const QStringList lines = initLines(client.output());
        // The named steps one after the other, then the start-up finished flag.
        QStringList expected = {QStringLiteral("attach start"), QStringLiteral("_init start")};
        for (const char* step :
             {"failedPreference", "connectCore", "initCore", "initStatus", "detectAndroidTv"}) {
            expected << QStringLiteral("step:%1 start").arg(QLatin1String(step))
                     << QStringLiteral("step:%1 complete").arg(QLatin1String(step));
        }
        expected << QStringLiteral("initProvider=true") << QStringLiteral("attach complete");
        qsizetype at = -1;
        for (const QString& line : expected) {
            const qsizetype found = firstIndexStartingWith(lines.mid(at + 1), line);
            ASSERT_GE(found, 0) << line.toStdString() << "\n" << lines.join(u'\n').toStdString();
            at += found + 1;
        }
        EXPECT_TRUE(lines.contains(QStringLiteral("init status resolved targetStart=true startTime=null")))
            << lines.join(u'\n').toStdString();

        // The core got its home, then the stored profile's configuration, then opened its listeners.
        ASSERT_TRUE(
            waitUntil([&] { return requestMethods(requestLog).contains(QStringLiteral("startListener")); }));
        const QStringList methods = requestMethods(requestLog);
        const qsizetype init = methods.indexOf(QStringLiteral("initKestrix"));
        const qsizetype setup = methods.indexOf(QStringLiteral("setupConfig"));
        const qsizetype listen = methods.indexOf(QStringLiteral("startListener"));
        ASSERT_GE(init, 0) << methods.join(u',').toStdString();
        EXPECT_LT(init, setup);
        EXPECT_LT(setup, listen);
        EXPECT_TRUE(fileBytes(home + QStringLiteral("/config.yaml")).contains("MATCH,Proxy"));

        // Ended by the system: out through the exit path, the core stopped with it.
        client.terminate();
        EXPECT_EQ(client.waitForExit(), 0) << client.output().toStdString();
        EXPECT_TRUE(client.output().contains(QStringLiteral("[APP] exit")));
    }

    // Damage the settings document only.
    const QList<Profile> profilesBefore = profilesStoredIn(home);
    ASSERT_EQ(profilesBefore.size(), 1);
    {
        Preferences prefs(home + QStringLiteral("/shared_preferences.json"),
                          std::make_shared<KeyFileDataProtection>(home + QStringLiteral("/secret.key")));
        ASSERT_NE(prefs.store(), nullptr);
        prefs.store()->setString(QStringLiteral("config"),
                                 QStringLiteral("{\"appSettingProps\": \"broken\"}"));
        runTask(prefs.written());
    }
    const QByteArray preferencesBefore = fileBytes(home + QStringLiteral("/shared_preferences.json"));
    const QByteArray profileFileBefore =
        fileBytes(home + QStringLiteral("/profiles/%1.yaml").arg(kStoredProfileId));
    const QByteArray configBefore = fileBytes(home + QStringLiteral("/config.yaml"));
    const qsizetype requestsBefore = requestMethods(requestLog).size();

    ClientProcess damaged(clientEnvironment(requestLog));
    // The start-up error screen stays (the process with it) until it is closed or the system ends it.
    ASSERT_TRUE(damaged.waitForOutput(QStringLiteral("start-up error screen shown")))
        << damaged.output().toStdString();
    EXPECT_TRUE(damaged.output().contains(QStringLiteral("[INIT] start-up failed: ") +
                                          QLatin1String(kLocalDataDamagedText)))
        << damaged.output().toStdString();
    // Ended by the system, it ends as a start that failed.
    damaged.terminate();
    EXPECT_EQ(damaged.waitForExit(), 1) << damaged.output().toStdString();
    // Nothing of the controller ran, and nothing the client holds was changed.
    EXPECT_FALSE(damaged.output().contains(QStringLiteral("[INIT] attach start")));
    EXPECT_EQ(requestMethods(requestLog).size(), requestsBefore);
    EXPECT_EQ(fileBytes(home + QStringLiteral("/shared_preferences.json")), preferencesBefore);
    EXPECT_EQ(fileBytes(home + QStringLiteral("/profiles/%1.yaml").arg(kStoredProfileId)), profileFileBefore);
    EXPECT_EQ(fileBytes(home + QStringLiteral("/config.yaml")), configBefore);
    EXPECT_EQ(profilesStoredIn(home), profilesBefore);
}

// A subscription the first update pass fetches: its body is checked through a temporary file, so the
// client has a private temporary folder from then on.
void seedRemoteProfile(const QString& home, SubscriptionServer& server) {
    server.set(QStringLiteral("sub"), {kProfileText, {}, 0});
    Database db(home + QStringLiteral("/database.sqlite"));
    Profile remote = Profile::normal(QStringLiteral("Remote"), server.url(QStringLiteral("sub")));
    remote.autoUpdate = true;
    QList<Profile> profiles = runTask(db.profilesDao().all().get()).value_or(QList<Profile>());
    profiles.append(remote);
    ASSERT_TRUE(runTask(db.profilesDao().setAll(profiles)));
    runTask(db.close());
}

// The private temporary folders of a process in a temporary root.
QStringList tempFoldersOf(const QString& root, qint64 pid) {
    return QDir(root).entryList({QStringLiteral("varnel-%1-*").arg(pid)}, QDir::Dirs | QDir::NoDotAndDotDot);
}

TEST_F(StartupProcessTest, AnEndedRunTakesItsTemporaryFolderWithIt) {
    TempHome temp;
    const QString home = clientHome();
    seedHome(home);
    SubscriptionServer server;
    ASSERT_NO_FATAL_FAILURE(seedRemoteProfile(home, server));
    const QString tempRoot = clientTempRoot();

    ClientProcess client(clientEnvironment(temp.file(QStringLiteral("requests.log"))));
    ASSERT_TRUE(client.waitForOutput(QStringLiteral("[INIT] attach complete")))
        << client.output().toStdString();
    const qint64 pid = client.processId();
    ASSERT_TRUE(waitUntil(
        [&] { return server.hits(QStringLiteral("sub")) > 0 && !tempFoldersOf(tempRoot, pid).isEmpty(); },
        30s))
        << "the update made no temporary file\n"
        << client.output().toStdString();

    // Ended by the system: out through the exit path, the folder with it.
    client.terminate();
    EXPECT_EQ(client.waitForExit(), 0) << client.output().toStdString();
    EXPECT_EQ(tempFoldersOf(tempRoot, pid), QStringList());
}

// What a look at a file shows without reading it through SQLite: there or not, size, last change.
QStringList fileStamps(const QStringList& paths) {
    QStringList out;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        out << QStringLiteral("%1 %2 %3 %4")
                   .arg(QFileInfo(path).fileName())
                   .arg(info.exists())
                   .arg(info.size())
                   .arg(info.lastModified().toMSecsSinceEpoch());
    }
    return out;
}

// The first frame that shows the screen a user starts on is logged (the start-up benchmarks time it):
// the sign-in stage for a user who is signed out, the dashboard for one who signed in before. The
// window's own first frame can come earlier, with the session still being read.
TEST_F(StartupProcessTest, LogsTheFirstFrameOfTheScreenTheUserStartsOn) {
    struct Start {
        bool signedIn;
        QString shown;
        QString other;
    };
    for (const Start& start : {Start{false, QStringLiteral("signInStage"), QStringLiteral("dashboardPage")},
                               Start{true, QStringLiteral("dashboardPage"), QStringLiteral("signInStage")}}) {
        SCOPED_TRACE(start.shown.toStdString());
        TempHome temp;
        const QString home = clientHome();
        seedHome(home);
        if (start.signedIn) {
            seedSignedIn(home);
        }
        ClientProcess client(clientEnvironment(temp.file(QStringLiteral("requests.log"))));
        ASSERT_TRUE(
            client.waitForOutput(QStringLiteral("[INIT] first frame of %1 elapsedMs=").arg(start.shown)))
            << client.output().toStdString();
        const QStringList lines = initLines(client.output());
        const qsizetype window = firstIndexStartingWith(lines, QStringLiteral("first frame elapsedMs="));
        const qsizetype screen =
            firstIndexStartingWith(lines, QStringLiteral("first frame of ") + start.shown);
        ASSERT_GE(window, 0) << lines.join(u'\n').toStdString();
        EXPECT_LE(window, screen) << lines.join(u'\n').toStdString();
        EXPECT_TRUE(lines.at(screen).contains(QRegularExpression(QStringLiteral(" epochMs=\\d{13}$"))))
            << lines.at(screen).toStdString();
        EXPECT_FALSE(client.output().contains(QStringLiteral("first frame of ") + start.other));
        client.terminate();
        EXPECT_EQ(client.waitForExit(), 0) << client.output().toStdString();
    }
}

// A named pipe, a folder or a socket where the launch reads or writes a file of the client's own (its
// settings, its database, its record of the desktop's proxy setting, its instance lock, the geo files
// it copies for the core) neither holds the launch nor ends it: it is moved aside for the user, the
// first frame shows and the client still ends when the system asks.
TEST_F(StartupProcessTest, WhatIsNotARegularFileWhereTheLaunchReadsIsMovedAside) {
    enum class Kind { pipe, folder, socket };
    struct Case {
        const char* file;
        Kind kind;
    };
    const Case cases[] = {
        {"system_proxy.json", Kind::pipe},
        {"system_proxy.json", Kind::folder},
        {"shared_preferences.json", Kind::pipe},
        {"shared_preferences.json", Kind::socket},
        {"database.sqlite", Kind::pipe},
        {"database.sqlite-journal", Kind::pipe},
        {"database.sqlite-shm", Kind::pipe},
        {"restore.json", Kind::pipe},
        {"GEOIP.dat", Kind::pipe},
        {"GEOIP.dat", Kind::folder},
        {"Orvane.lock", Kind::pipe},
        {"Orvane.lock", Kind::folder},
        {"Orvane.lock", Kind::socket},
    };
    for (const Case& c : cases) {
        const char* kinds[] = {" as a named pipe", " as a folder", " as a socket"};
        SCOPED_TRACE(std::string(c.file) + kinds[int(c.kind)]);
        TempHome temp;
        const QString home = clientHome();
        seedHome(home);
        const QString path = home + u'/' + QLatin1String(c.file);
        QFile::remove(path);
        switch (c.kind) {
        case Kind::pipe:
            ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            break;
        case Kind::folder:
            ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inside")));
            break;
        case Kind::socket: {
            // A socket's file stays after the socket is closed; nothing listens on it.
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            ASSERT_GE(fd, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const QByteArray name = QFile::encodeName(path);
            ASSERT_LT(std::size_t(name.size()), sizeof address.sun_path);
            std::copy(name.cbegin(), name.cend(), address.sun_path);
            ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
            ::close(fd);
            break;
        }
        }
        ClientProcess client(clientEnvironment(temp.file(QStringLiteral("requests.log"))));
        ASSERT_TRUE(client.waitForOutput(QStringLiteral("[INIT] first frame elapsedMs=")))
            << client.output().toStdString();
        EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(path + QStringLiteral(".not-a-file")); }))
            << client.output().toStdString();
        client.terminate();
        EXPECT_EQ(client.waitForExit(), 0) << client.output().toStdString();
    }
}

// An instance lock that can be neither made nor taken while no other instance holds it (a link at its
// path, and every name it could be kept aside under taken by earlier launches) is no second instance:
// the launch does not leave without a word, it ends on the start-up error screen, logged, and the
// process ends with the status of a failed start. The link and the file it leads to stay as they were.
TEST_F(StartupProcessTest, ALockThatCannotBeMadeEndsTheLaunchOnTheErrorScreen) {
    TempHome temp;
    const QString home = clientHome();
    const QString lock = home + QStringLiteral("/Orvane.lock");
    const QString outside = temp.file(QStringLiteral("elsewhere/precious"));
    writeFile(outside, "x");
    ASSERT_TRUE(QDir().mkpath(home));
    ASSERT_TRUE(QFile::link(outside, lock));
    ASSERT_TRUE(takeEveryAsideName(lock + QStringLiteral(".not-a-file")));
    ClientProcess client(clientEnvironment(temp.file(QStringLiteral("requests.log"))));
    ASSERT_TRUE(client.waitForOutput(QStringLiteral("start-up error screen shown")))
        << client.output().toStdString();
    EXPECT_TRUE(client.output().contains(QStringLiteral("[INIT] start-up failed: the instance lock ") + lock))
        << client.output().toStdString();
    EXPECT_FALSE(client.output().contains(QStringLiteral("[INIT] attach start")));
    client.terminate();
    EXPECT_EQ(client.waitForExit(), 1) << client.output().toStdString();
    EXPECT_EQ(QFileInfo(lock).symLinkTarget(), outside);
    EXPECT_EQ(fileBytes(outside), QByteArray("x"));
}

// A secret key that can be neither used nor kept aside (a link at its path, every name it could go to
// taken) leaves the launch without a key: the user is told before anything is entered that sign-ins
// and passwords are kept only until the client ends; the link and its file stay as they were.
TEST_F(StartupProcessTest, ASecretKeyThatCannotBeHadIsToldAtTheLaunch) {
    TempHome temp;
    const QString home = clientHome();
    seedHome(home);
    const QString key = home + QStringLiteral("/secret.key");
    const QString outside = temp.file(QStringLiteral("elsewhere/precious"));
    writeFile(outside, "x");
    ASSERT_TRUE(QFile::link(outside, key));
    ASSERT_TRUE(takeEveryAsideName(key + QStringLiteral(".not-a-file")));
    ClientProcess client(clientEnvironment(temp.file(QStringLiteral("requests.log"))));
    ASSERT_TRUE(client.waitForOutput(QStringLiteral("[INIT] first frame elapsedMs=")))
        << client.output().toStdString();
    EXPECT_TRUE(client.waitForOutput(QStringLiteral("[APP] message: ") +
                                     appLocalizations().text(QStringLiteral("secretKeyUnavailable"))))
        << client.output().toStdString();
    client.terminate();
    EXPECT_EQ(client.waitForExit(), 0) << client.output().toStdString();
    EXPECT_EQ(QFileInfo(key).symLinkTarget(), outside);
    EXPECT_EQ(fileBytes(outside), QByteArray("x"));
}

// Where a file of a table's row is: relative to the client's home folder, or to one of the desktop's
// folders when it begins with "$XDG_CONFIG_HOME/" or "$XDG_DATA_HOME/".
QString placeOf(const QString& file) {
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
        const QString prefix = QStringLiteral("$%1/").arg(QLatin1String(variable));
        if (file.startsWith(prefix)) {
            return QDir(QString::fromLocal8Bit(qgetenv(variable))).filePath(file.mid(prefix.size()));
        }
    }
    return clientHome() + u'/' + file;
}

// A value nested this deep ended the client, its first copy recursing once per level.
QByteArray nestedValue() {
    return QByteArray(100000, '[') + QByteArray(100000, ']');
}

// Each file the launch reads, as an attacker or a broken disk leaves it: nested far past the JSON
// bound, a sparse file far past what the client writes there, an empty file (a crash or a sync tool),
// or a link (to a file outside the home) where the client writes in place. The first frame of the
// screen the user starts on shows (the dashboard, or the sign-in where the settings went aside), the
// file is kept aside under the name of its reason (never read whole: the client's peak memory stays
// far below the file's size; a link's file keeps its bytes), the user is told by the file's name (of
// the secret key, that what was saved under it must be entered again), and the client still ends when
// the system asks. Rows for further files name their folder (placeOf) and, for a file that is not the
// client's own, leave `aside` empty: it must then be left exactly as it was.
TEST_F(StartupProcessTest, AFileOfTheHomeNestedDeepHugeOrALinkIsKeptAsideAndTheLaunchGoesOn) {
    if (VARNEL_ASAN) {
        GTEST_SKIP() << "the sanitizer's allocator changes the peak memory this measures";
    }
    enum class Make { nested, sparse, link, empty };
    struct Case {
        const char* file;
        Make make;
        const char* aside; // the suffix of where it is kept; none: left as it is
        const char* told = "homeFileKeptAside";
    };
    const Case cases[] = {
        {"restore.json", Make::nested, ".too-deep"},
        {"restore.json", Make::sparse, ".too-large"},
        {"shared_preferences.json", Make::nested, ".too-deep"},
        {"shared_preferences.json", Make::sparse, ".too-large"},
        {"system_proxy.json", Make::nested, ".too-deep"},
        {"system_proxy.json", Make::sparse, ".too-large"},
        {"Orvane.lock", Make::link, ".not-a-file"},
        {"GEOIP.dat", Make::link, ".not-a-file"},
        {"database.sqlite", Make::link, ".not-a-file"},
        {"database.sqlite-wal", Make::link, ".not-a-file"},
        {"database.sqlite-shm", Make::link, ".not-a-file"},
        // Written whole at every launch: its file elsewhere holds settings the client takes for its own.
        {"shared_preferences.json", Make::link, ".not-a-file"},
        // The key of the secrets: a new one is made, and the secrets saved under the old one are lost.
        {"secret.key", Make::empty, ".damaged", "secretKeyReplaced"},
        {"secret.key", Make::sparse, ".too-large", "secretKeyReplaced"},
        {"secret.key", Make::link, ".not-a-file", "secretKeyReplaced"},
        // The desktop's files the launch reads: our two entries, and the user's list of default
        // applications, which is left exactly as it is.
        {"$XDG_DATA_HOME/applications/varnel-links.desktop", Make::sparse, ".too-large"},
        {"$XDG_CONFIG_HOME/autostart/varnel.desktop", Make::sparse, ".too-large"},
        {"$XDG_CONFIG_HOME/mimeapps.list", Make::sparse, nullptr},
    };
    constexpr qint64 kSparseBytes = 1024LL * 1024 * 1024;
    // One row: a failed check ends the row, and the next one still runs.
    const auto row = [&](const Case& c) {
        TempHome temp;
        const QString home = clientHome();
        seedHome(home);
        seedSignedIn(home);
        const QString path = placeOf(QLatin1String(c.file));
        const QString outside = temp.file(QStringLiteral("elsewhere/precious"));
        // A link leads to what the file held (a file the client would take as its own), else to a byte.
        const QByteArray outsideBytes =
            c.make == Make::link && QFileInfo::exists(path) ? fileBytes(path) : QByteArray("x");
        writeFile(outside, outsideBytes);
        const QString name = QFileInfo(path).fileName();
        switch (c.make) {
        case Make::nested:
            if (name == QLatin1String("shared_preferences.json")) {
                // The seeded settings, with one more value.
                QByteArray settings = fileBytes(path);
                ASSERT_TRUE(settings.endsWith('}'));
                settings.chop(1);
                writeFile(path, settings + ",\"deep\":" + nestedValue() + "}");
            } else if (name == QLatin1String("restore.json")) {
                writeFile(path,
                          R"({"phase":"committing","keepArchive":false,"placed":[],"mark":1,"settings":)" +
                              nestedValue() + "}");
            } else {
                writeFile(path, R"({"port":7890,"previous":{"x":)" + nestedValue() + R"(},"written":{}})");
            }
            break;
        case Make::sparse: {
            QFile::remove(path);
            ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
            QFile sparse(path);
            ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
            ASSERT_TRUE(sparse.resize(kSparseBytes));
            break;
        }
        case Make::link:
            QFile::remove(path);
            ASSERT_TRUE(QFile::link(outside, path));
            break;
        case Make::empty:
            writeFile(path, {});
            break;
        }
        const qint64 size = QFileInfo(path).size();
        const QByteArray bytes = c.make == Make::sparse ? QByteArray() : fileBytes(path);
        const QStringList stamps = fileStamps({path});

        ClientProcess client(clientEnvironment(temp.file(QStringLiteral("requests.log"))));
        // The user signed in before reaches the dashboard; without the settings, kept aside unread,
        // the session went with them, and without the key the session's token cannot be read.
        const bool sessionGone = (name == QLatin1String("shared_preferences.json") && c.make != Make::link) ||
                                 name == QLatin1String("secret.key");
        const QString screen = sessionGone ? QStringLiteral("signInStage") : QStringLiteral("dashboardPage");
        ASSERT_TRUE(client.waitForOutput(QStringLiteral("[INIT] first frame of %1").arg(screen)))
            << client.output().toStdString();
        if (c.aside) {
            // Told once it is kept aside.
            EXPECT_TRUE(client.waitForOutput(QStringLiteral("[APP] message: ") +
                                             appLocalizations().textWithLabel(QLatin1String(c.told), name)))
                << client.output().toStdString();
            const QString aside = path + QLatin1String(c.aside);
            if (c.make == Make::link) {
                EXPECT_EQ(QFileInfo(aside).symLinkTarget(), outside);
            } else {
                EXPECT_EQ(QFileInfo(aside).size(), size);
            }
        }
        // The launch's own steps are done: the core has its geo files, and the settings were saved.
        EXPECT_TRUE(client.waitForOutput(QStringLiteral("[INIT] attach complete")))
            << client.output().toStdString();
        // The desktop's registrations, read and written on a worker, are done too.
        for (const QString& step :
             {QStringLiteral("URL schemes registered"), QStringLiteral("start with the system: off")}) {
            EXPECT_TRUE(client.waitForOutput(step)) << client.output().toStdString();
        }
        if (c.make == Make::sparse) {
            const qint64 peak = peakMemoryOf(client.processId());
            EXPECT_GT(peak, 0);
            EXPECT_LT(peak, size / 4) << "peak " << peak;
        }
        client.terminate();
        EXPECT_EQ(client.waitForExit(), 0) << client.output().toStdString();
        EXPECT_EQ(fileBytes(outside), outsideBytes);
        if (!c.aside) {
            EXPECT_EQ(fileStamps({path}), stamps);
            if (c.make != Make::sparse) {
                EXPECT_EQ(fileBytes(path), bytes);
            }
        }
    };
    for (const Case& c : cases) {
        const char* makes[] = {" nested deep", " as a sparse file", " as a link", " empty"};
        SCOPED_TRACE(std::string(c.file) + makes[int(c.make)]);
        row(c);
    }
}

TEST_F(StartupProcessTest, ASecondInstanceTouchesNothingAndHandsItsLinkOverWhateverItsEnvironment) {
    TempHome temp;
    const QString home = clientHome();
    seedHome(home);
    const QString requestLog = temp.file(QStringLiteral("requests.log"));
    // A killed run's temporary folder: named by a process id that has ended.
    QProcess ended;
    ended.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exit 0")});
    ASSERT_TRUE(ended.waitForStarted(10000));
    const qint64 endedPid = ended.processId();
    ASSERT_TRUE(ended.waitForFinished(10000));
    const QString stale = QDir(clientTempRoot()).filePath(QStringLiteral("varnel-%1-Kil9Ed").arg(endedPid));
    writeFile(stale + QStringLiteral("/import.yaml"), QByteArray(64 * 1024, 'x'));

    ClientProcess first(clientEnvironment(requestLog));
    ASSERT_TRUE(first.waitForOutput(QStringLiteral("[INIT] attach complete")))
        << first.output().toStdString();
    EXPECT_FALSE(QFileInfo::exists(stale));
    ASSERT_TRUE(
        waitUntil([&] { return requestMethods(requestLog).contains(QStringLiteral("startListener")); }));

    // The start-up's own last writes come after the listener opened: the client takes links, and the
    // settings changed while starting are saved a moment later (debounced).
    ASSERT_TRUE(first.waitForOutput(QStringLiteral("initAppLinksListen"))) << first.output().toStdString();
    ASSERT_TRUE(first.waitForOutput(QStringLiteral("preferences saved"))) << first.output().toStdString();

    const QStringList held{
        home + QStringLiteral("/database.sqlite"), home + QStringLiteral("/database.sqlite-wal"),
        home + QStringLiteral("/database.sqlite-shm"), home + QStringLiteral("/shared_preferences.json"),
        home + QStringLiteral("/config.yaml")};
    const QStringList before = fileStamps(held);
    const QByteArray databaseBefore = fileBytes(held.first());
    // The first client goes on asking its core (groups, traffic) while the second runs; a second
    // start-up would add the start-up's own calls.
    const auto startUpCalls = [&requestLog] {
        const QStringList methods = requestMethods(requestLog);
        return std::count_if(methods.begin(), methods.end(), [](const QString& m) {
            return m == QLatin1String("initKestrix") || m == QLatin1String("setupConfig") ||
                   m == QLatin1String("startListener");
        });
    };
    const auto startUpsBefore = startUpCalls();

    // Started from a link in a session that has no runtime folder in its environment.
    const QString link = QStringLiteral("kestrix://install-config?url=https%3A%2F%2Fsub.example%2Fhanded");
    ClientProcess second(clientEnvironment(requestLog, {QStringLiteral("XDG_RUNTIME_DIR")}), {link});
    EXPECT_EQ(second.waitForExit(), 0) << second.output().toStdString();
    EXPECT_FALSE(second.output().contains(QStringLiteral("[INIT] attach start")))
        << second.output().toStdString();
    EXPECT_FALSE(second.output().contains(QStringLiteral("could not be handed")))
        << second.output().toStdString();

    ASSERT_TRUE(first.waitForOutput(QStringLiteral("onAppLink: kestrix://install-config")))
        << first.output().toStdString();
    EXPECT_EQ(fileStamps(held), before);
    EXPECT_EQ(fileBytes(held.first()), databaseBefore);
    EXPECT_EQ(startUpCalls(), startUpsBefore) << requestMethods(requestLog).join(u',').toStdString();

    first.terminate();
    EXPECT_EQ(first.waitForExit(), 0) << first.output().toStdString();
}

// Everything in the client's temporary folder: its private folders, its bootstrap runs' homes, and
// anything else it might leave there.
QStringList clientTempEntries() {
    return QDir(clientTempRoot())
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

QStringList bootstrapHomes() {
    return QDir(clientTempRoot()).entryList({QStringLiteral("auth-bootstrap-*")}, QDir::Dirs | QDir::Hidden);
}

// The link socket the client listens on.
QString linkSocket() {
    return platform::IncomingLinks::serverNameFor(clientHome() + QStringLiteral("/Orvane.lock"));
}

// Ended by the system while it is in the middle of a bootstrap run of the core (its signed-in start
// visits the zone's routes through the bootstrap proxies, each run a core of its own in a folder of the
// temporary folder), the client ends with 0 and leaves nothing of its own in the temporary folder and
// no link socket: through its exit, and by the exit's limit when its UI thread is held meanwhile (as a
// long step there holds it: a file dialog syncing its settings on a slow disk, a huge text). The limit
// then counts from the signal, whatever the UI thread does.
TEST_F(StartupProcessTest, EndedBySystemItLeavesNothingInTheTemporaryFolderWhateverHoldsItsUiThread) {
    const Millis limit = timings().exitWatchdog; // the client's own, unscaled
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "by the limit, the UI thread held" : "through the exit");
        TempHome temp;
        const QString home = clientHome();
        // Not started at launch: only the bootstrap runs ask their cores to listen, and each run waits
        // for that answer long enough to be caught in the middle.
        seedHome(home, false);
        seedSignedIn(home);
        SubscriptionServer server;
        ASSERT_NO_FATAL_FAILURE(seedRemoteProfile(home, server));
        PanelProcess panel;
        const QMap<QString, QString> set{
            {QStringLiteral("VARNEL_DEV_PANEL"), panel.url()},
            {QStringLiteral("STANDIN_REPLY_DELAY_MS"), QStringLiteral("60000")},
            {QStringLiteral("STANDIN_DELAY_METHODS"), QStringLiteral("startListener")},
            {QStringLiteral("VARNEL_TEST_HOLD_UI_ON_SIGUSR1"), QStringLiteral("1")}};
        ClientProcess client(clientEnvironment(temp.file(QStringLiteral("requests.log")), {}, set));
        ASSERT_TRUE(client.waitForOutput(QStringLiteral("initAppLinksListen")))
            << client.output().toStdString();
        const QString socket = linkSocket();
        ASSERT_TRUE(QFileInfo::exists(socket)) << socket.toStdString();
        const qint64 pid = client.processId();
        ASSERT_TRUE(waitUntil(
            [&] { return !tempFoldersOf(clientTempRoot(), pid).isEmpty() && !bootstrapHomes().isEmpty(); },
            60s))
            << clientTempEntries().join(u' ').toStdString() << "\n"
            << client.output().toStdString();
        if (held) {
            ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGUSR1), 0);
            ASSERT_TRUE(client.waitForOutput(QStringLiteral("[TEST] the UI thread is held")))
                << client.output().toStdString();
            // Nothing of the run moves while the thread is held: its home is there when the end comes.
            ASSERT_FALSE(bootstrapHomes().isEmpty());
        }

        QElapsedTimer sinceSignal;
        sinceSignal.start();
        client.terminate();
        EXPECT_EQ(client.waitForExit(limit * 3), 0) << client.output().toStdString();
        if (held) {
            EXPECT_GE(sinceSignal.elapsed(), limit.count());
        }
        EXPECT_FALSE(QFileInfo::exists(socket));
        EXPECT_EQ(clientTempEntries(), QStringList()) << client.output().toStdString();
    }
}

// The client's standard output and error on a pipe of the test's: read until the test has what it
// waits for, then filled and never read again, as by a launcher that stopped reading.
class ClientOnAPipe {
public:
    explicit ClientOnAPipe(const QProcessEnvironment& environment) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            return;
        }
        m_read = ends[0];
        m_write = ends[1];
        // The smallest pipe there is fills with a page.
        ::fcntl(m_write, F_SETPIPE_SZ, 4096);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, m_write, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, m_write, STDERR_FILENO);
        std::vector<QByteArray> variables;
        for (const QString& variable : environment.toStringList()) {
            variables.push_back(variable.toLocal8Bit());
        }
        std::vector<char*> envp;
        for (QByteArray& variable : variables) {
            envp.push_back(variable.data());
        }
        envp.push_back(nullptr);
        QByteArray program = QFile::encodeName(clientPath());
        char* argv[] = {program.data(), nullptr};
        if (::posix_spawn(&m_pid, program.constData(), &actions, nullptr, argv, envp.data()) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ClientOnAPipe() {
        if (m_pid > 0 && !m_ended) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        for (int fd : {m_read, m_write}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    ClientOnAPipe(const ClientOnAPipe&) = delete;
    ClientOnAPipe& operator=(const ClientOnAPipe&) = delete;

    pid_t pid() const { return m_pid; }
    const QByteArray& output() const { return m_output; }

    // Reads what it prints until `text` shows; false when it did not within the bound.
    bool readUntil(const QByteArray& text, std::chrono::milliseconds bound = 60s) {
        return waitUntil(
            [&] {
                pollfd ready{m_read, POLLIN, 0};
                char buffer[65536];
                while (::poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN)) {
                    const ssize_t got = ::read(m_read, buffer, sizeof buffer);
                    if (got <= 0) {
                        break;
                    }
                    m_output.append(buffer, got);
                }
                return m_output.contains(text);
            },
            bound);
    }
    // Fills the pipe until it takes no more: from here every write of the client's to it would wait.
    // Written through a description of its own, so the client's stays as it was (blocking).
    bool fill() {
        const int own = ::open(QByteArray("/proc/self/fd/" + QByteArray::number(m_write)).constData(),
                               O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (own < 0) {
            return false;
        }
        const QByteArray page(4096, '.');
        ssize_t written = 0;
        while ((written = ::write(own, page.constData(), page.size())) > 0) {
        }
        const bool full = written < 0 && errno == EAGAIN;
        ::close(own);
        return full;
    }
    // Its exit code once it has ended within the bound; -1 when it did not end then, or not normally.
    int waitForExit(std::chrono::milliseconds bound) {
        int status = 0;
        waitUntil([&] { return ::waitpid(m_pid, &status, WNOHANG) == m_pid && (m_ended = true); }, bound);
        return m_ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    int m_read = -1;
    int m_write = -1;
    pid_t m_pid = -1;
    bool m_ended = false;
    QByteArray m_output;
};

// A standard error that nobody reads holds no thread of the client's: with the pipe full, the client
// still takes a link handed over (its UI thread answers, while its words about the link have nowhere to
// go), and the system's request to end still ends it within the limit, although the core prints its
// last words as it stops and the exit logs its own.
TEST_F(StartupProcessTest, AStandardErrorNobodyReadsHoldsNoThreadAndTheSystemStillEndsTheClient) {
    TempHome temp;
    const QString home = clientHome();
    seedHome(home);
    const QString requestLog = temp.file(QStringLiteral("requests.log"));
    ClientOnAPipe client(clientEnvironment(requestLog));
    ASSERT_GT(client.pid(), 0);
    ASSERT_TRUE(client.readUntil("initAppLinksListen")) << client.output().toStdString();
    ASSERT_TRUE(client.fill());

    const QString link =
        QStringLiteral("kestrix://install-config?url=https%3A%2F%2Fsub.example%2Fwhile-full");
    ClientProcess second(clientEnvironment(requestLog), {link});
    EXPECT_EQ(second.waitForExit(), 0) << second.output().toStdString();
    EXPECT_FALSE(second.output().contains(QStringLiteral("could not be handed")))
        << second.output().toStdString();

    ASSERT_EQ(::kill(client.pid(), SIGTERM), 0);
    EXPECT_EQ(client.waitForExit(timings().exitWatchdog * 2), 0);
}

} // namespace
