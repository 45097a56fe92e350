// The dashboard's view models and operations on the real stand-in core in a temporary home: the start
// button starts the core's listener and the run time ticks, real bytes through the mixed port reach the
// speed and traffic figures, stop clears them; a start that fails puts the button back; two quick
// presses make one call; the switches change one setting each and reach the core; the tile list; the
// core status control's confirmation and restart; the memory figure and its refresh cycle.

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include "../app/app_test_support.h"
#include "app/managers/manager_chain.h"
#include "l10n/app_localizations.h"
#include "platform/process_memory.h"
#include "state/containers/derived.h"
#include "state/containers/runtime.h"
#include "state/containers/settings.h"
#include "state/qml/state_value.h"
#include "ui/app/dashboard/dashboard_facade.h"

using namespace varnel;
using namespace varnel::test;
using namespace varnel::ui;
using namespace std::chrono_literals;

namespace {

class DashboardRigTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!standinCoreBuilt()) {
            GTEST_SKIP() << "stand-in core not built";
        }
    }
    ScopedTimings timingsScope{fastAppTimings()};
};

bool portAccepts(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(1000);
}

// A loopback HTTP server answering every request with a body of the given size.
class BulkServer : public QTcpServer {
public:
    explicit BulkServer(int size) : m_body(size, 'd') {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n")) {
                        return;
                    }
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(m_body.size()) +
                                  "\r\nConnection: close\r\n\r\n" + m_body);
                    socket->disconnectFromHost();
                });
            }
        });
        listen(QHostAddress::LocalHost, 0);
    }

private:
    QByteArray m_body;
};

QByteArray fetchThroughMixedPort(quint16 mixedPort, quint16 serverPort) {
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), mixedPort));
    QNetworkReply* reply =
        manager.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/data").arg(serverPort))));
    waitUntil([&] { return reply->isFinished(); }, 10s);
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    return body;
}

bool chartHasTraffic(const LiveTrafficModel& traffic) {
    for (const QVariant& p : traffic.chartPoints()) {
        if (p.toList().value(1).toDouble() > 0) {
            return true;
        }
    }
    return false;
}

int countMethod(const QString& log, const QString& method) {
    return int(requestMethods(log).count(method));
}

// The data of the last request of a method in the stand-in's request log.
Json lastRequestData(const QString& log, const std::string& method) {
    Json out;
    for (const Json& line : readRequestLog(log)) {
        if (line.is_object() && line.value("method", std::string()) == method && line.contains("data")) {
            out = line["data"];
        }
    }
    if (out.is_string()) {
        return Json::parse(out.get<std::string>(), nullptr, false);
    }
    return out;
}

} // namespace

