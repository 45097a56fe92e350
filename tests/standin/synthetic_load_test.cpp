// The stand-in core's load switches: made-up live connections reported after the real ones, closed
// like real ones and replaced over time, and a burst of log lines only while the log stream runs.

#include "standin_probe.h"

#include "test_support.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <set>

namespace varnel::test::standin {
namespace {

Json connectionsOf(CoreProbe& core) {
    const Json text = core.data("getConnections");
    EXPECT_TRUE(text.is_string());
    const Json report =
        Json::parse(text.is_string() ? text.get<std::string>() : std::string(), nullptr, false);
    EXPECT_TRUE(report.is_object()) << "the report is one JSON object";
    EXPECT_TRUE(report.contains("memory"));
    return report.is_object() ? report["connections"] : Json();
}

std::set<std::string> idsOf(const Json& list) {
    std::set<std::string> ids;
    for (const Json& c : list) {
        ids.insert(c["id"].get<std::string>());
    }
    return ids;
}

TEST(StandinSyntheticLoad, MadeUpConnectionsFollowTheRealOnesCloseAndComeBack) {
    QTcpServer echo;
    ASSERT_TRUE(echo.listen(QHostAddress::LocalHost, 0));
    CoreProbe core({{"STANDIN_SYNTHETIC_CONNECTIONS", "200"}, {"STANDIN_SYNTHETIC_CHURN", "100"}});
    const quint16 mixed = freePort();
    core.initHome();
    ASSERT_EQ(core.setup("mixed-port: " + std::to_string(mixed) +
                         "\nhosts:\n  echo.test: 127.0.0.1\n"
                         "rules:\n  - MATCH,DIRECT\n"),
              "");
    ASSERT_EQ(core.data("startListener"), true);

    // One real connection: a tunnel that stays open.
    QTcpSocket client;
    client.setProxy(QNetworkProxy::NoProxy);
    client.connectToHost(QHostAddress::LocalHost, mixed);
    ASSERT_TRUE(client.waitForConnected(5000));
    client.write("CONNECT echo.test:" + QByteArray::number(echo.serverPort()) + " HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(waitUntil([&] { return connectionsOf(core).size() == 201; }, 10s));

    const Json list = connectionsOf(core);
    EXPECT_EQ(list[0]["metadata"]["host"], "echo.test") << "the real record comes first";
    for (const Json& c : list) {
        for (const char* key :
             {"id", "metadata", "upload", "download", "start", "chains", "rule", "rulePayload"}) {
            ASSERT_TRUE(c.contains(key)) << key << " missing in " << c.dump();
        }
    }
    // A tenth of the made-up connections end on their own each second, at random: on a busy machine
    // the one picked may end between the list and the close, which then rightly answers false. The
    // close is tried again on another one; five misses in a row would take a very slow second.
    std::string synthetic;
    bool closed = false;
    for (int attempt = 0; attempt < 5 && !closed; ++attempt) {
        const Json now = connectionsOf(core);
        ASSERT_GE(now.size(), 2u);
        synthetic = now[now.size() - 1]["id"].get<std::string>();
        closed = core.data("closeConnection", synthetic) == Json(true);
    }
    EXPECT_TRUE(closed);
    EXPECT_FALSE(idsOf(connectionsOf(core)).count(synthetic));
    // Announced as having ended, like a real connection.
    EXPECT_TRUE(waitUntil(
        [&] {
            for (const Json& r : core.eventsOf("request")) {
                if (r.value("id", "") == synthetic) {
                    return true;
                }
            }
            return false;
        },
        5s));

    // A tenth is replaced each second: new ids appear at the end, the count stays.
    const std::set<std::string> before = idsOf(connectionsOf(core));
    Json later;
    EXPECT_TRUE(waitUntil(
        [&] {
            later = connectionsOf(core);
            return !later.empty() && !before.count(later.back()["id"].get<std::string>());
        },
        20s));
    EXPECT_EQ(later.size(), 201u);

    // Closing all ends the real connection too; the made-up ones come back, the real one does not.
    EXPECT_EQ(core.data("closeConnections"), true);
    EXPECT_TRUE(waitUntil([&] { return client.state() == QAbstractSocket::UnconnectedState; }, 5s));
    EXPECT_TRUE(waitUntil([&] { return connectionsOf(core).size() >= 20; }, 5s));
    for (const Json& c : connectionsOf(core)) {
        EXPECT_NE(c["metadata"]["host"], "echo.test");
    }
}

TEST(StandinSyntheticLoad, LogBurstRunsOnlyWhileTheLogStreamIsOn) {
    CoreProbe core({{"STANDIN_LOG_BURST", "400"}});
    core.initHome();
    spin(400ms);
    EXPECT_TRUE(core.eventsOf("log").empty()) << "nothing before startLog";
    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(core.data("startLog"), true);
    // A busy machine gives the core fewer ticks (a tick never makes up for a late one), so the lines
    // are counted against the time they took: at most the burst's rate, give or take a tick.
    ASSERT_TRUE(waitUntil([&] { return core.eventsOf("log").size() >= 200; }, 20s));
    const std::size_t lines = core.eventsOf("log").size();
    EXPECT_LE(lines * 1000, 600 * static_cast<std::size_t>(clock.elapsed() + 100))
        << clock.elapsed() << " ms";
    std::set<std::string> levels;
    for (const Json& e : core.eventsOf("log")) {
        levels.insert(e.value("LogLevel", ""));
        EXPECT_FALSE(e.value("Payload", "").empty());
    }
    EXPECT_EQ(levels, (std::set<std::string>{"debug", "info", "warning", "error"}));
    // Events come on the connection that carries the reply: every line sent before the stop is in.
    ASSERT_EQ(core.data("stopLog"), true);
    const std::size_t stopped = core.eventsOf("log").size();
    spin(500ms); // no event to wait for: a further line would come within this time
    EXPECT_EQ(core.eventsOf("log").size(), stopped);
}

} // namespace
} // namespace varnel::test::standin
