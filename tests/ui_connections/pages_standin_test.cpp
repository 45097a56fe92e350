// The three pages' view models on the whole controller layer over a real stand-in core: connections
// made through the mixed port show with their chains and rule and really close (the client socket
// sees it), the core's request records and log lines arrive newest first, and the log export writes
// every entry in the export format whatever the page's search shows.

#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include "../app/app_test_support.h"
#include "connections_test_support.h"
#include "state/containers/settings.h"
#include "ui/app/connections/connections_facade.h"
#include "ui/app/connections/connections_view_model.h"
#include "ui/app/connections/logs_view_model.h"
#include "ui/app/connections/requests_view_model.h"

using namespace varnel;
using namespace varnel::test;
using namespace varnel::ui;
using namespace std::chrono_literals;

namespace {

// Accepts connections and echoes, never closing by itself.
class EchoServer {
public:
    EchoServer() {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [s] { s->write(s->readAll()); });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }

private:
    QTcpServer m_server;
};

// A tunnel through the mixed port that stays open until the core closes it.
std::unique_ptr<QTcpSocket> openTunnel(quint16 mixedPort, const QString& host, quint16 port) {
    auto socket = std::make_unique<QTcpSocket>();
    socket->setProxy(QNetworkProxy::NoProxy);
    socket->connectToHost(QHostAddress::LocalHost, mixedPort);
    EXPECT_TRUE(socket->waitForConnected(5000));
    socket->write(
        QStringLiteral("CONNECT %1:%2 HTTP/1.1\r\nHost: %1:%2\r\n\r\n").arg(host).arg(port).toUtf8());
    EXPECT_TRUE(waitUntil([&] { return socket->bytesAvailable() > 0; }, 5s)) << "no answer to CONNECT";
    EXPECT_TRUE(socket->readAll().startsWith("HTTP/1.1 200"));
    return socket;
}

class PagesOnStandin : public ::testing::Test {
protected:
    void SetUp() override {
        if (!standinCoreBuilt()) {
            GTEST_SKIP() << "stand-in core not built";
        }
        rig = std::make_unique<AppRig>();
        rig->writeProfile(QStringLiteral("hosts:\n  echo.test: 127.0.0.1\n  other.test: 127.0.0.1\n"
                                         "proxies: []\nproxy-groups:\n  - name: Proxy\n    type: select\n"
                                         "    proxies: [DIRECT]\nrules:\n  - DOMAIN-SUFFIX,echo.test,Proxy\n"
                                         "  - MATCH,DIRECT\n"));
        Config config = rig->store().config();
        config.appSettingProps.autoRun = true;
        config.patchKestrixConfig.logLevel = LogLevel::info;
        rig->seedConfig(config);
        ASSERT_TRUE(runTask(rig->root->startUp(), 30s));
        ASSERT_TRUE(waitUntil([&] { return rig->store().isStart(); }, 10s));
        // The core's log stream, as the setting turns it on.
        rig->state().update<AppSettingProps>(state::appSettingProvider, [](const AppSettingProps& p) {
            return std::optional<AppSettingProps>(p.copyWith({.openLogs = true}));
        });
        // The core has taken the start of the stream once it answers a later call on the same
        // connection.
        QCoreApplication::processEvents();
        ASSERT_TRUE(runTask(rig->core->getMemory(), 10s).has_value());
    }
    void TearDown() override { rig.reset(); }

    ScopedTimings timingsScope{fastAppTimings()};
    std::unique_ptr<AppRig> rig;
    EchoServer echo;
};

} // namespace

TEST_F(PagesOnStandin, LiveConnectionsShowTheirChainsAndRuleAndReallyClose) {
    Timings t = timings();
    t.connectionsPoll = 100ms;
    ScopedTimings fastPoll(t);
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    clients.push_back(openTunnel(rig->mixedPort, QStringLiteral("echo.test"), echo.port()));
    clients.push_back(openTunnel(rig->mixedPort, QStringLiteral("echo.test"), echo.port()));
    clients.push_back(openTunnel(rig->mixedPort, QStringLiteral("other.test"), echo.port()));

    ConnectionsViewModel page;
    page.start();
    TrackerListModel& rows = *page.model();
    ASSERT_TRUE(waitUntil([&] { return rows.rowCount() == 3; }, 10s)) << rows.rowCount();
    // In the core's order, each with its route.
    const QString port = QString::number(echo.port());
    EXPECT_EQ(column(rows, "desc"),
              (QStringList{"tcp://echo.test/127.0.0.1:" + port, "tcp://echo.test/127.0.0.1:" + port,
                           "tcp://other.test/127.0.0.1:" + port}));
    auto labels = [&](int row) {
        QStringList out;
        for (const QVariant& l : rows.data(rows.index(row), TrackerListModel::LabelsRole).toList()) {
            out << l.toMap().value(QStringLiteral("text")).toString();
        }
        return out;
    };
    EXPECT_EQ(labels(0), (QStringList{"Rule: DOMAIN-SUFFIX(echo.test)", "DIRECT", "Proxy"}));
    EXPECT_EQ(labels(2), (QStringList{"Rule: MATCH", "DIRECT"}));

    // The rule chip's keyword leaves the two routed by that rule.
    page.setKeywords({QStringLiteral("DOMAIN-SUFFIX(echo.test)")});
    ASSERT_TRUE(waitUntil([&] { return rows.rowCount() == 2; }));
    page.setKeywords({});
    ASSERT_TRUE(waitUntil([&] { return rows.rowCount() == 3; }));

    // Closing one: that client sees the close, the row goes at the fetch right after.
    ConnectionsFacade facade;
    const QString first = rows.data(rows.index(0), TrackerListModel::KeyRole).toString();
    facade.closeConnection(first);
    page.refreshNow();
    EXPECT_TRUE(waitUntil([&] { return clients[0]->state() == QAbstractSocket::UnconnectedState; }, 5s));
    EXPECT_TRUE(waitUntil([&] { return rows.rowCount() == 2; }, 5s));
    EXPECT_FALSE(column(rows, "key").contains(first));
    EXPECT_EQ(clients[1]->state(), QAbstractSocket::ConnectedState);

    // Closing all: every client sees it and the page empties.
    facade.closeConnections();
    page.refreshNow();
    EXPECT_TRUE(waitUntil(
        [&] {
            return clients[1]->state() == QAbstractSocket::UnconnectedState &&
                   clients[2]->state() == QAbstractSocket::UnconnectedState;
        },
        5s));
    EXPECT_TRUE(waitUntil([&] { return rows.rowCount() == 0; }, 5s));
}

