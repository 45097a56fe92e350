// The desktop's proxy setting on the real thing: the client as a process on a virtual display, its
// stand-in core beside it, the desktop's settings in dconf behind a private session bus (in_session.sh
// sets that up). The client is driven through its own system-wide hotkeys (xdotool), the core is
// killed, the client is ended by the system; after every step the setting is read back with gsettings
// until it holds what the step must leave.

#include <QDir>
#include <QProcess>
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

    // The hotkeys are grabbed a moment after the start-up: the first start is pressed until the
    // client takes it.
    const QString startOrStop = QStringLiteral("updateStatus start isStart=");
    bool taken = false;
    for (int attempt = 0; attempt < 20 && !taken; ++attempt) {
        pressHotKey("ctrl+alt+s");
        taken = client.waitForCount(startOrStop, 1, 3s);
    }
    ASSERT_TRUE(taken) << client.output().toStdString();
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

} // namespace