TEST_F(DashboardRigTest, StartButtonRunsTheCoreWithLiveFiguresAndStopClearsThem) {
    AppRig rig;
    ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
    DashboardFacade facade;
    StartButtonModel& button = *facade.startButton();
    LiveTrafficModel& traffic = *facade.traffic();
    EXPECT_TRUE(button.shown());
    EXPECT_FALSE(button.running());
    EXPECT_EQ(button.runTimeText(), QStringLiteral("00:00:00"));
    EXPECT_EQ(traffic.speedText(), QStringLiteral("↑ 0B/s   ↓ 0B/s"));
    EXPECT_EQ(traffic.chartPoints().size(), 2);
    ASSERT_FALSE(portAccepts(rig.mixedPort));

    QSignalSpy runTimeTexts(&button, &StartButtonModel::runTimeTextChanged);
    button.press();
    EXPECT_TRUE(button.running()) << "the look changes with the press";
    EXPECT_TRUE(waitUntil([&] { return portAccepts(rig.mixedPort); }, 10s));
    EXPECT_TRUE(waitUntil([&] { return button.runTimeText() != QStringLiteral("00:00:00"); }, 5s));
    EXPECT_TRUE(button.runTimeText().startsWith(QStringLiteral("00:00:0")));
    EXPECT_TRUE(button.running());

    BulkServer server(96 * 1024);
    ASSERT_EQ(fetchThroughMixedPort(rig.mixedPort, server.serverPort()).size(), 96 * 1024);
    EXPECT_TRUE(waitUntil([&] { return traffic.downTotal() >= 96 * 1024; }, 10s)) << traffic.downTotal();
    EXPECT_TRUE(waitUntil([&] { return chartHasTraffic(traffic); }, 10s));
    EXPECT_GT(traffic.chartPoints().size(), 2);
    const TrafficText down = varnel::traffic(traffic.downTotal());
    EXPECT_EQ(traffic.downValue(), down.value);
    EXPECT_EQ(traffic.downUnit(), QStringLiteral("KB"));
    // Only the run-time text follows the run time: it changed about once per second, not per pass.
    EXPECT_LE(runTimeTexts.count(), 8);

    button.press();
    EXPECT_FALSE(button.running());
    EXPECT_TRUE(waitUntil([&] { return !portAccepts(rig.mixedPort); }, 10s));
    // The run time reads zero as soon as the stop begins; the figures are cleared once the core has
    // answered it.
    EXPECT_TRUE(waitUntil([&] { return traffic.downTotal() == 0; }, 5s)) << traffic.downTotal();
    EXPECT_EQ(button.runTimeText(), QStringLiteral("00:00:00"));
    EXPECT_EQ(traffic.upTotal(), 0);
    EXPECT_EQ(traffic.chartPoints().size(), 2);
    EXPECT_EQ(traffic.speedText(), QStringLiteral("↑ 0B/s   ↓ 0B/s"));
    EXPECT_EQ(traffic.downValue(), QStringLiteral("0"));
    EXPECT_FALSE(button.running());
}

TEST_F(DashboardRigTest, AFailedStartPutsTheButtonBackAndAFreedPortStartsFromZero) {
    AppRig rig;
    ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
    // Someone else holds the mixed port: the core cannot open its listener.
    auto blocker = std::make_unique<QTcpServer>();
    ASSERT_TRUE(blocker->listen(QHostAddress::LocalHost, rig.mixedPort));
    DashboardFacade facade;
    StartButtonModel& button = *facade.startButton();
    QSignalSpy looks(&button, &StartButtonModel::runningChanged);
    QStringList notices;
    QObject context;
    QObject::connect(&rig.root->messages(), &StatusMessageQueue::shownChanged, &context, [&] {
        for (const CommonMessage& m : rig.root->messages().shown()) {
            notices << m.text;
        }
    });

    button.press();
    EXPECT_TRUE(button.running());
    EXPECT_TRUE(waitUntil([&] { return looks.count() >= 2; }, 10s));
    EXPECT_FALSE(button.running());
    EXPECT_FALSE(rig.store().isStart());
    EXPECT_FALSE(rig.globalState().startTime.has_value()) << "a failed start keeps no start time";
    spin(500ms);
    EXPECT_FALSE(button.running());
    EXPECT_FALSE(rig.store().runTime().has_value());
    // The failure was told to the user in a message that stays until read, in their language.
    EXPECT_TRUE(notices.isEmpty()) << notices.join(u'|').toStdString();
    ASSERT_EQ(rig.ui.dialogs.size(), 1u);
    EXPECT_EQ(rig.ui.dialogs.front().message, appLocalizations().coreListenFailed());

    blocker.reset();
    QElapsedTimer sincePress;
    sincePress.start();
    button.press();
    EXPECT_TRUE(waitUntil([&] { return portAccepts(rig.mixedPort); }, 10s));
    EXPECT_TRUE(button.running());
    ASSERT_TRUE(waitUntil([&] { return rig.store().runTime().has_value(); }, 10s));
    // Counted from the failed start, it would be half a second longer than the time since this one.
    EXPECT_LE(*rig.store().runTime(), sincePress.elapsed() + 100) << "the run time counts from this start";
    runTask(rig.controller().updateStatus(false));
}