TEST_F(PagesOnStandin, RequestsAndLogLinesArriveNewestFirst) {
    RequestsViewModel requests;
    requests.start();
    LogsViewModel logs;
    logs.start();
    for (const char* host : {"echo.test", "other.test"}) {
        auto client = openTunnel(rig->mixedPort, QString::fromLatin1(host), echo.port());
        client->disconnectFromHost();
        // A record is announced when its connection has ended.
        ASSERT_TRUE(waitUntil(
            [&] {
                return requests.model()->rowCount() > 0 &&
                       column(*requests.model(), "desc").first().contains(QString::fromLatin1(host));
            },
            10s));
    }
    const QStringList descs = column(*requests.model(), "desc");
    ASSERT_GE(descs.size(), 2);
    EXPECT_TRUE(descs[0].startsWith(QStringLiteral("tcp://other.test"))) << descs.join(',').toStdString();
    EXPECT_TRUE(descs[1].startsWith(QStringLiteral("tcp://echo.test")));

    // The core's lines about those connections, the later one above the earlier one.
    ASSERT_TRUE(waitUntil(
        [&] {
            const QStringList payloads = column(*logs.model(), "payload");
            auto rowOf = [&](const QString& part) {
                for (int i = 0; i < payloads.size(); ++i) {
                    if (payloads[i].contains(part)) {
                        return i;
                    }
                }
                return -1;
            };
            const int other = rowOf(QStringLiteral("--> other.test"));
            const int first = rowOf(QStringLiteral("--> echo.test"));
            return other >= 0 && first >= 0 && other < first;
        },
        10s))
        << column(*logs.model(), "payload").join('\n').toStdString();
}

TEST_F(PagesOnStandin, TheExportWritesEveryEntryWhateverTheSearchShowsAndSaysSoOnlyWhenSaved) {
    LogsViewModel logs;
    logs.start();
    logs.setQuery(QStringLiteral("no line says this"));
    rig->store().addLog(Log{.logLevel = LogLevel::warning,
                            .payload = QStringLiteral("disk: almost full"),
                            .dateTime = QStringLiteral("2026-12-14 10:00:00")});
    const int entries = rig->store().logs().length();
    const QString target = rig->home.file(QStringLiteral("exported.log"));
    rig->desktop.saveTarget = target;
    const std::size_t dialogs = rig->ui.dialogs.size();
    ConnectionsFacade().exportLogs();
    ASSERT_TRUE(waitUntil([&] { return rig->ui.dialogs.size() == dialogs + 1; }, 10s));
    EXPECT_EQ(rig->ui.dialogs.back().title, QStringLiteral("Tip"));
    EXPECT_EQ(rig->ui.dialogs.back().message, QStringLiteral("Export Success"));
    EXPECT_TRUE(waitUntil([&] { return logs.isIdle() && logs.model()->rowCount() == 0; }))
        << "the search shows nothing";

    // One line per entry (a payload may hold line breaks of its own), joined by line feeds.
    const QString text = QString::fromUtf8(fileBytes(target));
    EXPECT_TRUE(text.startsWith(QStringLiteral("Log(logLevel: LogLevel.")));
    EXPECT_TRUE(text.endsWith(u')'));
    EXPECT_TRUE(text.contains(QStringLiteral(
        "\nLog(logLevel: LogLevel.warning, payload: disk: almost full, dateTime: 2026-12-14 10:00:00)")));
    EXPECT_GE(text.count(QStringLiteral("Log(logLevel: LogLevel.")), entries);

    // A cancelled save dialog: no message.
    rig->desktop.saveTarget.clear();
    const std::size_t suggested = rig->desktop.suggestedNames.size();
    ConnectionsFacade().exportLogs();
    ASSERT_TRUE(waitUntil([&] { return rig->desktop.suggestedNames.size() == suggested + 1; }, 10s));
    spin(200ms);
    EXPECT_EQ(rig->ui.dialogs.size(), dialogs + 1);
}
