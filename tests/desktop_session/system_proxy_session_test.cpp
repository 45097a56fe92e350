// The desktop's proxy setting on the real thing: the client as a process on a virtual display, its
// stand-in core beside it, the desktop's settings in dconf behind a private session bus (in_session.sh
// sets that up). The client is driven through its own system-wide hotkeys (xdotool), the core is
// killed, the client is ended by the system; after every step the setting is read back with gsettings
// until it holds what the step must leave.

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <signal.h>

#include <memory>

#include "free_port.h"
#include "session_client.h"
#include "standin.h"

using namespace varnel;
using namespace varnel::test;
using namespace std::chrono_literals;

namespace {

// One gsettings call; its standard output trimmed, or a null string when it failed.
QString gsettings(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("gsettings"), arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        ADD_FAILURE() << "gsettings " << arguments.join(u' ').toStdString() << ": "
                      << process.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// A value too long for one command-line argument (Linux takes none past 128 KiB), which `gsettings set`
// cannot take: written through GSettings itself, as a script or an administrator's profile does, the
// value's text on standard input.
void setThroughGio(const QString& schema, const char* key, const QString& value) {
    QProcess process;
    process.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys\n"
                        "from gi.repository import Gio, GLib\n"
                        "settings = Gio.Settings.new(sys.argv[1])\n"
                        "settings.set_value(sys.argv[2], GLib.Variant.parse(None, sys.stdin.read()))\n"
                        "Gio.Settings.sync()\n"),
         schema, QLatin1String(key)});
    process.write(value.toUtf8());
    process.closeWriteChannel();
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        ADD_FAILURE() << "setting " << key
                      << " through GSettings: " << process.readAllStandardError().toStdString();
    }
}

// Every value of the desktop's proxy setting that the client may change, as gsettings prints it.
struct ProxySetting {
    QString mode, httpHost, httpPort, httpsHost, httpsPort, socksHost, socksPort, ignoreHosts;
    bool operator==(const ProxySetting&) const = default;

    static ProxySetting read() {
        const QString base = QStringLiteral("org.gnome.system.proxy");
        auto get = [&](const QString& schema, const char* key) {
            return gsettings({QStringLiteral("get"), schema, QLatin1String(key)});
        };
        return {get(base, "mode"),
                get(base + QStringLiteral(".http"), "host"),
                get(base + QStringLiteral(".http"), "port"),
                get(base + QStringLiteral(".https"), "host"),
                get(base + QStringLiteral(".https"), "port"),
                get(base + QStringLiteral(".socks"), "host"),
                get(base + QStringLiteral(".socks"), "port"),
                get(base, "ignore-hosts")};
    }
    void write() const {
        const QString base = QStringLiteral("org.gnome.system.proxy");
        auto set = [&](const QString& schema, const char* key, const QString& value) {
            if (value.toUtf8().size() >= 128 * 1024) {
                setThroughGio(schema, key, value);
                return;
            }
            gsettings({QStringLiteral("set"), schema, QLatin1String(key), value});
        };
        set(base + QStringLiteral(".http"), "host", httpHost);
        set(base + QStringLiteral(".http"), "port", httpPort);
        set(base + QStringLiteral(".https"), "host", httpsHost);
        set(base + QStringLiteral(".https"), "port", httpsPort);
        set(base + QStringLiteral(".socks"), "host", socksHost);
        set(base + QStringLiteral(".socks"), "port", socksPort);
        set(base, "ignore-hosts", ignoreHosts);
        set(base, "mode", mode);
    }
    std::string text() const {
        return QStringList{mode, httpHost, httpPort, httpsHost, httpsPort, socksHost, socksPort, ignoreHosts}
            .join(QStringLiteral(" | "))
            .toStdString();
    }
};

// What the user had before the client ever ran: a manual proxy of their own.
const ProxySetting kUsersOwn{QStringLiteral("'manual'"), QStringLiteral("'proxy.example'"),
                             QStringLiteral("3128"),     QStringLiteral("'secure.example'"),
                             QStringLiteral("3129"),     QStringLiteral("'socks.example'"),
                             QStringLiteral("1080"),     QStringLiteral("['localhost', '*.corp']")};

