// Real traffic through the stand-in core's mixed port on loopback: HTTP, CONNECT and SOCKS5 inbound,
// rule routing to direct, reject and upstream proxies, group choices and modes, connection records
// and traffic counters, delay tests, and the short-lived bootstrap run.

#include "standin_probe.h"

#include "test_support.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <gtest/gtest.h>

namespace varnel::test::standin {
namespace {

// Accepts connections and echoes what it gets, never closing by itself: a connection that stays open.
class EchoServer {
public:
    // Port 0 lets the system pick a free port, which port() then reads back, so servers in
    // parallel runs don't collide.
    EchoServer() {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            // One newConnection signal can stand for several queued connections, so the queue is
            // drained until it yields null.
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                // Passing the socket as context ties the handler to its lifetime. Since the bytes
                // go back unchanged, a connection's upload and download end up equal, which the
                // traffic test relies on.
                QObject::connect(s, &QTcpSocket::readyRead, s, [s] { s->write(s->readAll()); });
                // The socket is still emitting its own signal here, so it is deleted later from
                // the event loop and not on the spot. Sockets still open at the end are children
                // of the server and go with it.
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }

private:
    QTcpServer m_server;
};

// Accepts connections and never answers: a delay test against it runs into its time limit.
class SilentServer {
public:
    // The pending connection is never taken up or answered, yet the TCP connect still succeeds. A
    // test against this port therefore fails by running out of time and not by being refused.
    SilentServer() { EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0)); }
    quint16 port() const { return m_server.serverPort(); }

private:
    QTcpServer m_server;
};

// Each test gets its own origin, two upstreams and a running core, so the request and forward
// counters start at zero and can be compared with exact numbers.
class StandinTraffic : public ::testing::Test {
protected:
    // The order matters: the routes need the origin's port, and profile() needs the mixed port and
    // both upstreams' ports. The listener starts only after the configuration is accepted. A
    // failed ASSERT here keeps the test body from running.
    void SetUp() override {
        origin = std::make_unique<LocalHttpServer>("origin");
        const QMap<QString, quint16> routes = {{"a.test", origin->port()},
                                               {"b.test", origin->port()},
                                               {"x.sfx.test", origin->port()},
                                               {"panel.test", origin->port()}};
        upA = std::make_unique<UpstreamProxy>(routes);
        upB = std::make_unique<UpstreamProxy>(routes);
        mixedPort = freePort();
        core = std::make_unique<CoreProbe>();
        core->initHome();
        ASSERT_EQ(core->setup(profile()), "");
        ASSERT_EQ(core->data("startListener"), true);
    }