TEST_F(DashboardRigTest, TwoQuickPressesMakeOneCallWithThePriorState) {
    TempHome logHome;
    const QString log = logHome.file(QStringLiteral("requests.log"));
    ScopedEnv env{{"STANDIN_REQUEST_LOG", log.toUtf8()}};
    // A quiet period long enough for two presses in a row on a slow machine.
    timingsScope.get().debounceShort = 300ms;
    AppRig rig;
    ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
    DashboardFacade facade;
    StartButtonModel& button = *facade.startButton();
    const int stopsBefore = countMethod(log, QStringLiteral("stopListener"));
    const int startsBefore = countMethod(log, QStringLiteral("startListener"));

    button.press();
    button.press();
    EXPECT_FALSE(button.running());
    // The one call runs with the state from before the first press: a stop, which asks the core once.
    EXPECT_TRUE(
        waitUntil([&] { return countMethod(log, QStringLiteral("stopListener")) == stopsBefore + 1; }, 5s));
    spin(600ms);
    EXPECT_EQ(countMethod(log, QStringLiteral("stopListener")), stopsBefore + 1);
    EXPECT_EQ(countMethod(log, QStringLiteral("startListener")), startsBefore);
    EXPECT_FALSE(button.running());
    EXPECT_FALSE(portAccepts(rig.mixedPort));
}

TEST_F(DashboardRigTest, AStartFromElsewhereMovesTheButton) {
    AppRig rig;
    ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
    DashboardFacade facade;
    StartButtonModel& button = *facade.startButton();
    ASSERT_FALSE(button.running());
    // The tray's start and stop.
    rig.controller().updateStart();
    EXPECT_TRUE(waitUntil([&] { return button.running(); }, 10s));
    rig.controller().updateStart();
    EXPECT_TRUE(waitUntil([&] { return !button.running(); }, 10s));
}

