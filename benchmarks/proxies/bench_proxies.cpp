// The proxies page with a large profile, on the UI thread:
// - its view models over 10,000 proxies in 500 groups (made, a tab switched, the list scrolled);
// - a delay test of 1,000 proxies through the controller against the stand-in core, with a 1 ms
//   timer watching the UI thread: the longest gap between its ticks is the longest block.
// Needs the stand-in core beside this executable.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <algorithm>

#include "app/composition_root.h"
#include "bridge/core_controller.h"
#include "bridge/core_service.h"
#include "common/app_path.h"
#include "state/containers/database.h"
#include "state/containers/derived.h"
#include "state/containers/runtime.h"
#include "state/containers/settings.h"
#include "storage/database/database.h"
#include "ui/app/proxies/proxies_list_model.h"
#include "ui/app/proxies/proxies_tabs_model.h"
#include "ui/app/proxies/proxy_cards_model.h"

using namespace varnel;
using namespace varnel::ui;

namespace {

constexpr int kGroups = 500;
constexpr int kPerGroup = 20; // 10,000 proxies

// 500 groups of 20 proxies each; the first group chooses among the other groups.
QList<Group> largeGroups() {
    QList<Group> groups;
    Group top{.type = GroupType::Selector,
              .all = {},
              .now = std::nullopt,
              .hidden = false,
              .testUrl = std::nullopt,
              .icon = {},
              .name = QStringLiteral("Proxy")};
    for (int g = 1; g < kGroups; ++g) {
        top.all.append(
            Proxy{.name = QStringLiteral("Group %1").arg(g), .type = QStringLiteral("Selector"), .now = {}});
    }
    groups.append(top);
    for (int g = 1; g < kGroups; ++g) {
        Group group{.type = g % 3 == 0 ? GroupType::URLTest : GroupType::Selector,
                    .all = {},
                    .now = std::nullopt,
                    .hidden = false,
                    .testUrl = std::nullopt,
                    .icon = {},
                    .name = QStringLiteral("Group %1").arg(g)};
        for (int i = 0; i < kPerGroup; ++i) {
            group.all.append(Proxy{.name = QStringLiteral("node %1-%2").arg(g).arg(i),
                                   .type = QStringLiteral("Shadowsocks"),
                                   .now = {}});
        }
        groups.append(group);
    }
    return groups;
}

struct LargeRoot {
    Profile profile = Profile::normal(QStringLiteral("Large"));
    std::unique_ptr<state::Root> root;
    LargeRoot() {
        for (int g = 1; g < kGroups; g += 2) {
            profile.unfoldSet.insert(QStringLiteral("Group %1").arg(g));
        }
        root = std::make_unique<state::Root>(
            std::vector<state::Override>{state::profilesProvider.overrideWithValue({profile}),
                                         state::currentProfileIdProvider.overrideWithValue(profile.id)});
        root->set(state::viewSizeProvider, QSizeF(1200, 800));
        root->set(state::groupsProvider, largeGroups());
        DelayMap delays;
        for (int g = 1; g < kGroups; ++g) {
            for (int i = 0; i < kPerGroup; i += 2) {
                delays[root->read(state::appSettingProvider).testUrl].insert(
                    QStringLiteral("node %1-%2").arg(g).arg(i), (g * 37 + i * 11) % 900 - 50);
            }
        }
        root->set(state::delayDataSourceProvider, delays);
    }
};

void BM_ModelsOpen(benchmark::State& state) {
    LargeRoot large;
    for (auto _ : state) {
        ProxiesTabsModel tabs;
        tabs.attach(*large.root, [](const QString&) {});
        ProxyCardsModel cards;
        cards.setGroupName(tabs.currentName());
        cards.attach(*large.root);
        ProxiesListModel list;
        list.attach(*large.root);
        list.setViewport(0, 800, 1200);
        benchmark::DoNotOptimize(cards.data(cards.index(0), CardDelayTextRole));
    }
}

void BM_TabSwitch(benchmark::State& state) {
    LargeRoot large;
    ProxyCardsModel cards;
    cards.attach(*large.root);
    int g = 1;
    for (auto _ : state) {
        cards.setGroupName(QStringLiteral("Group %1").arg(g));
        for (int i = 0; i < 20; ++i) { // the cards a grid shows
            benchmark::DoNotOptimize(cards.data(cards.index(i), CardDelayTextRole));
            benchmark::DoNotOptimize(cards.data(cards.index(i), CardSelectedRole));
        }
        g = g % (kGroups - 1) + 1;
    }
}

void BM_ListScrollStep(benchmark::State& state) {
    LargeRoot large;
    ProxiesListModel list;
    list.attach(*large.root);
    double y = 0;
    const double end = list.contentHeight() - 800;
    for (auto _ : state) {
        list.setViewport(y, 800, 1200);
        y += 37;
        if (y > end) {
            y = 0;
        }
    }
}

void BM_DelayArrives(benchmark::State& state) {
    // One stored delay while the page's models show a window of cards.
    LargeRoot large;
    ProxiesListModel list;
    list.attach(*large.root);
    list.setViewport(5000, 800, 1200);
    const QString url = large.root->read(state::appSettingProvider).testUrl;
    qint64 v = 1;
    for (auto _ : state) {
        state::DelayDataSource{*large.root}.setDelay(url, QStringLiteral("node 7-3"), v++);
        QCoreApplication::processEvents();
    }
}

// ---- delay test of 1,000 proxies against the stand-in core ---------------------------------------

class NoDesktop : public DesktopPort {
public:
    QCoro::Task<void> stopSystemProxy() override { co_return; }
    QCoro::Task<void> destroyTray() override { co_return; }
    QCoro::Task<void> hideToTray() override { co_return; }
    void exitProcess() override {}
    QCoro::Task<bool> saveConfig(Config) override { co_return true; }
    std::vector<NetworkInterfaceInfo> networkInterfaces() override { return {}; }
    Brightness systemBrightness() override { return Brightness::light; }
};

// An HTTP proxy on its own thread that answers every test itself (CONNECT granted, then 204).
class Upstream : public QObject {
public:
    quint16 port = 0;
    void start() {
        auto* server = new QTcpServer(this);
        server->listen(QHostAddress::LocalHost, 0);
        port = server->serverPort();
        connect(server, &QTcpServer::newConnection, server, [server] {
            while (QTcpSocket* socket = server->nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, buffer] {
                    *buffer += socket->readAll();
                    while (buffer->contains("\r\n\r\n")) {
                        const qsizetype end = buffer->indexOf("\r\n\r\n") + 4;
                        const bool connectRequest = buffer->startsWith("CONNECT ");
                        buffer->remove(0, end);
                        socket->write(connectRequest
                                          ? "HTTP/1.1 200 Connection established\r\n\r\n"
                                          : "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n");
                    }
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
};

// The longest gap between ticks of a 1 ms timer: how long the UI thread was kept from its events.
class BlockWatch : public QObject {
public:
    BlockWatch() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
    }
    void start() {
        m_clock.start();
        m_last = 0;
        m_longest = 0;
        m_timer.start();
    }
    double stopMs() {
        m_timer.stop();
        return double(m_longest) / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

void BM_DelayTest1000(benchmark::State& state) {
    QThread upstreamThread;
    upstreamThread.start();
    Upstream upstream;
    upstream.moveToThread(&upstreamThread);
    QMetaObject::invokeMethod(
        &upstream, [&] { upstream.start(); }, Qt::BlockingQueuedConnection);
    QTcpServer closed; // a port nobody answers: its probe picks a free one and closes it
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 deadPort = closed.serverPort();
    closed.close();

    QTemporaryDir home;
    const QString dir = home.path();
    appPath() = AppPath(KnownFolders{[dir]() -> std::optional<QString> { return dir; }, {}, {}}, dir);
    QByteArray text = "proxies:\n";
    QStringList names;
    for (int i = 0; i < 1000; ++i) {
        const QByteArray port = QByteArray::number(i % 4 == 3 ? deadPort : upstream.port);
        text += "  - {name: \"node-" + QByteArray::number(i) +
                "\", type: http, server: 127.0.0.1, port: " + port + "}\n";
        names.append(QStringLiteral("node-%1").arg(i));
    }
    text += "proxy-groups:\n  - name: Proxy\n    type: select\n    proxies:\n";
    for (int i = 0; i < 1000; ++i) {
        text += "      - \"node-" + QByteArray::number(i) + "\"\n";
    }
    text += "rules:\n  - MATCH,Proxy\n";
    QDir().mkpath(dir + QStringLiteral("/profiles"));
    QFile file(dir + QStringLiteral("/profiles/7.yaml"));
    file.open(QIODevice::WriteOnly);
    file.write(text);
    file.close();

    CoreEventManager events;
    CoreServiceOptions options;
    const QString corePath = QCoreApplication::applicationDirPath() + QStringLiteral("/OrvaneCore");
    options.corePath = [corePath] { return corePath; };
    options.eventManager = &events;
    options.helperPort = 1;
    CoreService service(options);
    CoreController core(service);
    HeadlessUi ui;
    NoDesktop desktop;
    SetupHooks hooks;
    hooks.applyManagedRuleOverride = [](Profile, Json config) -> QCoro::Task<Json> { co_return config; };
    hooks.userAgent = [] { return QStringLiteral("Varnel/v1.0.0+1 bench Platform/windows"); };
    Database db(dir + QStringLiteral("/database.sqlite"));
    CompositionOptions composition;
    composition.database = &db;
    composition.core = &core;
    composition.ui = &ui;
    composition.desktop = &desktop;
    composition.hooks = hooks;
    composition.events = &events;
    CompositionRoot root(composition);
    Config config;
    config.currentProfileId = 7;
    config.patchKestrixConfig.mixedPort = 0;
    const QString testUrl = QStringLiteral("http://127.0.0.1:%1/generate_204").arg(upstream.port);
    config.appSettingProps.testUrl = testUrl;
    root.store().setConfig(config);
    Profile profile;
    profile.id = 7;
    profile.label = QStringLiteral("Thousand");
    root.store().putProfile(profile);

    root.controller().attach();
    QCoro::waitFor(root.controller().connectCore());
    QCoro::waitFor(root.controller().initCore());
    QCoro::waitFor(root.controller().setupConfig({}));
    QCoro::waitFor(root.controller().updateGroups());
    if (root.store().coreStatus() != CoreStatus::connected || root.store().groups().isEmpty()) {
        state.SkipWithError("the stand-in core did not start");
        return;
    }
    // The page's list shows a window of the group meanwhile, as it would on screen.
    ProxiesListModel list;
    list.attach(root.stateRoot());
    root.controller().toggleUnfold(QStringLiteral("Proxy"));
    list.setViewport(0, 800, 1200);

    BlockWatch watch;
    double longest = 0;
    int measured = 0;
    int failed = 0;
    for (auto _ : state) {
        root.store().clearDelays();
        QCoreApplication::processEvents();
        watch.start();
        QCoro::waitFor(root.controller().delayTest(names, std::nullopt));
        longest = std::max(longest, watch.stopMs());
        measured = failed = 0;
        const auto byName = root.store().delayTable().value(testUrl);
        for (auto it = byName.begin(); it != byName.end(); ++it) {
            (it->value_or(0) > 0 ? measured : failed) += 1;
        }
    }
    state.counters["longest_block_ms"] = longest;
    state.counters["measured"] = measured;
    state.counters["failed"] = failed;
    QCoro::waitFor(service.shutdown(true));
    QCoro::waitFor(db.close());
    upstreamThread.quit();
    upstreamThread.wait();
}

BENCHMARK(BM_ModelsOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TabSwitch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListScrollStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DelayArrives)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DelayTest1000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