// The setting while the client's proxy runs with the switch on.
ProxySetting pointingAt(quint16 port) {
    const QString host = QStringLiteral("'127.0.0.1'");
    const QString p = QString::number(port);
    return {
        QStringLiteral("'manual'"), host, p, host, p, host, p, QStringLiteral("['localhost', '*.internal']")};
}

// Reads the setting until it holds `expected`; fails the step with what it held last.
::testing::AssertionResult settlesOn(const ProxySetting& expected) {
    ProxySetting last;
    const bool held = waitUntil(
        [&] {
            last = ProxySetting::read();
            return last == expected;
        },
        kSettle);
    if (held) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "the desktop holds " << last.text() << "\n  instead of " << expected.text();
}

// The running processes whose parent is `parent` and whose name is `name`.
std::vector<int> childrenNamed(qint64 parent, const QString& name) {
    std::vector<int> out;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const int pid = entry.toInt(&isPid);
        if (!isPid) {
            continue;
        }
        const QString stat = QString::fromUtf8(fileBytes(QStringLiteral("/proc/%1/stat").arg(pid)));
        // "pid (comm) state ppid ...": the name may hold spaces and parentheses, the last ")" ends it.
        const qsizetype open = stat.indexOf(u'(');
        const qsizetype close = stat.lastIndexOf(u')');
        if (open < 0 || close < open) {
            continue;
        }
        const QStringList rest = stat.mid(close + 2).split(u' ');
        if (rest.size() > 1 && rest.at(1).toLongLong() == parent &&
            stat.mid(open + 1, close - open - 1) == name) {
            out.push_back(pid);
        }
    }
    return out;
}

// The user's own setting of the issue that first showed these faults: a manual proxy with HTTP and
// SOCKS hosts of its own.
const ProxySetting kManualWithSocks{QStringLiteral("'manual'"), QStringLiteral("'10.1.2.3'"),
                                    QStringLiteral("3128"),     QStringLiteral("'10.1.2.3'"),
                                    QStringLiteral("3128"),     QStringLiteral("'10.1.2.4'"),
                                    QStringLiteral("1080"),     QStringLiteral("['localhost', '*.corp']")};

// A user's own manual proxy with a host and port for each kind.
const ProxySetting kEachOwn{QStringLiteral("'manual'"), QStringLiteral("'10.1.2.3'"),
                            QStringLiteral("3128"),     QStringLiteral("'10.1.2.5'"),
                            QStringLiteral("3129"),     QStringLiteral("'10.1.2.4'"),
                            QStringLiteral("1080"),     QStringLiteral("['localhost', '10.0.0.0/8']")};

// kEachOwn with a bypass list of `count` hosts of the user's.
ProxySetting eachOwnBypassing(int count) {
    QStringList hosts;
    for (int i = 0; i < count; ++i) {
        hosts << QStringLiteral("'host-%1.branch-office.corp.example'").arg(i);
    }
    ProxySetting setting = kEachOwn;
    setting.ignoreHosts = u'[' + hosts.join(QStringLiteral(", ")) + u']';
    return setting;
}