TEST_F(DashboardRigTest, SwitchesChangeOneSettingEachAndReachTheCore) {
    TempHome logHome;
    const QString log = logHome.file(QStringLiteral("requests.log"));
    ScopedEnv env{{"STANDIN_REQUEST_LOG", log.toUtf8()}};
    AppRig rig;
    // TUN rights are there without asking.
    rig.authorizeAnswers = {AuthorizeCode::none, AuthorizeCode::none, AuthorizeCode::none};
    ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
    ASSERT_TRUE(runTask(rig.controller().updateStatus(true)));
    DashboardFacade facade;
    SwitchSettingsModel& settings = *facade.settings();
    state::Root& root = rig.state();
    const Config before = rig.store().config();
    EXPECT_EQ(settings.mode(), QStringLiteral("rule"));
    EXPECT_FALSE(settings.tunEnable());
    EXPECT_EQ(settings.tunStack(), QStringLiteral("mixed"));
    EXPECT_TRUE(settings.systemProxy());

    QSignalSpy modes(&settings, &SwitchSettingsModel::modeChanged);
    QSignalSpy tuns(&settings, &SwitchSettingsModel::tunEnableChanged);
    QSignalSpy stacks(&settings, &SwitchSettingsModel::tunStackChanged);
    QSignalSpy proxies(&settings, &SwitchSettingsModel::systemProxyChanged);

    facade.changeMode(QStringLiteral("global"));
    EXPECT_EQ(settings.mode(), QStringLiteral("global"));
    EXPECT_EQ(rig.store().config().patchKestrixConfig.mode, Mode::global);
    EXPECT_EQ(rig.store().currentProfile()->currentGroupName,
              std::optional<QString>(QStringLiteral("GLOBAL")));
    EXPECT_TRUE(waitUntil(
        [&] {
            const Json data = lastRequestData(log, "updateConfig");
            return data.is_object() && data.value("mode", std::string()) == "global";
        },
        10s));
    // Back to rule: the current group stays.
    facade.changeMode(QStringLiteral("rule"));
    EXPECT_EQ(rig.store().currentProfile()->currentGroupName,
              std::optional<QString>(QStringLiteral("GLOBAL")));

    facade.setTunEnable(true);
    EXPECT_TRUE(settings.tunEnable());
    EXPECT_TRUE(waitUntil(
        [&] {
            const Json data = lastRequestData(log, "updateConfig");
            return data.is_object() && data.contains("tun") && data["tun"].value("enable", false);
        },
        10s))
        << lastRequestData(log, "updateConfig").dump();
    facade.setTunStack(QStringLiteral("gvisor"));
    facade.setSystemProxy(false);
    facade.setBypassDomain({});
    facade.setTunStack(QStringLiteral("no such stack"));
    facade.changeMode(QStringLiteral("nowhere"));

    const Config after = rig.store().config();
    EXPECT_EQ(after.patchKestrixConfig.tun,
              before.patchKestrixConfig.tun.copyWith({.enable = true, .stack = TunStack::gvisor}));
    EXPECT_EQ(after.patchKestrixConfig.copyWith({.mode = Mode::rule, .tun = before.patchKestrixConfig.tun}),
              before.patchKestrixConfig);
    // Deleting every bypass pattern stores an empty list, not the default one.
    EXPECT_EQ(after.networkProps,
              before.networkProps.copyWith({.systemProxy = false, .bypassDomain = QStringList{}}));
    EXPECT_EQ(root.read(state::configProvider).networkProps.bypassDomain, QStringList{});
    EXPECT_EQ(after.appSettingProps, before.appSettingProps);

    // Each row's signal fired for its own setting only.
    EXPECT_EQ(modes.count(), 2);
    EXPECT_EQ(tuns.count(), 1);
    EXPECT_EQ(stacks.count(), 1);
    EXPECT_EQ(proxies.count(), 1);
    EXPECT_EQ(settings.tunStack(), QStringLiteral("gvisor"));
    EXPECT_FALSE(settings.systemProxy());
    EXPECT_TRUE(settings.bypassDomain().isEmpty());
    runTask(rig.controller().updateStatus(false));
}

TEST_F(DashboardRigTest, TileListSavesShownTilesAndFollowsTheSettings) {
    AppRig rig;
    DashboardFacade facade;
    DashboardLayoutModel& layout = *facade.layout();
    state::Root& root = rig.state();
    using W = DashboardWidget;
    // The default list, and what may be added to it.
    EXPECT_EQ(layout.tiles()->widgets(), defaultDashboardWidgets());
    EXPECT_EQ(layout.addable()->widgets(), (QList<W>{W::outboundModeV2, W::memoryInfo}));
    EXPECT_EQ(layout.columns(), 8);

    // A stored list with the VPN tile shows every other tile; one save drops it.
    root.update<AppSettingProps>(state::appSettingProvider, [](const AppSettingProps& p) {
        return std::optional<AppSettingProps>(
            p.copyWith({.dashboardWidgets = QList<W>{W::vpnButton, W::memoryInfo, W::networkSpeed}}));
    });
    EXPECT_EQ(layout.tiles()->widgets(), (QList<W>{W::memoryInfo, W::networkSpeed}));
    facade.saveWidgets({QStringLiteral("networkSpeed"), QStringLiteral("memoryInfo"), QStringLiteral("bogus"),
                        QStringLiteral("vpnButton")});
    EXPECT_EQ(root.read(state::appSettingProvider).dashboardWidgets,
              (QList<W>{W::networkSpeed, W::memoryInfo}));
    EXPECT_EQ(layout.tiles()->widgets(), (QList<W>{W::networkSpeed, W::memoryInfo}));
    EXPECT_FALSE(layout.addable()->widgets().contains(W::vpnButton));
    EXPECT_EQ(layout.addable()->count(), 7);

    // An empty grid offers all nine.
    facade.saveWidgets({});
    EXPECT_TRUE(layout.tiles()->widgets().isEmpty());
    EXPECT_EQ(layout.addable()->count(), 9);

    // The column count follows the content width (view width minus the side navigation).
    QSignalSpy columns(&layout, &DashboardLayoutModel::columnsChanged);
    root.set(state::sideWidthProvider, 80.0);
    root.set(state::viewSizeProvider, QSizeF(1200, 800));
    EXPECT_EQ(layout.columns(), 16);
    EXPECT_EQ(columns.count(), 1);
    root.set(state::viewSizeProvider, QSizeF(1200, 700));
    EXPECT_EQ(columns.count(), 1) << "a height change keeps the columns";
}