    // Reads live ports from upA, upB and silent, so it can only be called once the upstreams
    // exist. The groups list their members in opposite order: Proxy starts at up-a and Auto at
    // up-b, so the two forward counters show which group a request took. Rules are tried from the
    // top, with MATCH,DIRECT catching what is left.
    std::string profile(const std::string& mode = "rule") const {
        // The raw string is closed and reopened wherever a port is spliced in. Its first character
        // is the newline that ends the mode line: with port 5000 and mode rule the text begins
        // "mixed-port: 5000", "mode: rule", "log-level: info", each on its own line. YAML depends
        // on this layout, so the raw lines must keep their indentation.
        return "mixed-port: " + std::to_string(mixedPort) + "\n" + "mode: " + mode + R"(
log-level: info
allow-lan: false
hosts:
  a.test: 127.0.0.1
  b.test: 127.0.0.1
  x.sfx.test: 127.0.0.1
  blocked.test: 127.0.0.1
  echo.test: 127.0.0.1
  ss.test: 127.0.0.1
  far.test: 192.0.2.10
proxies:
  - {name: up-a, type: http, server: 127.0.0.1, port: )" +
               std::to_string(upA->port()) + R"(}
  - {name: up-b, type: socks5, server: localhost, port: )" +
               std::to_string(upB->port()) + R"(}
  - {name: dead, type: http, server: 127.0.0.1, port: )" +
               std::to_string(deadPort()) + R"(}
  - {name: silent, type: http, server: 127.0.0.1, port: )" +
               std::to_string(silent.port()) + R"(}
  - {name: ss-node, type: ss, server: 127.0.0.1, port: 8388, cipher: aes-128-gcm, password: pw}
proxy-groups:
  - {name: Proxy, type: select, proxies: [up-a, up-b, DIRECT]}
  - {name: Auto, type: url-test, proxies: [up-b, up-a]}
rules:
  - DOMAIN,a.test,Proxy
  - DOMAIN-SUFFIX,sfx.test,Auto
  - DOMAIN-KEYWORD,blocked,REJECT
  - DOMAIN,ss.test,ss-node
  - IP-CIDR,127.0.0.2/32,REJECT,no-resolve
  - MATCH,DIRECT
)";
    }

    // The core replies with a string that itself holds JSON, hence the second parse, which is told
    // not to throw on bad text. A reply that is not a string gives a null value, whose size is 0.
    Json connections() {
        const Json text = core->data("getConnections");
        return text.is_string() ? Json::parse(text.get<std::string>(), nullptr, false)["connections"]
                                : Json();
    }

    // The method picks the running total or the per-second sample; onlyProxy narrows either to
    // traffic that went through an upstream.
    Json traffic(const char* method, bool onlyProxy) {
        const Json text = core->data(method, onlyProxy);
        return text.is_string() ? Json::parse(text.get<std::string>(), nullptr, false) : Json();
    }

    // Both the argument and the reply are JSON packed into a string. The call waits up to 15 s,
    // well above the default test limit of 5 s, so the core's own time limit is reached first. The
    // fallback -999 differs from the -1 the core reports for a failed test, so a reply without a
    // value can't pass as a failure.
    int delay(const std::string& proxy, const std::string& url, int timeoutMs = 5000) {
        const Json text =
            core->data("asyncTestDelay",
                       Json{{"proxy-name", proxy}, {"timeout", timeoutMs}, {"test-url", url}}.dump(), 15s);
        const Json d = text.is_string() ? Json::parse(text.get<std::string>(), nullptr, false) : Json();
        EXPECT_EQ(d.value("name", ""), proxy);
        EXPECT_EQ(d.value("url", ""), url);
        return d.value("value", -999);
    }

    // A plain member, so it already listens when SetUp writes its port into the profile.
    SilentServer silent;
    std::unique_ptr<LocalHttpServer> origin;
    std::unique_ptr<UpstreamProxy> upA, upB;
    quint16 mixedPort = 0;
    // Declared last and so destroyed first: the core's probe goes while the servers it talks to
    // still exist.
    std::unique_ptr<CoreProbe> core;
};

TEST_F(StandinTraffic, MixedPortServesHttpConnectAndSocks5) {
    const quint16 port = origin->port();
    const Fetched plain = fetchAbsolute(mixedPort, "b.test", port, "/plain?q=1");
    EXPECT_EQ(plain.status(), 200) << plain.error.toStdString() << plain.response.toStdString();
    EXPECT_EQ(plain.body(), "origin /plain?q=1");
    // The origin gets an origin-form request with its own Host header.
    EXPECT_EQ(origin->requestLines().value(0), "GET /plain?q=1 HTTP/1.1");
    EXPECT_EQ(origin->hostHeaders().value(0), QStringLiteral("b.test:%1").arg(port));

    const Fetched tunnel = fetchTunnel(QNetworkProxy::HttpProxy, mixedPort, "b.test", port, "/connect");
    EXPECT_EQ(tunnel.body(), "origin /connect") << tunnel.error.toStdString();
    const Fetched socks = fetchTunnel(QNetworkProxy::Socks5Proxy, mixedPort, "b.test", port, "/socks");
    EXPECT_EQ(socks.body(), "origin /socks") << socks.error.toStdString();

    // An ordinary HTTP client with the mixed port as its explicit proxy.
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", mixedPort));
    QNetworkReply* reply =
        manager.get(QNetworkRequest(QUrl(QStringLiteral("http://b.test:%1/nam").arg(port))));
    // isFinished() also turns true on failure, so the error is checked before the body.
    ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }, 15s));
    EXPECT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
    EXPECT_EQ(reply->readAll(), "origin /nam");
    // The caller owns the reply that get() returns.
    reply->deleteLater();

    // One request for each way in: the plain proxy request, the CONNECT tunnel, the SOCKS5 tunnel
    // and the network manager.
    EXPECT_EQ(origin->requests(), 4);
    EXPECT_EQ(upA->forwarded() + upB->forwarded(), 0) << "MATCH,DIRECT goes straight to the origin";
}

