// The control connection's reader thread over a loopback socket pair: replies are decoded off the UI
// thread and handed to it in order, a bounded slice per event; the end of the input follows the last
// reply; closing from this side ends the connection without reporting an end; pushed events are read
// into their records on the reader thread.

#include <QDateTime>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

#include "bridge/control_connection.h"
#include "test_support.h"

using namespace varnel;
using namespace varnel::bridge;
using namespace varnel::test;
using namespace std::chrono_literals;

namespace {

// A connected pair: `peer` plays the core on this thread, `accepted` is handed to the connection.
struct LoopbackPair {
    QTcpServer server;
    QTcpSocket peer;
    QTcpSocket* accepted = nullptr;

    LoopbackPair() {
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        peer.connectToHost(QHostAddress::LocalHost, server.serverPort());
        EXPECT_TRUE(waitUntil([&] { return server.hasPendingConnections(); }, 5s));
        accepted = server.nextPendingConnection();
        EXPECT_TRUE(waitUntil([&] { return peer.state() == QAbstractSocket::ConnectedState; }, 5s));
    }
};

QByteArray replyLine(int n) {
    return QByteArrayLiteral(R"({"method":"getMemory","data":")") + QByteArray::number(n) +
           QByteArrayLiteral(R"(","id":"getMemory#)") + QByteArray::number(n) +
           QByteArrayLiteral("\",\"code\":0}\n");
}

struct Recorder {
    std::vector<QString> ids;
    int ended = 0;
    int endedAfter = -1; // replies handed on before the end
    bool offUiThread = false;
};

std::unique_ptr<ControlConnection> openConnection(LoopbackPair& pair, const std::shared_ptr<Recorder>& rec,
                                                  std::function<void()> onReply = {}) {
    ControlConnection::Handlers handlers;
    handlers.reply = [rec, onReply](DecodedReply reply) {
        rec->offUiThread =
            rec->offUiThread || QThread::currentThread() != QCoreApplication::instance()->thread();
        rec->ids.push_back(reply.result.id.value_or(QString()));
        if (onReply) {
            onReply();
        }
    };
    handlers.ended = [rec] {
        ++rec->ended;
        rec->endedAfter = static_cast<int>(rec->ids.size());
    };
    return std::make_unique<ControlConnection>(pair.accepted, 1024 * 1024, ControlConnection::WantsProxies(),
                                               std::move(handlers));
}

} // namespace

TEST(ControlConnection, ABurstIsDecodedOffTheUiThreadAndHandedOnInOrderInSlicesWithEventsBetween) {
    LoopbackPair pair;
    auto rec = std::make_shared<Recorder>();
    // Each reply posts a mark; a mark that ran before the last reply was handed on means other events
    // got their turn while the burst was being handed on.
    auto marksRun = std::make_shared<int>(0);
    auto marksBeforeLast = std::make_shared<int>(-1);
    constexpr int kLines = 3 * ControlConnection::kRepliesPerSlice + 10;
    // The reader asks whether to read a getProxies reply ahead; it asks on its own thread.
    auto askedOnUiThread = std::make_shared<std::atomic<int>>(-1);
    ControlConnection::Handlers handlers;
    handlers.reply = [rec, marksRun, marksBeforeLast](DecodedReply reply) {
        rec->offUiThread =
            rec->offUiThread || QThread::currentThread() != QCoreApplication::instance()->thread();
        rec->ids.push_back(reply.result.id.value_or(QString()));
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [marksRun] { ++*marksRun; }, Qt::QueuedConnection);
        if (rec->ids.size() == kLines + 1) {
            *marksBeforeLast = *marksRun;
        }
    };
    handlers.ended = [] {};
    auto* uiThread = QThread::currentThread();
    ControlConnection connection(
        pair.accepted, 1024 * 1024,
        [askedOnUiThread, uiThread](const QString&) {
            askedOnUiThread->store(QThread::currentThread() == uiThread ? 1 : 0);
            return false;
        },
        std::move(handlers));

    QByteArray burst = QByteArrayLiteral(R"({"method":"getProxies","data":{},"id":"getProxies#0"})") + "\n";
    for (int i = 1; i <= kLines; ++i) {
        burst += replyLine(i);
    }
    pair.peer.write(burst);
    ASSERT_TRUE(waitUntil([&] { return rec->ids.size() == kLines + 1; }, 10s)) << rec->ids.size();
    EXPECT_EQ(rec->ids.front(), QStringLiteral("getProxies#0"));
    for (int i = 1; i <= kLines; ++i) {
        ASSERT_EQ(rec->ids[static_cast<std::size_t>(i)], QStringLiteral("getMemory#%1").arg(i));
    }
    EXPECT_FALSE(rec->offUiThread) << "replies are handed on on the UI thread";
    EXPECT_EQ(askedOnUiThread->load(), 0) << "lines are decoded on the reader thread";
    EXPECT_GT(*marksBeforeLast, 0) << "the whole burst was handed on in one event";
    EXPECT_EQ(connection.waiting(), 0u);
}