TEST_F(DashboardRigTest, CoreStatusControlAsksBeforeARestart) {
    AppRig rig;
    ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
    ASSERT_EQ(rig.store().coreStatus(), CoreStatus::connected);
    const struct {
        std::optional<bool> answer;
        bool restarts;
    } cases[] = {{std::nullopt, false}, {false, false}, {true, true}};
    for (const auto& c : cases) {
        rig.ui.dialogs.clear();
        rig.ui.answer = c.answer;
        std::vector<CoreStatus> statuses;
        QObject context;
        QObject::connect(&rig.store(), &AppStore::coreStatusChanged, &context,
                         [&](CoreStatus s) { statuses.push_back(s); });
        ASSERT_TRUE(runTask(rig.controller().handleCoreConnection(), 30s));
        ASSERT_EQ(rig.ui.dialogs.size(), 1u);
        EXPECT_EQ(rig.ui.dialogs[0].message,
                  QStringLiteral("Are you sure you want to force restart the core?"));
        EXPECT_EQ(rig.ui.dialogs[0].title, QStringLiteral("Tip"));
        EXPECT_TRUE(rig.ui.dialogs[0].cancelable);
        EXPECT_EQ(!statuses.empty(), c.restarts);
        EXPECT_EQ(rig.store().coreStatus(), CoreStatus::connected);
    }

    // Disconnected: the plain restart question; connecting: nothing at all.
    rig.ui.dialogs.clear();
    rig.ui.answer = false;
    rig.store().setCoreStatus(CoreStatus::disconnected);
    ASSERT_TRUE(runTask(rig.controller().handleCoreConnection(), 30s));
    ASSERT_EQ(rig.ui.dialogs.size(), 1u);
    EXPECT_EQ(rig.ui.dialogs[0].message, QStringLiteral("Are you sure you want to restart the core?"));
    rig.ui.dialogs.clear();
    rig.store().setCoreStatus(CoreStatus::connecting);
    ASSERT_TRUE(runTask(rig.controller().handleCoreConnection(), 30s));
    EXPECT_TRUE(rig.ui.dialogs.empty());

    // The detection note has Confirm only.
    ASSERT_TRUE(runTask(rig.controller().showDetectionTip()));
    ASSERT_EQ(rig.ui.dialogs.size(), 1u);
    EXPECT_EQ(rig.ui.dialogs[0].message, QStringLiteral("Relies on a third-party API, for reference only"));
    EXPECT_FALSE(rig.ui.dialogs[0].cancelable);
}