// A gsettings first on PATH (in `folder`) that runs the real one, after sleeping 6 s, past the
// client's limit of 5 s per call, whenever the shell condition `slowWhen` holds ($1 is the verb, $2
// the schema, $3 the key). The client's environment with it.
QProcessEnvironment withSlowGsettings(const QString& folder, const QString& slowWhen) {
    const QString real = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    EXPECT_FALSE(real.isEmpty());
    QDir().mkpath(folder);
    writeFile(folder + QStringLiteral("/gsettings"), QStringLiteral("#!/bin/sh\n"
                                                                    "if %1; then sleep 6; fi\n"
                                                                    "exec '%2' \"$@\"\n")
                                                         .arg(slowWhen, real)
                                                         .toUtf8());
    EXPECT_TRUE(QFile::setPermissions(folder + QStringLiteral("/gsettings"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("PATH"), folder + u':' + qEnvironmentVariable("PATH"));
    return extra;
}

// The dconf-service of this session (its configuration folder is this session's own): several
// sessions may run side by side.
int sessionsDconfService() {
    const QByteArray ours = "XDG_CONFIG_HOME=" + qgetenv("XDG_CONFIG_HOME");
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const int pid = entry.toInt(&isPid);
        if (!isPid || fileBytes(QStringLiteral("/proc/%1/comm").arg(pid)).trimmed() != "dconf-service") {
            continue;
        }
        if (fileBytes(QStringLiteral("/proc/%1/environ").arg(pid)).split('\0').contains(ours)) {
            return pid;
        }
    }
    return 0;
}

// The first press of the start hotkey: once the client said its hotkeys take presses (they are
// grabbed a moment after the start-up), one press, then the start it sets off. Pressed again, a press
// that was only slow to be handled would switch the proxy back off.
void pressFirstStart(ClientProcess& client) {
    ASSERT_TRUE(client.waitForOutput(QStringLiteral("hotkeys: 2 of 2 registered"), kSettle))
        << client.output().toStdString();
    const QString startOrStop = QStringLiteral("updateStatus start isStart=");
    const qsizetype before = client.count(startOrStop);
    pressHotKey("ctrl+alt+s");
    ASSERT_TRUE(client.waitForCount(startOrStop, before + 1, kSettle)) << client.output().toStdString();
}

class DesktopProxySessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(requireProxySession());
        kUsersOwn.write();
        ASSERT_TRUE(settlesOn(kUsersOwn));
        // Written by dconf into this session's own folder, not anywhere else.
        ASSERT_TRUE(QFile::exists(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/dconf/user")));
    }
    QString home() const { return m_data.filePath(QStringLiteral("Varnel")); }
    // The desktop holding the user's own setting, the home seeded for the mixed port `port`, and the
    // client (with `extra` in its environment) once attached; a step that fails fails the test.
    ClientProcess& launch(const ProxySetting& usersOwn, quint16 port, const QProcessEnvironment& extra = {}) {
        seedHome(home(), port);
        usersOwn.write();
        EXPECT_TRUE(settlesOn(usersOwn));
        // Made in place: a client process is neither copied nor moved.
        m_client.reset(new ClientProcess(startClient(m_data.path(), extra)));
        EXPECT_TRUE(m_client->waitForOutput(QStringLiteral("[INIT] attach complete")))
            << m_client->output().toStdString();
        return *m_client;
    }
    // The stop hotkey, then the end of the client: the desktop holds the user's own after each.
    void stopThenExit(ClientProcess& client, const ProxySetting& usersOwn) {
        pressHotKey("ctrl+alt+s");
        EXPECT_TRUE(settlesOn(usersOwn)) << "stop";
        client.terminate();
        EXPECT_EQ(client.waitForExit(), 0);
        EXPECT_TRUE(settlesOn(usersOwn)) << "client ended";
    }
    // The session's settings service stopped (SIGSTOP) until resumeService() or the test's end, then
    // the first start, until its writes ran out of time.
    void startWithTheServiceStalled(ClientProcess& client) {
        m_stalledService = sessionsDconfService();
        ASSERT_GT(m_stalledService, 0);
        ASSERT_EQ(::kill(m_stalledService, SIGSTOP), 0);
        ASSERT_NO_FATAL_FAILURE(pressFirstStart(client));
        ASSERT_TRUE(client.waitForOutput(QStringLiteral("could not be changed; putting back"), kSettle))
            << client.output().toStdString();
    }
    void resumeService() {
        if (m_stalledService > 0) {
            ::kill(m_stalledService, SIGCONT);
        }
        m_stalledService = 0;
    }
    void TearDown() override { resumeService(); }
    QTemporaryDir m_data;
    std::unique_ptr<ClientProcess> m_client;
    int m_stalledService = 0;
};

TEST_F(DesktopProxySessionTest, TheSettingFollowsEveryStartStopSwitchCoreDeathAndExit) {
    const quint16 port = freePort();
    const QString home = m_data.filePath(QStringLiteral("Varnel"));
    seedHome(home, port);
    ClientProcess client = startClient(m_data.path());
    ASSERT_TRUE(client.waitForOutput(QStringLiteral("[INIT] attach complete")))
        << client.output().toStdString();
    EXPECT_TRUE(settlesOn(kUsersOwn)) << "nothing changes before a start";

    const QString startOrStop = QStringLiteral("updateStatus start isStart=");
    ASSERT_NO_FATAL_FAILURE(pressFirstStart(client));
    ASSERT_TRUE(settlesOn(pointingAt(port))) << "start";
    pressHotKey("ctrl+alt+s");
    ASSERT_TRUE(settlesOn(kUsersOwn)) << "stop";

    // The switch off and on again while the proxy runs.
    pressHotKey("ctrl+alt+s");
    ASSERT_TRUE(settlesOn(pointingAt(port))) << "start again";
    pressHotKey("ctrl+alt+p");
    ASSERT_TRUE(settlesOn(kUsersOwn)) << "switch off while running";
    pressHotKey("ctrl+alt+p");
    ASSERT_TRUE(settlesOn(pointingAt(port))) << "switch on while running";

    // 20 rounds of stop and start within about a second; the client's last word decides what the
    // desktop must hold once every press is handled.
    const qsizetype before = client.count(startOrStop);
    for (int round = 0; round < 20; ++round) {
        pressHotKey("ctrl+alt+s");
        pressHotKey("ctrl+alt+s");
    }
    ASSERT_TRUE(client.waitForCount(startOrStop, before + 40, kSettle)) << client.output().toStdString();
    const QString last =
        client.output().mid(client.output().lastIndexOf(startOrStop) + startOrStop.size(), 4);
    if (last == QStringLiteral("true")) {
        ASSERT_TRUE(settlesOn(pointingAt(port))) << "quick rounds ending running";
    } else {
        ASSERT_TRUE(settlesOn(kUsersOwn)) << "quick rounds ending stopped";
        pressHotKey("ctrl+alt+s");
        ASSERT_TRUE(settlesOn(pointingAt(port))) << "start after the quick rounds";
    }

    // The core dies under the running proxy.
    const std::vector<int> cores = childrenNamed(client.processId(), QStringLiteral("OrvaneCore"));
    ASSERT_EQ(cores.size(), 1u);
    ::kill(cores.front(), SIGKILL);
    ASSERT_TRUE(settlesOn(kUsersOwn)) << "core killed";

    // Ended by the system while running, right as it starts (the desktop may not point at it yet).
    const qsizetype started = client.count(QStringLiteral("updateStatus complete isStart=true"));
    pressHotKey("ctrl+alt+s");
    ASSERT_TRUE(
        client.waitForCount(QStringLiteral("updateStatus complete isStart=true"), started + 1, kSettle));
    client.terminate();
    EXPECT_EQ(client.waitForExit(), 0);
    EXPECT_TRUE(settlesOn(kUsersOwn)) << "client ended";
}

// A value the user changes while the client runs is theirs: the stop puts back only what still holds
// what the client wrote. One round per value, in one run of the client.
TEST_F(DesktopProxySessionTest, AValueTheUserChangedWhileRunningStaysTheirs) {
    struct Change {
        QString ProxySetting::*value;
        QString to;
    };
    const Change changes[] = {
        {&ProxySetting::mode, QStringLiteral("'none'")},
        {&ProxySetting::httpHost, QStringLiteral("'10.9.9.7'")},
        {&ProxySetting::httpPort, QStringLiteral("8080")},
        {&ProxySetting::httpsHost, QStringLiteral("'10.9.9.7'")},
        {&ProxySetting::httpsPort, QStringLiteral("8443")},
        {&ProxySetting::socksHost, QStringLiteral("'10.9.9.8'")},
        {&ProxySetting::socksPort, QStringLiteral("1081")},
        {&ProxySetting::ignoreHosts, QStringLiteral("['intranet.example']")},
    };
    const quint16 port = freePort();
    ClientProcess& client = launch(kManualWithSocks, port);
    bool first = true;
    ProxySetting expected;
    for (const Change& change : changes) {
        if (first) {
            ASSERT_NO_FATAL_FAILURE(pressFirstStart(client));
            first = false;
        } else {
            pressHotKey("ctrl+alt+s");
        }
        ASSERT_TRUE(settlesOn(pointingAt(port))) << "start";
        ProxySetting changed = pointingAt(port);
        changed.*change.value = change.to;
        changed.write();
        ASSERT_TRUE(settlesOn(changed));
        pressHotKey("ctrl+alt+s");
        expected = kManualWithSocks;
        expected.*change.value = change.to;
        ASSERT_TRUE(settlesOn(expected)) << "stop after the user changed a value";
        if (&change != &changes[std::size(changes) - 1]) {
            kManualWithSocks.write();
            ASSERT_TRUE(settlesOn(kManualWithSocks));
        }
    }
    client.terminate();
    EXPECT_EQ(client.waitForExit(), 0);
    EXPECT_TRUE(settlesOn(expected)) << "client ended";
}

// A desktop too busy to write one value within the client's limit per call: the start fails partway.
// What landed goes back at once, and the user is told; the stop and the exit leave the user's own.
TEST_F(DesktopProxySessionTest, AStartThatFailsPartwayGivesTheUsersSettingBack) {
    // Past the client's limit of 5 s per call, for the bypass list only.
    const QProcessEnvironment extra =
        withSlowGsettings(m_data.filePath(QStringLiteral("slow-tools")),
                          QStringLiteral("[ \"$1\" = set ] && [ \"$3\" = ignore-hosts ]"));
    const quint16 port = freePort();
    const QString home = this->home();
    ClientProcess& client = launch(kManualWithSocks, port, extra);

    ASSERT_NO_FATAL_FAILURE(pressFirstStart(client));
    ASSERT_TRUE(
        client.waitForOutput(QStringLiteral("gsettings set org.gnome.system.proxy ignore-hosts"), kSettle))
        << client.output().toStdString();
    EXPECT_TRUE(settlesOn(kManualWithSocks)) << "a start that failed partway";
    const QString stopped = QStringLiteral("updateStatus complete isStart=false");
    const qsizetype stops = client.count(stopped);
    pressHotKey("ctrl+alt+s");
    ASSERT_TRUE(client.waitForCount(stopped, stops + 1, kSettle)) << client.output().toStdString();
    // The failed start's record stays until the stop has read that nothing of it is in force.
    EXPECT_TRUE(
        waitUntil([&] { return !QFile::exists(home + QStringLiteral("/system_proxy.json")); }, kSettle))
        << "nothing is owed back after the stop";
    EXPECT_TRUE(settlesOn(kManualWithSocks)) << "stop";
    client.terminate();
    EXPECT_EQ(client.waitForExit(), 0);
    EXPECT_TRUE(settlesOn(kManualWithSocks)) << "client ended";
}

// The settings service stalls from the moment the proxy starts until the client has given up on its
// writes and put back what it found of them (nothing yet). The writes then land: the failed start's
// record must still be there for the stop, which gives the user's setting back, and for the exit.
TEST_F(DesktopProxySessionTest, WritesThatLandAfterAStalledStartAreGivenBack) {
    const quint16 port = freePort();
    const QString record = home() + QStringLiteral("/system_proxy.json");
    ClientProcess& client = launch(kEachOwn, port);
    // The writes run out of time; what the client does next is read off its record: it keeps it (or,
    // as it once did, drops it because nothing it wrote was in force yet).
    ASSERT_NO_FATAL_FAILURE(startWithTheServiceStalled(client));
    ASSERT_TRUE(waitUntil(
        [&] {
            return client.count(QStringLiteral("the record of the failed start is kept")) > 0 ||
                   !QFile::exists(record);
        },
        kSettle))
        << client.output().toStdString();
    resumeService();
    ASSERT_TRUE(settlesOn(pointingAt(port))) << "the writes given up on land";
    stopThenExit(client, kEachOwn);
}

// One value of the user's setting reads too slowly at the start: without the whole setting on record
// nothing is written, and the stop and the exit leave the user's setting as it is.
TEST_F(DesktopProxySessionTest, AStartThatCannotReadTheSettingLeavesItAlone) {
    const QString tools = m_data.filePath(QStringLiteral("slow-tools"));
    const QString calls = tools + QStringLiteral("/sets");
    const QProcessEnvironment extra = withSlowGsettings(
        tools, QStringLiteral("{ [ \"$1\" = set ] && echo \"$2 $3\" >> '%1'; false; } || "
                              "{ [ \"$1\" = get ] && [ \"$2\" = org.gnome.system.proxy.socks ] && "
                              "[ \"$3\" = host ]; }")
                   .arg(calls));
    const quint16 port = freePort();
    ClientProcess& client = launch(kEachOwn, port, extra);

    ASSERT_NO_FATAL_FAILURE(pressFirstStart(client));
    // The start is over once it says it left the setting alone, or once it switched the mode.
    ASSERT_TRUE(waitUntil(
        [&] {
            return client.count(QStringLiteral("could not be read; it is left as it is")) > 0 ||
                   fileBytes(calls).contains("org.gnome.system.proxy mode");
        },
        kSettle))
        << client.output().toStdString();
    EXPECT_FALSE(fileBytes(calls).contains("org.gnome.system.proxy")) << "nothing written at the start";
    EXPECT_TRUE(settlesOn(kEachOwn)) << "start";
    const QString stopped = QStringLiteral("updateStatus complete isStart=false");
    const qsizetype stops = client.count(stopped);
    pressHotKey("ctrl+alt+s");
    ASSERT_TRUE(client.waitForCount(stopped, stops + 1, kSettle)) << client.output().toStdString();
    client.terminate();
    EXPECT_EQ(client.waitForExit(), 0);
    EXPECT_TRUE(settlesOn(kEachOwn)) << "stop and exit";
    EXPECT_FALSE(fileBytes(calls).contains("org.gnome.system.proxy"))
        << "nothing written at the stop or exit";
}

// A bypass list of 2,200 hosts of the user's (a record of about 70 KB) comes back at the stop.
TEST_F(DesktopProxySessionTest, ALongListOfTheUsersComesBackAtTheStop) {
    const ProxySetting usersOwn = eachOwnBypassing(2200);
    const quint16 port = freePort();
    ClientProcess& client = launch(usersOwn, port);
    ASSERT_NO_FATAL_FAILURE(pressFirstStart(client));
    ASSERT_TRUE(settlesOn(pointingAt(port))) << "start";
    EXPECT_GT(QFileInfo(home() + QStringLiteral("/system_proxy.json")).size(), 64 * 1024);
    stopThenExit(client, usersOwn);
}

// At the stop the HTTP host will not take (its gsettings outlives the limit): every other value is the
// user's right after the stop, the HTTP host stays on the client, and the exit gives that back too.
TEST_F(DesktopProxySessionTest, OneValueThatWillNotTakeAtTheStopLeavesTheOthersTheUsers) {
    const QString tools = m_data.filePath(QStringLiteral("slow-tools"));
    const QString slow = tools + QStringLiteral("/slow");
    const QProcessEnvironment extra = withSlowGsettings(
        tools,
        QStringLiteral("[ -e '%1' ] && [ \"$1\" = set ] && [ \"$2\" = org.gnome.system.proxy.http ] && "
                       "[ \"$3\" = host ]")
            .arg(slow));
    const quint16 port = freePort();
    ClientProcess& client = launch(kEachOwn, port, extra);
    ASSERT_NO_FATAL_FAILURE(pressFirstStart(client));
    ASSERT_TRUE(settlesOn(pointingAt(port))) << "start";

    writeFile(slow, "");
    pressHotKey("ctrl+alt+s");
    ProxySetting expected = kEachOwn;
    expected.httpHost = QStringLiteral("'127.0.0.1'");
    EXPECT_TRUE(settlesOn(expected)) << "stop";
    EXPECT_TRUE(client.waitForOutput(QStringLiteral("its record is kept for the exit"), kSettle))
        << client.output().toStdString();
    QFile::remove(slow);
    client.terminate();
    EXPECT_EQ(client.waitForExit(), 0);
    EXPECT_TRUE(settlesOn(kEachOwn)) << "client ended";
}

// A crafted record whose values nest 60,000 lists deep: the client reads it at the start without
// running out of stack, and the proxy setting then works as ever.
TEST_F(DesktopProxySessionTest, ARecordNestedDeepDoesNotEndTheClient) {
    const quint16 port = freePort();
    const QString home = m_data.filePath(QStringLiteral("Varnel"));
    seedHome(home, port);
    const QByteArray deep = "\"" + QByteArray(60000, '[') + "\"";
    QByteArray values;
    for (const char* key : {"org.gnome.system.proxy mode", "org.gnome.system.proxy ignore-hosts",
                            "org.gnome.system.proxy.http host", "org.gnome.system.proxy.http port"}) {
        values += (values.isEmpty() ? "" : ",") + QByteArray("\"") + key + "\":" + deep;
    }
    writeFile(home + QStringLiteral("/system_proxy.json"), "{\"port\":" + QByteArray::number(port) +
                                                               ",\"previous\":{" + values +
                                                               "},\"written\":{" + values + "}}");
    kEachOwn.write();
    ASSERT_TRUE(settlesOn(kEachOwn));
    ClientProcess client = startClient(m_data.path());
    ASSERT_TRUE(client.waitForOutput(QStringLiteral("putting back the setting an earlier run took over")))
        << client.output().toStdString();
    // The hotkeys are in place before the start-up is over, and a press before then is dropped
    // ("updateStatus aborted").
    ASSERT_TRUE(client.waitForOutput(QStringLiteral("[INIT] attach complete")))
        << client.output().toStdString();
    ASSERT_NO_FATAL_FAILURE(pressFirstStart(client));
    ASSERT_TRUE(settlesOn(pointingAt(port))) << "start";
    stopThenExit(client, kEachOwn);
}

// A bypass list of 5,000 hosts of the user's (about 195 KB), longer than one command-line argument
// takes, so that gsettings could never write it back: the start leaves the desktop alone and says so,
// and after the stop and the exit the setting is exactly the user's.
TEST_F(DesktopProxySessionTest, AListTooLongForOneArgumentIsLeftAsItIs) {
    const ProxySetting usersOwn = eachOwnBypassing(5000);
    ASSERT_GT(usersOwn.ignoreHosts.toUtf8().size(), 128 * 1024);
    const quint16 port = freePort();
    ClientProcess& client = launch(usersOwn, port);
    ASSERT_NO_FATAL_FAILURE(pressFirstStart(client));
    EXPECT_TRUE(client.waitForOutput(QStringLiteral("too long to be put back"), kSettle))
        << "the start says why";
    EXPECT_TRUE(settlesOn(usersOwn)) << "start";
    EXPECT_FALSE(QFile::exists(home() + QStringLiteral("/system_proxy.json")));
    stopThenExit(client, usersOwn);
}

// The session's settings service stalls from just before the start until after the stop: the start's
// writes are given up on, and the stop reads the user's values while those writes still wait in the
// service. The stop keeps the record (it cannot tell that nothing will land); the writes land once the
// service goes on, and the exit gives the user's setting back.
TEST_F(DesktopProxySessionTest, AServiceStalledThroughTheStartAndTheStopIsGivenBackAtTheExit) {
    const quint16 port = freePort();
    const QString record = home() + QStringLiteral("/system_proxy.json");
    ClientProcess& client = launch(kEachOwn, port);
    ASSERT_NO_FATAL_FAILURE(startWithTheServiceStalled(client));
    ASSERT_TRUE(client.waitForOutput(QStringLiteral("the record of the failed start is kept"), kSettle))
        << client.output().toStdString();
    const QString stopped = QStringLiteral("updateStatus complete isStart=false");
    const qsizetype stops = client.count(stopped);
    pressHotKey("ctrl+alt+s");
    ASSERT_TRUE(client.waitForCount(stopped, stops + 1, kSettle)) << client.output().toStdString();
    // The stop's give-back is over once it has said that the service took none of its writes (or, as
    // it once did, dropped the record on a read).
    ASSERT_TRUE(waitUntil(
        [&] {
            return client.count(QStringLiteral("has not taken a write since writes were given up on")) > 0 ||
                   !QFile::exists(record);
        },
        kSettle))
        << client.output().toStdString();
    EXPECT_TRUE(QFile::exists(record)) << "a read alone dropped the record";
    EXPECT_TRUE(settlesOn(kEachOwn)) << "nothing has landed while the service stalls";
    resumeService();
    // The stop's own write of a value as it was lands after them, so not every value points at the client.
    ASSERT_TRUE(
        waitUntil([] { return ProxySetting::read().socksHost == QStringLiteral("'127.0.0.1'"); }, kSettle))
        << "the writes given up on land";
    client.terminate();
    EXPECT_EQ(client.waitForExit(), 0);
    EXPECT_TRUE(settlesOn(kEachOwn)) << "client ended";
}

} // namespace