TEST(ControlConnection, PushedEventsArriveReadIntoTheirRecordsAndOtherLinesAsTheyCame) {
    LoopbackPair pair;
    std::vector<DecodedReply> received;
    ControlConnection::Handlers handlers;
    handlers.reply = [&received](DecodedReply reply) { received.push_back(std::move(reply)); };
    handlers.ended = [] {};
    ControlConnection connection(pair.accepted, 1024 * 1024, ControlConnection::WantsProxies(),
                                 std::move(handlers));
    TrackerInfo record;
    record.id = QStringLiteral("c1");
    record.chains = {QStringLiteral("a")};
    record.metadata.host = QStringLiteral("h.test");
    record.start = QDateTime::currentDateTime();
    const QByteArray recordJson = QByteArray::fromStdString(record.toJson().dump());
    pair.peer.write(
        // A request event comes as its connection record, read on the reader thread.
        R"({"method":"message","data":{"type":"request","data":)" + recordJson +
        R"(},"id":""})"
        "\n"
        R"({"method":"message","data":{"type":"log","data":{"Payload":"hi"}},"id":""})"
        "\n"
        // A request whose record cannot be read is dropped there.
        R"({"method":"message","data":{"type":"request","data":{"id":"c2","chains":["a"]}},"id":""})"
        "\n"
        // An event of a kind this side does not know: no record, and nothing left to read.
        R"({"method":"message","data":{"type":"unknown","data":1},"id":""})"
        "\n" +
        replyLine(7));
    ASSERT_TRUE(waitUntil([&] { return received.size() == 5; }, 10s)) << received.size();

    ASSERT_TRUE(received[0].request.has_value());
    EXPECT_EQ(received[0].request->id, record.id);
    EXPECT_EQ(received[0].request->metadata.host, record.metadata.host);
    EXPECT_EQ(received[0].request->chains, record.chains);
    EXPECT_FALSE(received[0].event.has_value());
    EXPECT_TRUE(received[0].result.isEvent());
    EXPECT_TRUE(received[0].result.data.json().is_null()) << "the line's tree went to the record";

    ASSERT_TRUE(received[1].event.has_value());
    EXPECT_EQ(received[1].event->type, CoreEventType::log);
    EXPECT_EQ(received[1].event->data.json(), Json::parse(R"({"Payload":"hi"})"));
    EXPECT_FALSE(received[1].request.has_value());
    EXPECT_TRUE(received[1].result.data.json().is_null()) << "the line's tree went to the event";

    for (int i : {2, 3}) {
        EXPECT_FALSE(received[i].event.has_value()) << i;
        EXPECT_FALSE(received[i].request.has_value()) << i;
        EXPECT_TRUE(received[i].result.isEvent()) << i;
        EXPECT_TRUE(received[i].result.data.json().is_null()) << i;
    }

    EXPECT_FALSE(received[4].event.has_value());
    EXPECT_EQ(received[4].result.id, QStringLiteral("getMemory#7"));
    EXPECT_EQ(received[4].result.data.json(), Json("7"));
}

TEST(ControlConnection, TheEndFollowsTheLastReplyAndClosingFromThisSideReportsNoEnd) {
    {
        LoopbackPair pair;
        auto rec = std::make_shared<Recorder>();
        auto connection = openConnection(pair, rec);
        // Lines sent just before the peer closes still come first, the unterminated last one too.
        pair.peer.write(replyLine(1) + replyLine(2) + replyLine(3).chopped(1));
        pair.peer.disconnectFromHost();
        ASSERT_TRUE(waitUntil([&] { return rec->ended == 1; }, 5s));
        EXPECT_EQ(rec->endedAfter, 3);
        EXPECT_TRUE(connection->inputEnded());
        spin(50ms);
        EXPECT_EQ(rec->ended, 1);
    }
    {
        LoopbackPair pair;
        auto rec = std::make_shared<Recorder>();
        auto connection = openConnection(pair, rec);
        connection->write(QByteArrayLiteral(R"({"method":"forceGc","data":null,"id":"x"})"));
        ASSERT_TRUE(waitUntil([&] { return pair.peer.canReadLine(); }, 5s));
        EXPECT_EQ(pair.peer.readLine(),
                  QByteArrayLiteral(R"({"method":"forceGc","data":null,"id":"x"})") + "\n");
        // Closed when the object goes: the peer sees the end, and nothing more is handed on.
        pair.peer.write(replyLine(1));
        connection.reset();
        EXPECT_TRUE(waitUntil([&] { return pair.peer.state() == QAbstractSocket::UnconnectedState; }, 5s));
        spin(50ms);
        EXPECT_EQ(rec->ended, 0);
    }
}
