// The desktop's proxy setting on the real thing: the client as a process on a virtual display, its
// stand-in core beside it, the desktop's settings in dconf behind a private session bus (in_session.sh
// sets that up). The client is driven through its own system-wide hotkeys (xdotool), the core is
// killed, the client is ended by the system; after every step the setting is read back with gsettings
// until it holds what the step must leave.

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <signal.h>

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
        ASSERT_TRUE(QFile::exists(clientPath()) && standinCoreBuilt())
            << "the client and its core are built with the test";
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) << "run through in_session.sh";
        ASSERT_EQ(qEnvironmentVariable("GSETTINGS_BACKEND"), QStringLiteral("dconf"));
        kUsersOwn.write();
        ASSERT_TRUE(settlesOn(kUsersOwn));
        // Written by dconf into this session's own folder, not anywhere else.
        ASSERT_TRUE(QFile::exists(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/dconf/user")));
    }
    QTemporaryDir m_data;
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
    const QString home = m_data.filePath(QStringLiteral("Varnel"));
    seedHome(home, port);
    kManualWithSocks.write();
    ASSERT_TRUE(settlesOn(kManualWithSocks));
    ClientProcess client = startClient(m_data.path());
    ASSERT_TRUE(client.waitForOutput(QStringLiteral("[INIT] attach complete")))
        << client.output().toStdString();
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
    const QString real = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    ASSERT_FALSE(real.isEmpty());
    const QString tools = m_data.filePath(QStringLiteral("slow-tools"));
    ASSERT_TRUE(QDir().mkpath(tools));
    // Past the client's limit of 5 s per call, for the bypass list only.
    writeFile(tools + QStringLiteral("/gsettings"),
              QStringLiteral("#!/bin/sh\n"
                             "if [ \"$1\" = set ] && [ \"$3\" = ignore-hosts ]; then sleep 6; fi\n"
                             "exec '%1' \"$@\"\n")
                  .arg(real)
                  .toUtf8());
    ASSERT_TRUE(QFile::setPermissions(tools + QStringLiteral("/gsettings"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const quint16 port = freePort();
    const QString home = m_data.filePath(QStringLiteral("Varnel"));
    seedHome(home, port);
    kManualWithSocks.write();
    ASSERT_TRUE(settlesOn(kManualWithSocks));
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("PATH"), tools + u':' + qEnvironmentVariable("PATH"));
    ClientProcess client = startClient(m_data.path(), extra);
    ASSERT_TRUE(client.waitForOutput(QStringLiteral("[INIT] attach complete")))
        << client.output().toStdString();

    ASSERT_NO_FATAL_FAILURE(pressFirstStart(client));
    ASSERT_TRUE(
        client.waitForOutput(QStringLiteral("gsettings set org.gnome.system.proxy ignore-hosts"), kSettle))
        << client.output().toStdString();
    EXPECT_TRUE(settlesOn(kManualWithSocks)) << "a start that failed partway";
    EXPECT_TRUE(
        waitUntil([&] { return !QFile::exists(home + QStringLiteral("/system_proxy.json")); }, kSettle))
        << "nothing is owed back";
    const QString stopped = QStringLiteral("updateStatus complete isStart=false");
    const qsizetype stops = client.count(stopped);
    pressHotKey("ctrl+alt+s");
    ASSERT_TRUE(client.waitForCount(stopped, stops + 1, kSettle)) << client.output().toStdString();
    EXPECT_TRUE(settlesOn(kManualWithSocks)) << "stop";
    client.terminate();
    EXPECT_EQ(client.waitForExit(), 0);
    EXPECT_TRUE(settlesOn(kManualWithSocks)) << "client ended";
}

} // namespace