TEST_F(DashboardRigTest, MemoryFigureAddsTheCoreWhileConnectedAndRefreshesWhileWatched) {
    TempHome logHome;
    const QString log = logHome.file(QStringLiteral("requests.log"));
    ScopedEnv env{{"STANDIN_REQUEST_LOG", log.toUtf8()}};
    timingsScope.get().memoryPoll = 150ms;
    AppRig rig;
    // Not connected: the client's own memory only.
    const qint64 own = runTask(rig.controller().memoryInfo()).value_or(0);
    EXPECT_GT(own, 1 << 20);
    EXPECT_LT(std::abs(own - qint64(platform::residentMemoryBytes())), 64 << 20);
    EXPECT_EQ(countMethod(log, QStringLiteral("getMemory")), 0);
    runTask(rig.controller().requestGc());
    EXPECT_EQ(countMethod(log, QStringLiteral("forceGc")), 0);

    ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
    const qint64 both = runTask(rig.controller().memoryInfo()).value_or(0);
    EXPECT_EQ(countMethod(log, QStringLiteral("getMemory")), 1);
    EXPECT_GT(both, own) << "the core's memory is added";
    runTask(rig.controller().requestGc());
    EXPECT_TRUE(waitUntil([&] { return countMethod(log, QStringLiteral("forceGc")) == 1; }));

    DashboardFacade facade;
    MemoryModel& memory = *facade.memory();
    EXPECT_EQ(memory.bytes(), 0);
    EXPECT_EQ(memory.value() + memory.unit(), QStringLiteral("0B"));
    memory.watch();
    EXPECT_TRUE(waitUntil([&] { return memory.bytes() > 0; }));
    EXPECT_EQ(memory.unit(), QStringLiteral("MB"));
    // A second tile shares the figure and the one cycle.
    memory.watch();
    const int asked = countMethod(log, QStringLiteral("getMemory"));
    EXPECT_TRUE(waitUntil([&] { return countMethod(log, QStringLiteral("getMemory")) >= asked + 3; }, 10s));
    spin(400ms);
    const int afterSpin = countMethod(log, QStringLiteral("getMemory"));
    // One cycle: about one question per period, not two.
    EXPECT_LE(afterSpin - asked, 3 + 6);

    memory.unwatch();
    memory.unwatch();
    memory.unwatch(); // one too many changes nothing
    EXPECT_EQ(memory.watchers(), 0);
    spin(300ms);
    const int stopped = countMethod(log, QStringLiteral("getMemory"));
    spin(600ms);
    EXPECT_EQ(countMethod(log, QStringLiteral("getMemory")), stopped) << "no refresh without a tile";
    const double kept = memory.bytes();
    EXPECT_GT(kept, 0) << "the figure stays for the next tile";
}

TEST_F(DashboardRigTest, AddressesShowLoadingAddressAndTimeout) {
    AppRig rig;
    DashboardFacade facade;
    AddressModel& addresses = *facade.addresses();
    state::Root& root = rig.state();
    QSignalSpy local(&addresses, &AddressModel::localChanged);
    QSignalSpy detection(&addresses, &AddressModel::detectionChanged);

    // The first state (loading, no address) is already the container's.
    EXPECT_EQ(addresses.detectionState(), QStringLiteral("loading"));
    root.set(state::networkDetectionProvider,
             NetworkDetectionState{.isLoading = false,
                                   .ipInfo = IpInfo{QStringLiteral("203.0.113.9"), QStringLiteral("jp")}});
    EXPECT_EQ(addresses.detectionState(), QStringLiteral("address"));
    EXPECT_EQ(addresses.ip(), QStringLiteral("203.0.113.9"));
    EXPECT_EQ(addresses.flag(), QString::fromUtf8("\U0001F1EF\U0001F1F5"));
    root.set(state::networkDetectionProvider,
             NetworkDetectionState{.isLoading = true, .ipInfo = std::nullopt});
    EXPECT_EQ(addresses.detectionState(), QStringLiteral("loading"));
    EXPECT_TRUE(addresses.flag().isEmpty());
    root.set(state::networkDetectionProvider,
             NetworkDetectionState{.isLoading = false, .ipInfo = std::nullopt});
    EXPECT_EQ(addresses.detectionState(), QStringLiteral("timeout"));
    EXPECT_EQ(local.count(), 0) << "the local address tile is not told of the public address";

    root.set(state::localIpProvider, std::optional<QString>());
    EXPECT_EQ(addresses.localState(), QStringLiteral("loading"));
    root.set(state::localIpProvider, std::optional<QString>(QString()));
    EXPECT_EQ(addresses.localState(), QStringLiteral("none"));
    root.set(state::localIpProvider, std::optional<QString>(QStringLiteral("fe80::1:2:3:4:5")));
    EXPECT_EQ(addresses.localState(), QStringLiteral("address"));
    EXPECT_EQ(addresses.localIp(), QStringLiteral("fe80::1:2:3:4:5"));
    EXPECT_EQ(detection.count(), 3);
}