TEST_F(StandinTraffic, RulesChooseUpstreamDirectOrReject) {
    const quint16 port = origin->port();
    // DOMAIN -> group Proxy -> its first member up-a (an HTTP upstream).
    EXPECT_EQ(fetchAbsolute(mixedPort, "a.test", port, "/a").body(), "origin /a");
    EXPECT_EQ(upA->forwarded(), 1);
    EXPECT_EQ(upA->targets().value(0), QStringLiteral("a.test:%1").arg(port));
    // DOMAIN-SUFFIX -> url-test group -> its first member up-b (a SOCKS5 upstream).
    EXPECT_EQ(fetchTunnel(QNetworkProxy::Socks5Proxy, mixedPort, "x.sfx.test", port, "/s").body(),
              "origin /s");
    EXPECT_EQ(upB->forwarded(), 1);
    // MATCH -> DIRECT.
    EXPECT_EQ(fetchAbsolute(mixedPort, "b.test", port, "/b").body(), "origin /b");
    // The counters are cumulative: one forward each from the two steps above. A sum still at 2
    // shows that this request used neither upstream.
    EXPECT_EQ(upA->forwarded() + upB->forwarded(), 2);

    // REJECT by keyword and by address range: refused in the inbound's own terms, origin untouched.
    const int before = origin->requests();
    // The status tells the two kinds of failure apart: 403 when a rule rejects the request, 502
    // further down when the chosen outbound can't carry it.
    EXPECT_EQ(fetchAbsolute(mixedPort, "blocked.test", port, "/r").status(), 403);
    const Fetched socksRejected =
        fetchTunnel(QNetworkProxy::Socks5Proxy, mixedPort, "blocked.test", port, "/r");
    EXPECT_TRUE(socksRejected.response.isEmpty());
    EXPECT_FALSE(socksRejected.error.isEmpty());
    // The target is already an address, so the IP-CIDR rule matches without a lookup and its
    // no-resolve flag makes no difference.
    EXPECT_EQ(fetchAbsolute(mixedPort, "127.0.0.2", port, "/r").status(), 403);
    EXPECT_EQ(origin->requests(), before);

    // A destination outside loopback is never dialled; neither is a proxy type that cannot carry traffic.
    EXPECT_EQ(fetchAbsolute(mixedPort, "far.test", 80, "/").status(), 502);
    EXPECT_EQ(fetchAbsolute(mixedPort, "unknown.test", port, "/").status(), 502);
    // The log stream is started before the fetch because lines are only sent while it runs.
    ASSERT_EQ(core->data("startLog"), true);
    EXPECT_EQ(fetchAbsolute(mixedPort, "ss.test", port, "/").status(), 502);
    // Log events arrive on their own time and other lines may come first, so the whole list is
    // searched again on each poll.
    EXPECT_TRUE(waitUntil(
        [&] {
            for (const Json& log : core->eventsOf("log")) {
                if (log.value("Payload", "").find("cannot carry traffic") != std::string::npos) {
                    return true;
                }
            }
            return false;
        },
        5s));
}

TEST_F(StandinTraffic, AddressRulesResolveThroughHostsAndHonourTheirFlags) {
    const quint16 port = origin->port();
    const std::string rules = R"(
hosts:
  five.test: 127.0.0.5
  six.test: 127.0.0.6
  b.test: 127.0.0.1
proxies:
  - {name: up-a, type: http, server: 127.0.0.1, port: )" +
                              std::to_string(upA->port()) + R"(}
rules:
  - IP-CIDR,127.0.0.5/32,REJECT
  - IP-CIDR,127.0.0.6/32,REJECT,no-resolve
  - IP-CIDR,127.0.0.1/32,up-a,src
  - MATCH,DIRECT
)";
    // Replaces the configuration from SetUp while the listener runs. The mixed port is kept the
    // same so that the fetches below still reach it.
    ASSERT_EQ(core->setup("mixed-port: " + std::to_string(mixedPort) + "\n" + rules), "");
    // Without no-resolve a name is looked up (here in the hosts table) and its address matched.
    EXPECT_EQ(fetchAbsolute(mixedPort, "five.test", port, "/").status(), 403);
    // With no-resolve a name never matches an address rule; with src the client's address is matched,
    // so everything from this loopback client goes through up-a.
    EXPECT_EQ(fetchAbsolute(mixedPort, "six.test", port, "/").status(), 200);
    // Comparing the whole list also shows that the rejected five.test never got to the upstream.
    EXPECT_EQ(upA->targets(), QStringList{QStringLiteral("six.test:%1").arg(port)});
    EXPECT_EQ(fetchAbsolute(mixedPort, "b.test", port, "/src").body(), "origin /src");
    EXPECT_EQ(upA->forwarded(), 2);
}

