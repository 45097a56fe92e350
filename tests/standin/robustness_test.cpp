// The stand-in core against careless and hostile peers: deeply nested request data, share links
// whose parameters try to replace what the link itself says, user information in a proxied URL, and
// more inbound connections than it can or will hold.

#include "standin_probe.h"

#include "test_support.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>

namespace varnel::test::standin {
namespace {

// CPU time the process has used so far, in milliseconds.
qint64 cpuMillis(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray text = stat.readAll();
    // Fields after the command's closing parenthesis: state is field 3, utime 14, stime 15.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    const qint64 ticks = fields.value(11).toLongLong() + fields.value(12).toLongLong();
    return ticks * 1000 / ::sysconf(_SC_CLK_TCK);
}

// A core listening on a mixed port, routing everything direct; `names` map to loopback.
quint16 startMixedPort(CoreProbe& core) {
    const quint16 port = freePort();
    core.initHome();
    const std::string profile = "mixed-port: " + std::to_string(port) + R"(
hosts:
  b.test: 127.0.0.1
proxies:
  - {name: up, type: http, server: 127.0.0.1, port: 1}
rules:
  - MATCH,DIRECT
)";
    EXPECT_EQ(core.setup(profile), "");
    EXPECT_EQ(core.data("startListener"), true);
    return port;
}

// Idle connections to the mixed port, kept open for the life of the object.
struct IdleClients {
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    IdleClients(quint16 port, int count) {
        for (int i = 0; i < count; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->setProxy(QNetworkProxy::NoProxy);
            socket->connectToHost(QHostAddress::LocalHost, port);
            sockets.push_back(std::move(socket));
        }
        // Those beyond the listen queue stay connecting; the rest are in by then.
        spin(300ms);
    }
};

} // namespace

TEST(StandinRobustness, DeeplyNestedRequestDataIsRefusedWithoutACrash) {
    CoreProbe core;
    ASSERT_TRUE(core.waitConnected());
    // About 100 KB, nested 50,000 deep, as data of a known method.
    const QByteArray deep = "{\"method\":\"getIsInit\",\"data\":" + QByteArray(50000, '[') +
                            QByteArray(50000, ']') + ",\"id\":\"deep\"}\n";
    core.sendRaw(deep);
    core.sendRaw("{\"method\":\"getIsInit\",\"data\":" + QByteArray(50000, '{') + "\n");
    EXPECT_EQ(core.data("getIsInit"), false);
    EXPECT_EQ(core.process().state(), QProcess::Running);
    // A share-link subscription with a nested node description is refused the same way.
    QTemporaryDir dir;
    QFile profile(dir.filePath("p.yaml"));
    ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
    profile.write("vmess://" + (QByteArray(50000, '[') + QByteArray(50000, ']')).toBase64() + "\n");
    profile.close();
    EXPECT_NE(core.data("validateConfig", profile.fileName().toStdString()), "");
    EXPECT_EQ(core.process().state(), QProcess::Running);
    // And a profile nested as deep.
    ASSERT_TRUE(profile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    profile.write("proxies: " + QByteArray(50000, '[') + QByteArray(50000, ']') + "\n");
    profile.close();
    EXPECT_NE(core.data("validateConfig", profile.fileName().toStdString()), "");
    EXPECT_EQ(core.process().state(), QProcess::Running);
}

TEST(StandinRobustness, ShareLinkParametersNeverReplaceTheParsedServerOrName) {
    CoreProbe core;
    core.initHome();
    QTemporaryDir dir;
    QFile profile(dir.filePath("links.txt"));
    ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
    profile.write("trojan://pw@127.0.0.1:443?sni=s.test&server=evil.test&name=spoof&port=1#Real\n"
                  "hy2://pw@127.0.0.1:8443?server=evil.test&name=spoof&type=http#Hy\n"
                  "ss://YWVzLTEyOC1nY206cHc@127.0.0.1:8388?server=evil.test&name=spoof#Ss\n");
    profile.close();
    const Json config = core.data("getConfig", profile.fileName().toStdString());
    const Json proxies = config["proxies"];
    ASSERT_EQ(proxies.size(), 3u) << config.dump();
    const char* names[] = {"Real", "Hy", "Ss"};
    const char* types[] = {"trojan", "hysteria2", "ss"};
    const int ports[] = {443, 8443, 8388};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(proxies[i]["server"], "127.0.0.1") << proxies[i].dump();
        EXPECT_EQ(proxies[i]["name"], names[i]) << proxies[i].dump();
        EXPECT_EQ(proxies[i]["type"], types[i]) << proxies[i].dump();
        EXPECT_EQ(proxies[i]["port"], ports[i]) << proxies[i].dump();
    }
    EXPECT_EQ(proxies[0]["sni"], "s.test"); // other parameters still apply
}

TEST(StandinRobustness, TheHostHeaderOfAnAbsoluteRequestCarriesNoUserInformation) {
    LocalHttpServer origin("origin");
    CoreProbe core;
    const quint16 mixed = startMixedPort(core);
    QTcpSocket socket;
    socket.setProxy(QNetworkProxy::NoProxy);
    socket.connectToHost(QHostAddress::LocalHost, mixed);
    ASSERT_TRUE(socket.waitForConnected(5000));
    // No Host header of its own: the proxy writes one from the URL.
    socket.write("GET http://alice:secret@b.test:" + QByteArray::number(origin.port()) +
                 "/p HTTP/1.1\r\nUser-Agent: t\r\n\r\n");
    ASSERT_TRUE(waitUntil([&] { return origin.requests() == 1; }, 10s));
    EXPECT_EQ(origin.hostHeaders().value(0), QStringLiteral("b.test:%1").arg(origin.port()));
    EXPECT_EQ(origin.requestLines().value(0), QStringLiteral("GET /p HTTP/1.1"));
}

