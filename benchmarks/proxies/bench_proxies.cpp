// The proxies page with a large profile, on the UI thread:
// - its view models over 10,000 proxies in 500 groups (made, a tab switched, the list scrolled);
// - the page itself in a window (opening it in tab and list style, switching tabs, switching the style,
//   scrolling the list view), with a 1 ms timer watching the UI thread while the cards are made;
// - a delay test of 1,000 proxies through the controller against the stand-in core, with the page open
//   in a shown window (the results reach its cards, frames drawn) and the same watch: the longest gap
//   between its ticks is the longest block (longest_block_ms; the thread's CPU time in it,
//   longest_block_cpu_ms). The groups read again after the test's quiet period are watched apart
//   (reread_block_ms and reread_block_cpu_ms).
// Needs the stand-in core beside this executable. BENCH_INNER=<QML> measures that QML in place of the
// page (for comparing the cost of parts). BENCH_EMOJI_NAMES=1 names the large profile's groups and
// proxies as subscriptions often do, with a flag, a keycap or a joined emoji in front ("🇭🇰 node 7-3").

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>

#include "../support/block_watch.h"
#include "../support/no_desktop.h"
#include "app/composition_root.h"
#include "bridge/core_controller.h"
#include "bridge/core_service.h"
#include "common/app_path.h"
#include "state/containers/database.h"
#include "state/containers/derived.h"
#include "state/containers/runtime.h"
#include "state/containers/settings.h"
#include "state/qml/state_value.h"
#include "storage/database/database.h"
#include "ui/app/proxies/proxies_list_model.h"
#include "ui/app/proxies/proxies_tabs_model.h"
#include "ui/app/proxies/proxy_cards_model.h"
#include "ui/app/qml_surface.h"

Q_IMPORT_QML_PLUGIN(Varnel_ProxiesPlugin)

using namespace varnel;
using namespace varnel::ui;