TEST_F(StandinTraffic, GroupChoiceAndModeChangeTheNextPath) {
    const quint16 port = origin->port();
    // With no choice made yet, group Proxy uses its first member, up-a. This is the baseline for
    // the counters below.
    fetchAbsolute(mixedPort, "a.test", port, "/1");
    EXPECT_EQ(upA->forwarded(), 1);

    ASSERT_EQ(core->data("changeProxy", Json{{"group-name", "Proxy"}, {"proxy-name", "up-b"}}.dump()), "");
    EXPECT_EQ(fetchAbsolute(mixedPort, "a.test", port, "/2").body(), "origin /2");
    EXPECT_EQ(upA->forwarded(), 1);
    EXPECT_EQ(upB->forwarded(), 1);

    ASSERT_EQ(core->data("changeProxy", Json{{"group-name", "Proxy"}, {"proxy-name", "DIRECT"}}.dump()), "");
    EXPECT_EQ(fetchAbsolute(mixedPort, "a.test", port, "/3").body(), "origin /3");
    // Still one forward each from /1 and /2, so /3 went straight to the origin.
    EXPECT_EQ(upA->forwarded() + upB->forwarded(), 2);

    // Global mode: everything follows the GLOBAL group's choice, whatever the rules say.
    ASSERT_EQ(core->data("changeProxy", Json{{"group-name", "GLOBAL"}, {"proxy-name", "up-a"}}.dump()), "");
    ASSERT_EQ(core->data("updateConfig", Json{{"mode", "global"}}.dump()), "");
    EXPECT_EQ(fetchAbsolute(mixedPort, "b.test", port, "/4").body(), "origin /4");
    EXPECT_EQ(upA->forwarded(), 2);
    EXPECT_EQ(fetchAbsolute(mixedPort, "blocked.test", port, "/5").status(), 200)
        << "the REJECT rule does not apply";
    EXPECT_EQ(upA->forwarded(), 3);
    // Direct mode: nothing goes through an upstream and nothing is rejected by rules.
    ASSERT_EQ(core->data("updateConfig", Json{{"mode", "direct"}}.dump()), "");
    EXPECT_EQ(fetchAbsolute(mixedPort, "a.test", port, "/6").body(), "origin /6");
    EXPECT_EQ(fetchAbsolute(mixedPort, "blocked.test", port, "/7").status(), 200);
    // Unchanged since global mode: /6 would have gone to group Proxy and /7 would have been
    // rejected if the rules still applied.
    EXPECT_EQ(upA->forwarded(), 3);
    EXPECT_EQ(upB->forwarded(), 1);
}