TEST_F(DashboardRigTest, EditedTilesAreSavedAndReadBackAfterARestart) {
    using W = DashboardWidget;
    TempHome store;
    const QString file = store.file(QStringLiteral("shared_preferences.json"));
    const QString key = store.file(QStringLiteral("secret.key"));
    {
        AppRig rig;
        // The managers of the view tree, as the shell makes them: a changed settings document is saved
        // after its quiet period.
        ManagerChain managers(rig.controller(), rig.state(), ManagerPorts{});
        DashboardFacade facade;
        // What edit mode stores after a reorder, an addition and a deletion.
        facade.saveWidgets({QStringLiteral("memoryInfo"), QStringLiteral("networkSpeed"),
                            QStringLiteral("tunButton"), QStringLiteral("outboundModeV2")});
        ASSERT_TRUE(waitUntil([&] {
            return rig.desktop.saves > 0 &&
                   rig.desktop.lastSaved.appSettingProps.dashboardWidgets.value(0) == W::memoryInfo;
        }));
        // The client's desktop writes what it is handed into the settings store.
        Preferences preferences(file, std::make_shared<KeyFileDataProtection>(key));
        ASSERT_TRUE(preferences.saveConfig(rig.desktop.lastSaved));
        runTask(preferences.written());
    }
    // The next run reads the store and seeds its containers from it.
    Preferences preferences(file, std::make_shared<KeyFileDataProtection>(key));
    const std::optional<Json> document = preferences.getConfigMap();
    ASSERT_TRUE(document.has_value());
    state::Root next(state::buildConfigOverrides(Config::realFromJson(*document)));
    state::Root* saved = state::processRoot();
    state::setProcessRoot(&next);
    {
        DashboardFacade facade;
        EXPECT_EQ(facade.layout()->tiles()->widgets(),
                  (QList<W>{W::memoryInfo, W::networkSpeed, W::tunButton, W::outboundModeV2}));
        EXPECT_EQ(facade.layout()->addable()->count(), 5);
    }
    state::setProcessRoot(saved);
}

TEST_F(DashboardRigTest, ASampleAnsweredAfterTheStopIsDropped) {
    // The core answers traffic questions late, so a pass of the update loop is still waiting when the
    // proxy stops; its answers must not bring figures back onto the stopped tiles. Stopped at several
    // moments of the pass (each question takes 400 ms, a pass about 1 s with the loop's wait).
    ScopedEnv env{{"STANDIN_REPLY_DELAY_MS", "400"}, {"STANDIN_DELAY_METHODS", "getTraffic,getTotalTraffic"}};
    AppRig rig;
    ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
    DashboardFacade facade;
    LiveTrafficModel& traffic = *facade.traffic();
    for (const auto offset : {100ms, 300ms, 500ms, 700ms, 900ms}) {
        ASSERT_TRUE(runTask(rig.controller().updateStatus(true)));
        ASSERT_TRUE(waitUntil([&] { return rig.store().traffics().length() >= 1; }, 5s));
        spin(offset);
        ASSERT_TRUE(runTask(rig.controller().updateStatus(false)));
        spin(1200ms);
        EXPECT_EQ(rig.store().traffics().length(), 0) << offset.count();
        EXPECT_EQ(traffic.chartPoints().size(), 2) << offset.count();
        EXPECT_EQ(traffic.speedText(), QStringLiteral("↑ 0B/s   ↓ 0B/s")) << offset.count();
    }
}