TEST(StandinRobustness, OutOfFilesAcceptingPausesInsteadOfSpinningAndResumes) {
#if VARNEL_ASAN
    GTEST_SKIP() << "a stand-in core built with the address sanitizer ends, without a report, once it has "
                    "run out of its 64 descriptors: the sanitizer's runtime needs descriptors of its own";
#endif
    LocalHttpServer origin("origin");
    CoreProbe core({{"STANDIN_MAX_FILES", "64"}});
    const quint16 mixed = startMixedPort(core);
    const qint64 pid = core.process().processId();
    {
        IdleClients idle(mixed, 120); // more than the core has descriptors for
        spin(500ms);
        const qint64 before = cpuMillis(pid);
        spin(1000ms);
        const qint64 used = cpuMillis(pid) - before;
        EXPECT_LT(used, 300) << "busy while out of descriptors: " << used << " ms of CPU in 1 s";
        EXPECT_EQ(core.process().state(), QProcess::Running);
    }
    // Descriptors free again: new connections are served.
    EXPECT_TRUE(waitUntil(
        [&] { return fetchAbsolute(mixed, "b.test", origin.port(), "/again").status() == 200; }, 10s));
    EXPECT_EQ(core.data("getIsInit"), true);
}

TEST(StandinRobustness, InboundSessionsAreCappedAndTheNextIsServedWhenOneEnds) {
    LocalHttpServer origin("origin");
    CoreProbe core({{"STANDIN_MAX_SESSIONS", "4"}});
    const quint16 mixed = startMixedPort(core);
    auto idle = std::make_unique<IdleClients>(mixed, 4);
    // The core takes waiting connections in the order they came: once the four are in, the fifth
    // comes after them however slowly the core gets to it.
    ASSERT_TRUE(waitUntil(
        [&] {
            return std::all_of(idle->sockets.begin(), idle->sockets.end(), [](const auto& socket) {
                return socket->state() == QAbstractSocket::ConnectedState;
            });
        },
        10s));
    // A fifth waits in the listen queue, unanswered, while four sessions are held.
    QTcpSocket fifth;
    fifth.setProxy(QNetworkProxy::NoProxy);
    fifth.connectToHost(QHostAddress::LocalHost, mixed);
    ASSERT_TRUE(fifth.waitForConnected(5000));
    fifth.write("GET http://b.test:" + QByteArray::number(origin.port()) + "/fifth HTTP/1.1\r\n\r\n");
    spin(500ms);
    EXPECT_EQ(origin.requests(), 0);
    idle.reset();
    EXPECT_TRUE(waitUntil([&] { return origin.requests() == 1; }, 10s));
}

TEST(StandinRobustness, OversizedAndAliasExpandingConfigurationsAreRefused) {
    CoreProbe core;
    ASSERT_TRUE(core.waitConnected());
    QTemporaryDir dir;
    QFile profile(dir.filePath("p.yaml"));
    // Over 64 MB, made sparse: the size alone refuses it.
    ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
    profile.write("proxies: []\n");
    ASSERT_TRUE(profile.resize(65LL * 1024 * 1024));
    profile.close();
    const Json large = core.data("validateConfig", profile.fileName().toStdString());
    EXPECT_NE(large.get<std::string>().find("larger than 64 MB"), std::string::npos) << large.dump();
    // Nine levels of ten aliases: a billion values once expanded.
    QByteArray bomb = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
    for (int level = 1; level <= 9; ++level) {
        bomb += "a" + QByteArray::number(level) + ": &a" + QByteArray::number(level) + " [";
        for (int i = 0; i < 10; ++i) {
            bomb += (i ? ", *a" : "*a") + QByteArray::number(level - 1);
        }
        bomb += "]\n";
    }
    ASSERT_TRUE(profile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    profile.write(bomb);
    profile.close();
    // Expanding up to the core's limit takes a while on a busy machine.
    const Json expanded = core.data("validateConfig", profile.fileName().toStdString(), 60s);
    EXPECT_NE(expanded.get<std::string>().find("too many values"), std::string::npos) << expanded.dump();
    EXPECT_EQ(core.process().state(), QProcess::Running);
}

TEST(StandinRobustness, AWantedListenerFollowsAPortChangeAfterAFailedListen) {
    CoreProbe core;
    ASSERT_TRUE(core.waitConnected());
    QTcpServer blocker;
    ASSERT_TRUE(blocker.listen(QHostAddress::LocalHost, 0));
    core.initHome();
    ASSERT_EQ(
        core.setup("mixed-port: " + std::to_string(blocker.serverPort()) + "\nrules:\n  - MATCH,DIRECT\n"),
        "");
    // The port is taken: the listener does not open, and the core says so.
    EXPECT_EQ(core.data("startListener"), false);
    const quint16 next = freePort();
    auto accepts = [](quint16 port) {
        QTcpSocket probe;
        probe.setProxy(QNetworkProxy::NoProxy);
        probe.connectToHost(QHostAddress::LocalHost, port);
        return probe.waitForConnected(3000);
    };
    ASSERT_EQ(core.data("updateConfig", Json{{"mixed-port", next}}.dump()), "");
    EXPECT_TRUE(accepts(next));
    // Once the listener is no longer wanted, a port change opens nothing.
    EXPECT_EQ(core.data("stopListener"), true);
    const quint16 unused = freePort();
    ASSERT_EQ(core.data("updateConfig", Json{{"mixed-port", unused}}.dump()), "");
    EXPECT_FALSE(accepts(unused));
}

} // namespace varnel::test::standin