TEST_F(StandinTraffic, ConnectionRecordsAndTrafficFollowTheBytes) {
    EchoServer echo;
    QTcpSocket client;
    // The host name is handed to the SOCKS5 proxy unresolved, which is why the record below can
    // show echo.test as well as the address from the hosts table.
    client.setProxy(QNetworkProxy(QNetworkProxy::Socks5Proxy, "127.0.0.1", mixedPort));
    QByteArray received;
    QObject::connect(&client, &QTcpSocket::readyRead, [&] { received += client.readAll(); });
    client.connectToHost("echo.test", echo.port());
    ASSERT_TRUE(waitUntil([&] { return client.state() == QAbstractSocket::ConnectedState; }, 10s));
    const QByteArray payload(5000, 'p');
    client.write(payload);
    // Once the whole echo is back, 5000 bytes have passed each way, so the record can be compared
    // with exact numbers. Those numbers also show that the SOCKS5 handshake is not counted.
    ASSERT_TRUE(waitUntil([&] { return received.size() == payload.size(); }, 10s));

    Json list = connections();
    ASSERT_EQ(list.size(), 1u) << list.dump();
    // Kept as a copy, since the id is needed after the connection has left the list.
    const Json record = list[0];
    EXPECT_EQ(record["metadata"]["host"], "echo.test");
    EXPECT_EQ(record["metadata"]["destinationPort"], std::to_string(echo.port()));
    EXPECT_EQ(record["metadata"]["destinationIP"], "127.0.0.1");
    EXPECT_EQ(record["metadata"]["network"], "tcp");
    EXPECT_EQ(record["metadata"]["sourceIP"], "127.0.0.1");
    EXPECT_TRUE(record["metadata"]["sourcePort"].is_string());
    EXPECT_EQ(record["chains"], Json::array({"DIRECT"}));
    EXPECT_EQ(record["rule"], "MATCH");
    EXPECT_EQ(record["upload"], 5000);
    EXPECT_EQ(record["download"], 5000);
    EXPECT_TRUE(
        QDateTime::fromString(QString::fromStdString(record["start"].get<std::string>()), Qt::ISODateWithMs)
            .isValid());

    // The totals equal this one record because nothing else has passed through this core yet.
    Json total = traffic("getTotalTraffic", false);
    EXPECT_EQ(total["up"], 5000);
    EXPECT_EQ(total["down"], 5000);
    EXPECT_EQ(traffic("getTotalTraffic", true)["down"], 0) << "direct traffic is not proxy traffic";
    // The per-second sample shows the transfer within the next tick.
    EXPECT_TRUE(waitUntil([&] { return traffic("getTraffic", false).value("down", 0) > 0; }, 10s));

    // Closing the record closes the connection and reports it as finished.
    ASSERT_EQ(core->data("closeConnection", record["id"]), true);
    EXPECT_TRUE(waitUntil([&] { return client.state() == QAbstractSocket::UnconnectedState; }, 5s));
    ASSERT_TRUE(core->waitEvent("request"));
    // The event carries the record in its final state, so the byte counts outlive the connection.
    const Json finished = core->eventsOf("request").back();
    EXPECT_EQ(finished["id"], record["id"]);
    EXPECT_EQ(finished["download"], 5000);
    EXPECT_TRUE(connections().empty());

    // Traffic through an upstream counts as proxy traffic.
    const Fetched viaProxy = fetchAbsolute(mixedPort, "a.test", origin->port(), "/big/20000");
    ASSERT_EQ(viaProxy.status(), 200);
    // Only a lower bound is checked, as the response is more than its 20000-byte body. The earlier
    // 5000 direct bytes are not part of this total.
    EXPECT_TRUE(waitUntil([&] { return traffic("getTotalTraffic", true).value("down", 0) >= 20000; }, 5s));
    EXPECT_TRUE(waitUntil([&] { return core->eventsOf("request").size() == 2; }, 5s));
    // The chain starts at the outbound that carried the traffic and ends at the group the rule
    // named.
    EXPECT_EQ(core->eventsOf("request").back()["chains"], Json::array({"up-a", "Proxy"}));
    EXPECT_EQ(core->eventsOf("request").back()["rule"], "DOMAIN");
    EXPECT_EQ(core->eventsOf("request").back()["rulePayload"], "a.test");

    ASSERT_EQ(core->data("resetTraffic"), true);
    total = traffic("getTotalTraffic", false);
    EXPECT_EQ(total["up"], 0);
    EXPECT_EQ(total["down"], 0);
}

TEST_F(StandinTraffic, ManyConcurrentConnections) {
    EchoServer echo;
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    // Sized up front because the handlers write to it by index while later clients are still being
    // added.
    std::vector<QByteArray> received(40);
    for (int i = 0; i < 40; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        // Even clients use an HTTP proxy and odd ones SOCKS5. Each sends a different length, so
        // client 7 goes through SOCKS5 and expects exactly 1007 bytes back; an echo delivered to
        // the wrong client would show up as a wrong size.
        socket->setProxy(QNetworkProxy(i % 2 ? QNetworkProxy::Socks5Proxy : QNetworkProxy::HttpProxy,
                                       "127.0.0.1", mixedPort));
        // The plain pointer stays valid for the handlers after the unique_ptr is moved into the
        // vector, since the socket itself doesn't move.
        QTcpSocket* raw = socket.get();
        QObject::connect(raw, &QTcpSocket::connected, [raw, i] { raw->write(QByteArray(1000 + i, 'c')); });
        QObject::connect(raw, &QTcpSocket::readyRead, [raw, &received, i] { received[i] += raw->readAll(); });
        raw->connectToHost("echo.test", echo.port());
        clients.push_back(std::move(socket));
    }
    ASSERT_TRUE(waitUntil(
        [&] {
            for (int i = 0; i < 40; ++i) {
                if (received[i].size() != 1000 + i) {
                    return false;
                }
            }
            return true;
        },
        20s));
    // The echo server never hangs up, so all 40 connections are still open when they are counted.
    EXPECT_EQ(connections().size(), 40u);
    ASSERT_EQ(core->data("closeConnections"), true);
    EXPECT_TRUE(waitUntil([&] { return connections().empty(); }, 5s));
}