namespace {

constexpr int kGroups = 500;
constexpr int kPerGroup = 20; // 10,000 proxies

QString emojiPrefix(int n) {
    static const bool emoji = qEnvironmentVariableIntValue("BENCH_EMOJI_NAMES") != 0;
    if (!emoji) {
        return {};
    }
    static const QStringList prefixes{
        QStringLiteral("\U0001F1ED\U0001F1F0 "), QStringLiteral("\U0001F1EF\U0001F1F5 "),
        QStringLiteral("1\uFE0F\u20E3 "), QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467 "),
        QStringLiteral("\U0001F1FA\U0001F1F8 ")};
    return prefixes[n % prefixes.size()];
}
QString groupName(int g) {
    return emojiPrefix(g) + QStringLiteral("Group %1").arg(g);
}
QString nodeName(int g, int i) {
    return emojiPrefix(g + i) + QStringLiteral("node %1-%2").arg(g).arg(i);
}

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
        top.all.append(Proxy{.name = groupName(g), .type = QStringLiteral("Selector"), .now = {}});
    }
    groups.append(top);
    for (int g = 1; g < kGroups; ++g) {
        Group group{.type = g % 3 == 0 ? GroupType::URLTest : GroupType::Selector,
                    .all = {},
                    .now = std::nullopt,
                    .hidden = false,
                    .testUrl = std::nullopt,
                    .icon = {},
                    .name = groupName(g)};
        for (int i = 0; i < kPerGroup; ++i) {
            group.all.append(Proxy{.name = nodeName(g, i), .type = QStringLiteral("Shadowsocks"), .now = {}});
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
            profile.unfoldSet.insert(groupName(g));
        }
        root = std::make_unique<state::Root>(
            std::vector<state::Override>{state::profilesProvider.overrideWithValue({profile}),
                                         state::currentProfileIdProvider.overrideWithValue(profile.id)});
        root->set(state::viewSizeProvider, QSizeF(1200, 800));
        root->set(state::groupsProvider, largeGroups());
        DelayMap delays;
        for (int g = 1; g < kGroups; ++g) {
            for (int i = 0; i < kPerGroup; i += 2) {
                delays[root->read(state::appSettingProvider).testUrl].insert(nodeName(g, i),
                                                                             (g * 37 + i * 11) % 900 - 50);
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
        cards.setGroupName(groupName(g));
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

// ---- the page itself ---------------------------------------------------------------------------

using bench::BlockWatch;

// The page in a window over the large profile's containers. Times are of the UI thread: making the
// page's items, then polishing and drawing one frame (software drawing on the offscreen platform, so
// the figures include the drawing as well). The window and its navigator exist before the clock runs.
struct PageWindow {
    LargeRoot large;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* navigator = nullptr;
    std::unique_ptr<QQmlComponent> pageComponent;
    std::unique_ptr<QQuickItem> page;

    // The settings containers drop a value nobody watches; this keeps the style's.
    state::Subscription keepStyle;

    explicit PageWindow(const QString& style = QStringLiteral("tab")) {
        keepStyle = large.root->listen<ProxiesStyleProps>(
            state::proxiesStyleSettingProvider, [](const ProxiesStyleProps*, const ProxiesStyleProps&) {});
        large.root->set(state::proxiesStyleSettingProvider,
                        ProxiesStyleProps{}.copyWith({.type = enumFromName<ProxiesType>(style)}));
        state::setProcessRoot(large.root.get());
        registerQmlSurface(engine);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Varnel.Components\n"
                          "Window { width: 1200; height: 800; visible: true\n"
                          "  Navigator { objectName: 'nav'; anchors.fill: parent } }",
                          QUrl(QStringLiteral("qrc:/bench_window.qml")));
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        if (!window) {
            qFatal("%s", qPrintable(component.errorString()));
        }
        // As in the client, whose application engine lets its window incubate asynchronous items
        // between frames.
        engine.setIncubationController(window->incubationController());
        navigator = window->findChild<QQuickItem*>(QStringLiteral("nav"));
        QByteArray inner = qgetenv("BENCH_INNER");
        if (inner.isEmpty()) {
            inner = "ProxiesView { anchors.fill: parent }";
        }
        pageComponent = std::make_unique<QQmlComponent>(&engine);
        pageComponent->setData("import QtQuick\nimport Varnel.App\nimport Varnel.Components\n"
                               "import Varnel.Proxies\n" +
                                   inner,
                               QUrl(QStringLiteral("qrc:/bench_page.qml")));
        frame();
    }
    ~PageWindow() {
        page.reset();
        window.reset();
        state::setProcessRoot(nullptr);
    }
    // Makes the page in the navigator and draws the first frame.
    QQuickItem* open() {
        QElapsedTimer t;
        t.start();
        page.reset(qobject_cast<QQuickItem*>(pageComponent->beginCreate(engine.rootContext())));
        if (!page) {
            qFatal("%s", qPrintable(pageComponent->errorString()));
        }
        page->setParentItem(qvariant_cast<QQuickItem*>(navigator->property("baseLayer")));
        pageComponent->completeCreate();
        const double made = double(t.nsecsElapsed()) / 1e6;
        frame();
        lastWorkMs += made;
        return page.get();
    }
    void close() {
        page.reset();
        frame();
    }
    // The UI thread's own work (events, bindings, layout) and the drawing of the frame, apart.
    double lastWorkMs = 0;
    double lastDrawMs = 0;
    void frame() {
        QElapsedTimer t;
        t.start();
        QCoreApplication::processEvents();
        lastWorkMs += double(t.nsecsElapsed()) / 1e6;
        t.restart();
        window->grabWindow();
        lastDrawMs = double(t.nsecsElapsed()) / 1e6;
    }
    void resetClock() {
        lastWorkMs = 0;
        lastDrawMs = 0;
    }
    // Runs the event loop (frames included) until no card is still being made and a few quiet frames
    // have passed; answers how long that took.
    double settle() {
        QElapsedTimer t;
        t.start();
        QQmlIncubationController* incubation = engine.incubationController();
        qint64 quietSince = -1;
        while (t.elapsed() < 3000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const bool busy = incubation && incubation->incubatingObjectCount() > 0;
            if (busy) {
                quietSince = -1;
            } else if (quietSince < 0) {
                quietSince = t.elapsed();
            } else if (t.elapsed() - quietSince > 100) {
                break;
            }
        }
        return double(t.elapsed() - (quietSince < 0 ? 0 : t.elapsed() - quietSince));
    }
};

// Means of the two parts over the iterations.
// Per iteration: the action and its first frame, then the event loop until every card is made, while
// a 1 ms timer watches the UI thread. The longest block is the iteration's time.
// The first iteration also loads the page's types; it is reported apart ("cold").
struct Parts {
    double first = 0, settled = 0, longest = 0, cold = 0;
    int n = 0;
    void report(benchmark::State& state) const {
        state.counters["first_frame_ms"] = n ? first / n : 0;
        state.counters["all_cards_ms"] = n ? settled / n : 0;
        state.counters["longest_block_ms"] = longest;
        state.counters["cold_block_ms"] = cold;
    }
};

template <typename Action>
void measure(benchmark::State& state, PageWindow& page, Parts& parts, Action action) {
    BlockWatch watch;
    watch.start();
    QElapsedTimer t;
    t.start();
    action();
    page.frame();
    const double first = double(t.nsecsElapsed()) / 1e6;
    const double settled = first + page.settle();
    const double block = std::max(watch.stopMs(), first);
    if (parts.n == 0 && parts.cold == 0) {
        parts.cold = block; // not counted in the others
        state.SetIterationTime(block / 1000);
        parts.cold = std::max(parts.cold, 1e-9);
        return;
    }
    parts.first += first;
    parts.settled += settled;
    parts.longest = std::max(parts.longest, block);
    ++parts.n;
    state.SetIterationTime(block / 1000);
}

void BM_PageOpen(benchmark::State& state) {
    PageWindow page(state.range(0) == 0 ? QStringLiteral("tab") : QStringLiteral("list"));
    Parts parts;
    for (auto _ : state) {
        measure(state, page, parts, [&] { page.open(); });
        page.close();
        page.settle();
    }
    parts.report(state);
}

void BM_PageSwitchTab(benchmark::State& state) {
    PageWindow page;
    QQuickItem* root = page.open();
    page.settle();
    auto* tabs =
        root->findChild<QObject*>(QStringLiteral("proxiesTabView"))->property("tabs").value<QObject*>();
    int index = 1;
    Parts parts;
    for (auto _ : state) {
        measure(state, page, parts, [&] { QMetaObject::invokeMethod(tabs, "select", Q_ARG(int, index)); });
        // A neighbour every other time, a jump across many tabs otherwise.
        index = (index % 2) ? index + 1 : index + 37;
        index = index % 499 + 1;
    }
    parts.report(state);
}

void BM_PageSwitchStyle(benchmark::State& state) {
    PageWindow page;
    page.open();
    page.settle();
    bool list = false;
    Parts parts;
    for (auto _ : state) {
        list = !list;
        measure(state, page, parts, [&] {
            page.large.root->set(
                state::proxiesStyleSettingProvider,
                ProxiesStyleProps{}.copyWith({.type = list ? ProxiesType::list : ProxiesType::tab}));
        });
    }
    parts.report(state);
}

// Frames of a steady scroll through the list view (40 px a frame, as a quick fling); the median and
// the slowest frame are reported.
void BM_ListScrollFrames(benchmark::State& state) {
    PageWindow page(QStringLiteral("list"));
    QQuickItem* root = page.open();
    page.settle();
    auto* flick = root->findChild<QQuickItem*>(QStringLiteral("proxiesListFlickable"));
    if (!flick) {
        state.SkipWithError("the list view did not open");
        return;
    }
    std::vector<double> frames;
    std::vector<double> work;
    double y = 0;
    const double end = flick->property("contentHeight").toDouble() - flick->height();
    for (auto _ : state) {
        y += 40;
        if (y > end) {
            y = 0;
        }
        page.resetClock();
        QElapsedTimer t;
        t.start();
        flick->setProperty("contentY", y);
        page.frame();
        const double seconds = double(t.nsecsElapsed()) / 1e9;
        frames.push_back(seconds * 1000);
        work.push_back(seconds * 1000 - page.lastDrawMs);
        state.SetIterationTime(seconds);
    }
    std::sort(frames.begin(), frames.end());
    std::sort(work.begin(), work.end());
    state.counters["work_median_ms"] = work[work.size() / 2];
    state.counters["work_max_ms"] = work.back();
    state.counters["median_ms"] = frames[frames.size() / 2];
    state.counters["p95_ms"] = frames[frames.size() * 95 / 100];
    state.counters["max_ms"] = frames.back();
}

// ---- delay test of 1,000 proxies against the stand-in core ---------------------------------------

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
    // The proxies page itself is open meanwhile, in a shown window drawn as the client draws it, so
    // that every result reaches the cards on screen.
    QQmlEngine engine;
    registerQmlSurface(engine);
    QQmlComponent windowComponent(&engine);
    windowComponent.setData("import QtQuick\nimport Varnel.Components\n"
                            "Window { width: 1200; height: 800; visible: true\n"
                            "  Navigator { objectName: 'nav'; anchors.fill: parent } }",
                            QUrl(QStringLiteral("qrc:/bench_delay_window.qml")));
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(windowComponent.create()));
    if (!window) {
        state.SkipWithError("the window could not be made");
        return;
    }
    engine.setIncubationController(window->incubationController());
    QQmlComponent pageComponent(&engine);
    pageComponent.setData("import QtQuick\nimport Varnel.Proxies\nProxiesView { anchors.fill: parent }",
                          QUrl(QStringLiteral("qrc:/bench_delay_page.qml")));
    std::unique_ptr<QQuickItem> page(
        qobject_cast<QQuickItem*>(pageComponent.beginCreate(engine.rootContext())));
    if (!page) {
        state.SkipWithError(qPrintable(pageComponent.errorString()));
        return;
    }
    page->setParentItem(qvariant_cast<QQuickItem*>(
        window->findChild<QQuickItem*>(QStringLiteral("nav"))->property("baseLayer")));
    pageComponent.completeCreate();
    root.controller().toggleUnfold(QStringLiteral("Proxy"));
    {
        // Until no card is still being made.
        QQmlIncubationController* incubation = engine.incubationController();
        QElapsedTimer made;
        made.start();
        do {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        } while (made.elapsed() < 10000 && (made.elapsed() < 200 || incubation->incubatingObjectCount() > 0));
    }

    BlockWatch watch;
    double longest = 0;
    double longestCpu = 0;
    double rereadCpu = 0;
    double reread = 0;
    int measured = 0;
    int failed = 0;
    for (auto _ : state) {
        root.store().clearDelays();
        QCoreApplication::processEvents();
        watch.start();
        QCoro::waitFor(root.controller().delayTest(names, std::nullopt));
        longest = std::max(longest, watch.stopMs());
        longestCpu = std::max(longestCpu, watch.longestCpuMs());
        measured = failed = 0;
        const auto byName = root.store().delayTable().value(testUrl);
        for (auto it = byName.begin(); it != byName.end(); ++it) {
            (it->value_or(0) > 0 ? measured : failed) += 1;
        }
        // The test's end reads the groups again after the quiet period (for the delay order); that
        // reading is watched apart, and is over before the next test starts.
        state.PauseTiming();
        watch.start();
        QElapsedTimer quiet;
        quiet.start();
        while (quiet.elapsed() < 1500) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        reread = std::max(reread, watch.stopMs());
        rereadCpu = std::max(rereadCpu, watch.longestCpuMs());
        state.ResumeTiming();
    }
    state.counters["longest_block_ms"] = longest;
    state.counters["longest_block_cpu_ms"] = longestCpu;
    state.counters["reread_block_ms"] = reread;
    state.counters["reread_block_cpu_ms"] = rereadCpu;
    state.counters["measured"] = measured;
    state.counters["failed"] = failed;
    page.reset();
    window.reset();
    QCoro::waitFor(service.shutdown(true));
    QCoro::waitFor(db.close());
    upstreamThread.quit();
    upstreamThread.wait();
}

BENCHMARK(BM_ModelsOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TabSwitch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListScrollStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DelayArrives)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PageOpen)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(11);
BENCHMARK(BM_PageSwitchTab)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(41);
BENCHMARK(BM_PageSwitchStyle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(21);
BENCHMARK(BM_ListScrollFrames)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_DelayTest1000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