TEST_F(StandinTraffic, StopListenerClosesThePortAndItsConnections) {
    EchoServer echo;
    QTcpSocket client;
    client.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", mixedPort));
    client.connectToHost("echo.test", echo.port());
    ASSERT_TRUE(waitUntil([&] { return client.state() == QAbstractSocket::ConnectedState; }, 10s));
    ASSERT_EQ(core->data("stopListener"), true);
    EXPECT_TRUE(waitUntil([&] { return client.state() == QAbstractSocket::UnconnectedState; }, 5s));
    const Fetched refused = fetchAbsolute(mixedPort, "b.test", origin->port(), "/");
    EXPECT_FALSE(refused.error.isEmpty());
    // Starting again needs no new setup: the core still has its configuration and takes the same
    // port.
    ASSERT_EQ(core->data("startListener"), true);
    EXPECT_EQ(fetchAbsolute(mixedPort, "b.test", origin->port(), "/again").body(), "origin /again");
}

TEST_F(StandinTraffic, AllowLanWidensTheListener) {
    // 127.0.0.2 is another loopback address: it reaches a listener on every address, not one on 127.0.0.1.
    const auto reaches = [&](const char* address) {
        // A fresh socket for each try, with any application proxy switched off so that the address
        // itself is tested. The wait blocks this thread, which is fine because the core accepts in
        // its own process.
        QTcpSocket probe;
        probe.setProxy(QNetworkProxy::NoProxy);
        probe.connectToHost(QHostAddress(QString::fromLatin1(address)), mixedPort);
        return probe.waitForConnected(3000);
    };
    EXPECT_TRUE(reaches("127.0.0.1"));
    EXPECT_FALSE(reaches("127.0.0.2"));
    // The change applies to the running listener without another startListener, and the update
    // below narrows it again in the same way.
    ASSERT_EQ(core->data("updateConfig", Json{{"allow-lan", true}}.dump()), "");
    EXPECT_TRUE(reaches("127.0.0.2"));
    ASSERT_EQ(core->data("updateConfig", Json{{"allow-lan", false}}.dump()), "");
    EXPECT_FALSE(reaches("127.0.0.2"));
}

TEST_F(StandinTraffic, DelayTestsMeasureThroughTheChosenOutbound) {
    const std::string url = "http://a.test:" + std::to_string(origin->port()) + "/generate_204";
    EXPECT_GT(delay("up-a", url), 0);
    EXPECT_EQ(upA->forwarded(), 1) << "the test request went through the upstream";
    EXPECT_GT(delay("Auto", url), 0);
    EXPECT_EQ(upB->forwarded(), 1) << "a group is tested through its current member";
    // Different causes, one result: a port that can't be reached, a type that can't carry traffic,
    // the built-in REJECT and an unknown name all report -1.
    EXPECT_EQ(delay("dead", url), -1);
    EXPECT_EQ(delay("ss-node", url), -1);
    EXPECT_EQ(delay("REJECT", url), -1);
    EXPECT_EQ(delay("no-such-proxy", url), -1);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(delay("silent", url, 800), -1);
    // Shows that the failure came from the time limit and not from an early error; 100 ms of slack
    // is left for timer differences.
    EXPECT_GE(clock.elapsed(), 700);
    // Every result is also pushed as a delay event and shows in the proxies' history.
    ASSERT_TRUE(waitUntil([&] { return core->eventsOf("delay").size() == 7; }, 5s));
    EXPECT_EQ(core->eventsOf("delay").front()["name"], "up-a");
    EXPECT_GT(core->eventsOf("delay").front()["value"].get<int>(), 0);
    EXPECT_EQ(core->data("getProxies")["proxies"]["dead"]["history"][0]["delay"], -1);
}

TEST_F(StandinTraffic, LogEventsFollowTheConfiguredLevel) {
    ASSERT_EQ(core->data("startLog"), true);
    fetchAbsolute(mixedPort, "b.test", origin->port(), "/logged");
    ASSERT_TRUE(core->waitEvent("log"));
    const Json first = core->eventsOf("log").front();
    EXPECT_EQ(first["LogLevel"], "info");
    EXPECT_NE(first["Payload"].get<std::string>().find("b.test"), std::string::npos);

    ASSERT_EQ(core->data("updateConfig", Json{{"log-level", "error"}}.dump()), "");
    // Counted after the level has changed, so lines from the first fetch are already in and any
    // growth would come from /quiet.
    const std::size_t count = core->eventsOf("log").size();
    fetchAbsolute(mixedPort, "b.test", origin->port(), "/quiet");
    // There is no event to wait for when nothing should come, so the test gives a stray line time
    // to arrive.
    spin(300ms);
    EXPECT_EQ(core->eventsOf("log").size(), count);
    // Back to info before the stream is stopped, so the silence after /stopped is due to stopLog
    // alone and not to the level.
    ASSERT_EQ(core->data("updateConfig", Json{{"log-level", "info"}}.dump()), "");
    ASSERT_EQ(core->data("stopLog"), true);
    fetchAbsolute(mixedPort, "b.test", origin->port(), "/stopped");
    spin(300ms);
    EXPECT_EQ(core->eventsOf("log").size(), count);
}

TEST_F(StandinTraffic, BootstrapRunBesideTheMainCore) {
    // A second core with its own home and port, a configuration with one bootstrap proxy that carries
    // only the panel's host, as the service-account layer starts it.
    CoreProbe bootstrap;
    QTemporaryDir home;
    const quint16 port = freePort();
    ASSERT_EQ(
        bootstrap.data("initKestrix", Json{{"home-dir", home.path().toStdString()}, {"version", 1}}.dump()),
        true);
    // The setupConfig call below carries no configuration text; the core reads this file from the
    // home directory given to it above, so the file must be in place first.
    QFile config(home.filePath("config.yaml"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(QStringLiteral("mixed-port: %1\n"
                                "allow-lan: false\n"
                                "mode: \"rule\"\n"
                                "log-level: \"silent\"\n"
                                "ipv6: false\n"
                                "proxies:\n"
                                "  - name: \"bootstrap-http\"\n"
                                "    type: \"http\"\n"
                                "    server: \"127.0.0.1\"\n"
                                "    port: %2\n"
                                "proxy-groups:\n"
                                "  - name: \"BOOTSTRAP\"\n"
                                "    type: \"select\"\n"
                                "    proxies:\n"
                                "      - \"bootstrap-http\"\n"
                                "rules:\n"
                                "  - \"DOMAIN,panel.test,BOOTSTRAP\"\n"
                                "  - \"MATCH,REJECT\"\n")
                     .arg(port)
                     .arg(upA->port())
                     .toUtf8());
    // Closing flushes the text to disk before the other process reads it.
    config.close();
    ASSERT_EQ(bootstrap.data("setupConfig",
                             Json{{"selected-map", Json::object()}, {"test-url", "http://x.test/"}}.dump()),
              "");
    ASSERT_EQ(bootstrap.data("startListener"), true);

    EXPECT_EQ(fetchAbsolute(port, "panel.test", origin->port(), "/api/v1/ping").body(),
              "origin /api/v1/ping");
    // The upstream is shared with the main core, but b.test goes direct there, so this single
    // forward belongs to the bootstrap run.
    EXPECT_EQ(upA->forwarded(), 1);
    // Here b.test falls to MATCH,REJECT, while the main core sends the same host direct. The two
    // answers show that each core follows its own rules.
    EXPECT_EQ(fetchAbsolute(port, "b.test", origin->port(), "/").status(), 403);
    // The main core is untouched by the second one.
    EXPECT_EQ(fetchAbsolute(mixedPort, "b.test", origin->port(), "/main").body(), "origin /main");

    EXPECT_EQ(bootstrap.data("stopListener"), true);
    EXPECT_EQ(bootstrap.data("shutdown", false), true);
    // The exit code is only meaningful once the process has ended.
    ASSERT_TRUE(bootstrap.waitExit());
    EXPECT_EQ(bootstrap.process().exitCode(), 0);
    EXPECT_EQ(core->process().state(), QProcess::Running);
    EXPECT_EQ(fetchAbsolute(mixedPort, "b.test", origin->port(), "/still").body(), "origin /still");
}

} // namespace
} // namespace varnel::test::standin
