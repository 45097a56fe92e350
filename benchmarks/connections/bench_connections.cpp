// The connections and logs pages under load (run with QT_QPA_PLATFORM=offscreen; the end-to-end cases
// need the stand-in core beside this executable). Everything runs in a temporary home. Frames are drawn
// by Qt Quick's software scene graph on the UI thread, as the client draws them.
//
// ConnectionsWorker/30000: what the worker does each second for 30,000 live connections: rows for the
// new list (unchanged connections keep theirs), the search, the difference from the shown rows.
// ConnectionsUiRefresh/30000/<churn per mille>: what the UI thread does with a refresh once the worker
// is done: the difference applied to the model (runs of removed, inserted and changed rows, never a
// reset) a stage of runs per frame, each followed by a frame drawn (polish, scene-graph sync, drawing)
// of a list view with the connections page's own row items. The frame is grabbed, so the whole window
// is drawn into a new image each time: more than the partial repaint of a shown window (an upper
// bound of the drawing; ConnectionsEndToEnd draws as the client does). Not the fetch, the decoding or
// the core's events (ConnectionsEndToEnd has those). Counters: mean_ms and worst_ms per frame, refresh_ms
// (all frames of one refresh), frames (per refresh). ConnectionsModelOnly/30000: the same difference applied
// to the model without a view. LogsWorker/10000 and LogsUiFrame/10000: a log list of 10,000 lines in follow
// mode receiving 1,000 lines a second, taken once per 300 ms window (300 lines in, 300 out), worker and
// UI-thread parts (the latter with the logs page's own row items, the frame drawn).
// ConnectionsEndToEnd/30000: the connections page itself (ConnectionsView in a shown window, opened
// over the tools page) on the stand-in core's 30,000 made-up connections (2 % replaced and a tenth of
// the counters moving each second), fetching through the client's controller, whose core-event
// handler takes the request record the core sends for every ended connection. Counters: mean_ms and
// worst_ms (UI-thread CPU time per refresh, everything included: the socket, the reply line, the
// core's events and their handling, the model, the view, the frames drawn, waking up), ms_per_s (the
// same per second of wall time), refresh_s (wall time per refresh: the page asks once a second),
// stall_ms (the single event that took the most CPU time; its receiver in the label), draw_ms (of
// each refresh, the frames' scene-graph sync and drawing), frames (drawn per refresh),
// requests_per_s (request records handled), fetch_ms and fetch_worst_ms (wall time from asking the
// controller for the connections to having them decoded). What it leaves out: the window is offscreen
// with no pointer over it and holds only the tools page and this one, so the hover Qt delivers again
// through every shown row in each frame while a pointer rests over the list, the other pages' items
// and the copy of each frame to the display are not in it. benchmarks/client measures the client with
// those.
// ConnectionsPageClosed/30000: the same load with the page closed (the window on the tools page, the
// client's controller taking the core's events): ms_per_s, stall_ms and requests_per_s as above.
// LogsEndToEnd/10000: the core's log stream at 1,000 lines a second into a 10,000-line list shown in
// follow mode; the same counters per second.
// ConnectionsSoak/<connections>/<page>: memory over SOAK_SECONDS (default 120) with the client's
// controller and event handling on the stand-in core's made-up connections; with 1 the connections
// page open (over the tools page, in a shown window), with 2 the same window on the tools page and the
// page never opened (the client with the page closed: 1 minus 2 is what the page holds), with 0 no
// window or QML engine at all. Memory is read every second; each 10 s window prints its lowest and
// highest reading (a refresh holds megabytes for a moment). Run each case in a process of its own
// (--benchmark_filter), since memory is not given back between cases. Counters: rss_low_* (a window's
// lowest reading: what stays between refreshes) at 10 s, at 2 min (or the end) and at the end,
// rss_high_* (a window's highest) at 2 min and at the end, rss_peak_mb and private_peak_mb (the
// highest of all), private_low_end_mb and private_high_end_mb, low_growth_mb and high_growth_mb
// (from 2 min to the end). With
// SOAK_DETAIL=1 each 10 s line is followed by where the memory was at its lowest reading: what malloc
// has handed out and not got back (the data held), what it keeps free, the large blocks mapped on
// their own, and the resident pages of the main heap, of other anonymous memory (the workers' arena,
// the JS heap, stacks) and of files; SOAK_TRIM_PROBE=1 adds how much a malloc_trim at that moment
// would give back (little: the free memory left resident is in pages that still hold live blocks).
// ConnectionsPageInput/30000: the longest the UI thread kept input waiting (a 1 ms timer's largest
// gap) while the page opens with 30,000 rows and while "close all" empties and refills it (the
// 30,000 request records that come back handled by the client's handler: close_all_requests); of the
// opening, the page's making alone (open_create_ms: the longest gap from the call that makes it until
// it has its list, the parts it makes over the next frames included) and the longest gap once it
// exists, while its rows arrive and refresh (open_rows_gap_ms). Each opening is in a new window with a
// new engine (every file the page uses is compiled again), over a page of the client drawn first
// (the tools page it is opened from), made before the watch starts. The *_cpu_ms counters give the
// thread's own CPU time in the longest gap; the label names the single event that took the most CPU
// time while the rows arrived and after close all.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickRenderControl>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <random>
#include <span>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "../support/block_watch.h"
#include "../support/no_desktop.h"
#include "app/app_controller.h"
#include "app/app_ports.h"
#include "app/app_store.h"
#include "app/composition_root.h"
#include "bridge/core_controller.h"
#include "bridge/core_event_manager.h"
#include "bridge/core_service.h"
#include "common/timings.h"
#include "platform/process_memory.h"
#include "state/containers/runtime.h"
#include "state/qml/state_value.h"
#include "storage/database/database.h"
#include "ui/app/connections/connections_view_model.h"
#include "ui/app/connections/list_snapshots.h"
#include "ui/app/connections/log_list_model.h"
#include "ui/app/connections/logs_view_model.h"
#include "ui/app/connections/search_list_view_model.h"
#include "ui/app/connections/tracker_list_model.h"
#include "ui/app/qml_surface.h"

Q_IMPORT_QML_PLUGIN(Varnel_ConnectionsPlugin)

using namespace varnel;
using namespace varnel::ui;
using namespace varnel::ui::connections;

namespace {

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// ---- made-up connections, as a busy machine has them -------------------------------------------------

class Traffic {
public:
    explicit Traffic(int count, int churnPerMille = 20) : m_churnPerMille(churnPerMille) {
        for (int i = 0; i < count; ++i) {
            m_live << make();
        }
    }
    // One second: 2 % end at random places, as many new ones come at the end, a tenth of the
    // counters move.
    const QList<TrackerInfo>& next() {
        const int churn = static_cast<int>(m_live.size() * m_churnPerMille / 1000);
        for (int i = 0; i < churn; ++i) {
            m_live.removeAt(static_cast<qsizetype>(m_random() % static_cast<std::uint64_t>(m_live.size())));
        }
        for (int i = 0; i < churn; ++i) {
            m_live << make();
        }
        for (TrackerInfo& t : m_live) {
            if (m_random() % 10 == 0) {
                t.download += static_cast<qint64>(m_random() % 100000);
            }
        }
        return m_live;
    }
    const QList<TrackerInfo>& live() const { return m_live; }

private:
    TrackerInfo make() {
        const int n = ++m_serial;
        TrackerInfo t;
        t.id = QStringLiteral("synthetic-%1").arg(n);
        t.start = QDateTime::currentDateTime().addSecs(-static_cast<qint64>(m_random() % 3600));
        t.metadata.network = QStringLiteral("tcp");
        t.metadata.host = QStringLiteral("s%1.synthetic.test").arg(n);
        t.metadata.destinationIP = QStringLiteral("10.0.%1.%2").arg(n / 256 % 256).arg(n % 256);
        t.metadata.destinationPort = QStringLiteral("443");
        t.metadata.sourceIP = QStringLiteral("127.0.0.1");
        t.metadata.sourcePort = QString::number(20000 + n % 40000);
        t.metadata.process = QStringLiteral("browser");
        t.chains = {QStringLiteral("node-%1").arg(n % 16), QStringLiteral("Proxy")};
        t.rule = QStringLiteral("DOMAIN-SUFFIX");
        t.rulePayload = QStringLiteral("synthetic.test");
        t.upload = static_cast<qint64>(m_random() % 100000);
        t.download = static_cast<qint64>(m_random() % 10000000);
        return t;
    }

    int m_churnPerMille;
    QList<TrackerInfo> m_live;
    int m_serial = 0;
    std::mt19937_64 m_random{42};
};

// ---- a list view with the pages' own rows, in a shown window ------------------------------------------

// The connections page's row (with its close button) and the logs page's row, as the pages make them.
const char* kRowDelegate = R"(
import QtQuick
import Varnel.Components
import Varnel.Connections
TrackerInfoItem {
    listModel: ListView.view ? ListView.view.model : null
    trailingControl: closeButton
    Component {
        id: closeButton
        CommonMinIconButtonTheme { CommonIconButton { icon: "block" } }
    }
})";

const char* kLogDelegate = R"(
import QtQuick
import Varnel.Connections
LogItem {})";

struct ListScene {
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQmlComponent> row;
    QQuickItem* list = nullptr;

    ListScene(QAbstractItemModel* model, const char* delegate) {
        registerQmlSurface(engine);
        window = std::make_unique<QQuickWindow>();
        window->resize(800, 900);
        row = std::make_unique<QQmlComponent>(&engine);
        row->setData(delegate, QUrl(QStringLiteral("qrc:/bench/Row.qml")));
        if (row->isError()) {
            qFatal("%s", qPrintable(row->errorString()));
        }
        QQmlComponent c(&engine);
        c.setData("import QtQuick\nimport Varnel.Components\n"
                  "CommonListView { width: 800; height: 900; reuseItems: true; clamping: true }",
                  QUrl(QStringLiteral("qrc:/bench/List.qml")));
        list = qobject_cast<QQuickItem*>(c.create());
        if (!list) {
            qFatal("%s", qPrintable(c.errorString()));
        }
        list->setProperty("delegate", QVariant::fromValue(row.get()));
        list->setProperty("model", QVariant::fromValue(model));
        list->setParentItem(window->contentItem());
        window->show();
        frame();
    }
    ~ListScene() { delete list; }

    // One frame drawn now, on this thread: the polish pass, the scene graph's sync and the software
    // renderer's drawing, of the whole window into a new image (a shown window repaints only what
    // changed). Besides, a shown window draws by itself whenever the event loop runs and something
    // asked for a frame, as the client's does.
    void frame() { (void)window->grabWindow(); }
};

void report(benchmark::State& state, const std::vector<double>& ms) {
    double sum = 0, worst = 0;
    for (double v : ms) {
        sum += v;
        worst = std::max(worst, v);
    }
    state.counters["mean_ms"] = ms.empty() ? 0 : sum / static_cast<double>(ms.size());
    state.counters["worst_ms"] = worst;
}

void ConnectionsWorker(benchmark::State& state) {
    Traffic traffic(static_cast<int>(state.range(0)));
    std::shared_ptr<const TrackerSnapshot> snapshot = updateConnections(nullptr, traffic.live(), {}).snapshot;
    std::vector<double> ms;
    for (auto _ : state) {
        state.PauseTiming();
        QList<TrackerInfo> list = traffic.next();
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        TrackerUpdate update = updateConnections(snapshot, std::move(list), {});
        ms.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        snapshot = update.snapshot;
        state.counters["steps"] = static_cast<double>(update.edit.steps.size());
        state.counters["changed_runs"] = static_cast<double>(update.edit.changed.size());
    }
    report(state, ms);
}
BENCHMARK(ConnectionsWorker)->Arg(3000)->Arg(30000)->Unit(benchmark::kMillisecond)->Iterations(20);

void ConnectionsUiRefresh(benchmark::State& state) {
    Traffic traffic(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    TrackerListModel model;
    ListScene scene(&model, kRowDelegate);
    TrackerUpdate first = updateConnections(nullptr, traffic.live(), {});
    std::shared_ptr<const TrackerSnapshot> snapshot = first.snapshot;
    model.apply(std::move(first));
    scene.frame();
    // The view somewhere in the middle, as after some scrolling.
    scene.list->setProperty("contentY", 92.0 * static_cast<double>(model.rowCount()) / 2);
    scene.frame();
    std::vector<double> refreshes, frames;
    for (auto _ : state) {
        state.PauseTiming();
        TrackerUpdate update = updateConnections(snapshot, traffic.next(), {});
        releaseOnWorker(std::exchange(snapshot, update.snapshot));
        state.ResumeTiming();
        // As the page applies it in a shown window: a stage of runs, then that frame's layout.
        double total = 0;
        QElapsedTimer t;
        t.start();
        bool done = model.apply(std::move(update), SearchListViewModel::kRunsPerFrame);
        scene.frame();
        frames.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        total += frames.back();
        while (!done) {
            t.restart();
            done = model.proceed(SearchListViewModel::kRunsPerFrame);
            scene.frame();
            frames.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
            total += frames.back();
        }
        t.restart();
        model.refreshTimes();
        scene.frame();
        frames.back() += static_cast<double>(t.nsecsElapsed()) / 1e6;
        total += static_cast<double>(t.nsecsElapsed()) / 1e6;
        refreshes.push_back(total);
    }
    report(state, frames);
    double sum = 0;
    for (double v : refreshes) {
        sum += v;
    }
    state.counters["refresh_ms"] = sum / static_cast<double>(refreshes.size());
    state.counters["frames"] = static_cast<double>(frames.size()) / static_cast<double>(refreshes.size());
    state.counters["rows"] = model.rowCount();
}
BENCHMARK(ConnectionsUiRefresh)
    ->Args({3000, 20})
    ->Args({30000, 20})
    ->Args({30000, 60})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

QList<Log> logWindow(FixedList<Log>& logs, int lines, int& serial) {
    static const LogLevel levels[] = {LogLevel::debug, LogLevel::info, LogLevel::warning, LogLevel::error};
    for (int i = 0; i < lines; ++i) {
        ++serial;
        logs.add(Log{.logLevel = levels[serial % 4],
                     .payload = QStringLiteral("[TCP] 127.0.0.1:%1 --> s%2.synthetic.test:443 match "
                                               "DomainSuffix(synthetic.test) using Proxy[node-%3] #%4")
                                    .arg(20000 + serial % 40000)
                                    .arg(serial % 5000)
                                    .arg(serial % 16)
                                    .arg(serial),
                     .dateTime = QStringLiteral("2026-12-14 10:00:00")});
    }
    return logs.list();
}

void LogsWorker(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    FixedList<Log> logs(size);
    int serial = 0;
    std::shared_ptr<const LogSnapshot> snapshot =
        updateLogs(nullptr, logWindow(logs, size, serial), {}).snapshot;
    std::vector<double> ms;
    for (auto _ : state) {
        state.PauseTiming();
        QList<Log> list = logWindow(logs, 300, serial);
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        LogUpdate update = updateLogs(snapshot, std::move(list), {});
        ms.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        snapshot = update.snapshot;
    }
    report(state, ms);
}
BENCHMARK(LogsWorker)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(20);

void LogsUiFrame(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    FixedList<Log> logs(size);
    int serial = 0;
    LogListModel model;
    ListScene scene(&model, kLogDelegate);
    LogUpdate first = updateLogs(nullptr, logWindow(logs, size, serial), {});
    std::shared_ptr<const LogSnapshot> snapshot = first.snapshot;
    model.apply(std::move(first));
    scene.frame();
    std::vector<double> ms;
    for (auto _ : state) {
        state.PauseTiming();
        LogUpdate update = updateLogs(snapshot, logWindow(logs, 300, serial), {});
        snapshot = update.snapshot;
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        model.apply(std::move(update));
        scene.frame();
        ms.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        // Following: the newest line is the first one shown.
        if (scene.list->property("contentY").toDouble() > scene.list->property("originY").toDouble() + 0.5) {
            state.SkipWithError("the list left the newest line");
        }
    }
    report(state, ms);
}
BENCHMARK(LogsUiFrame)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(30);

// ---- end to end through the stand-in core -----------------------------------------------------------

// The longest stretch the UI thread was busy: the application measures the thread's CPU time for
// every event it hands out (outermost deliveries only), and notes the costliest with its receiver
// and type.
class TimedApplication : public QGuiApplication {
public:
    using QGuiApplication::QGuiApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        // Events of other threads (the control connection's reader) are not the UI thread's work, and
        // their CPU clock is not this thread's.
        if (QThread::currentThread() != thread()) {
            return QGuiApplication::notify(receiver, event);
        }
        if (m_depth++ > 0) {
            const bool handled = QGuiApplication::notify(receiver, event);
            --m_depth;
            return handled;
        }
        // CPU time of this thread: on a busy machine the thread may wait for a core, which is not work.
        const double start = threadCpuMs();
        const QEvent::Type type = event->type();
        const QByteArray name = receiver->metaObject()->className();
        const bool handled = QGuiApplication::notify(receiver, event);
        const double ms = threadCpuMs() - start;
        const QByteArray what = name + " / event " + QByteArray::number(type);
        if (ms > worst) {
            worst = ms;
            worstWhat = what;
        }
        totals[what] += ms;
        ++counts[what];
        --m_depth;
        return handled;
    }
    void reset() {
        worst = 0;
        worstWhat.clear();
    }
    // The receivers that took the most of the thread's time since `totals` was cleared, with how
    // many events each had.
    QByteArray topThree(std::size_t n = 3) const {
        std::vector<std::pair<double, QByteArray>> all;
        for (auto it = totals.cbegin(); it != totals.cend(); ++it) {
            all.emplace_back(it.value(), it.key());
        }
        std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        QByteArray out;
        for (std::size_t i = 0; i < all.size() && i < n; ++i) {
            out += (i ? "; " : "") + all[i].second + " " + QByteArray::number(all[i].first, 'f', 1) +
                   " ms (" + QByteArray::number(counts.value(all[i].second)) + ")";
        }
        return out;
    }
    QHash<QByteArray, double> totals;
    QHash<QByteArray, int> counts;
    double worst = 0;
    QByteArray worstWhat;

private:
    int m_depth = 0;
};

TimedApplication* timedApp() {
    return static_cast<TimedApplication*>(QCoreApplication::instance());
}

struct StandinCore {
    CoreEventManager events;
    std::unique_ptr<CoreService> service;
    std::unique_ptr<CoreController> core;
    QTemporaryDir home;

    // With `start`, the core is started here; otherwise whoever connects first starts it (with `env`
    // set until then: the caller unsets it).
    explicit StandinCore(const QMap<QByteArray, QByteArray>& env, bool start = true) : m_env(env) {
        for (auto it = env.begin(); it != env.end(); ++it) {
            qputenv(it.key().constData(), it.value());
        }
        CoreServiceOptions options;
        const QString corePath = QCoreApplication::applicationDirPath() + QStringLiteral("/OrvaneCore");
        options.corePath = [corePath] { return corePath; };
        options.eventManager = &events;
        options.helperPort = 1;
        service = std::make_unique<CoreService>(options);
        core = std::make_unique<CoreController>(*service);
        if (start) {
            QCoro::waitFor(service->start());
            QCoro::waitFor(core->init(0));
            unsetEnv();
        }
    }
    void unsetEnv() {
        for (auto it = m_env.begin(); it != m_env.end(); ++it) {
            qunsetenv(it.key().constData());
        }
    }
    ~StandinCore() { QCoro::waitFor(service->shutdown(true)); }

private:
    QMap<QByteArray, QByteArray> m_env;
};

// Counts the request records the core's events carry (called before the client's own handler has them).
class RequestCounter : public CoreEventListener {
public:
    void onRequests(std::span<const TrackerInfo> requests) override {
        count += static_cast<qint64>(requests.size());
    }
    qint64 count = 0;
};

// The client's controller layer over the stand-in core, connected as the client connects it: its
// store, and its core-event handler listening to the core's events, so that the request record the
// core sends for every ended connection is handled (and costs this thread) as in the client. The
// connections page fetches through this controller, as the client's page does.
struct ClientRig {
    StandinCore core;
    HeadlessUi ui;
    NoDesktop desktop;
    std::unique_ptr<Database> db;
    std::unique_ptr<CompositionRoot> root;
    RequestCounter requests;

    explicit ClientRig(int connections)
        : core({{"STANDIN_SYNTHETIC_CONNECTIONS", QByteArray::number(connections)}}, false) {
        // Before the client's handler, which then is the last listener, as it is the only one in the
        // client (the last may take the records over instead of copying them).
        core.events.addListener(&requests);
        db = std::make_unique<Database>(core.home.filePath(QStringLiteral("database.sqlite")));
        CompositionOptions options;
        options.core = core.core.get();
        options.events = &core.events;
        options.ui = &ui;
        options.desktop = &desktop;
        options.database = db.get();
        root = std::make_unique<CompositionRoot>(options);
        root->controller().attach();
        QCoro::waitFor(root->controller().connectCore());
        QCoro::waitFor(root->controller().initCore());
        core.unsetEnv();
        if (root->store().coreStatus() != CoreStatus::connected) {
            qFatal("the stand-in core did not connect");
        }
    }
    ~ClientRig() {
        core.events.removeListener(&requests);
        root.reset();
        QCoro::waitFor(db->close());
    }
};

// Runs the event loop (sleeping while there is nothing to do) for ms, or until `done` holds.
void runFor(int ms, const std::function<bool()>& done = {}) {
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    // A caller that is behind its schedule asks for a negative time: a timer never started would
    // leave the loop running for good.
    limit.start(std::max(0, ms));
    QTimer poll;
    if (done) {
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done()) {
                loop.quit();
            }
        });
        poll.start(50);
    }
    loop.exec();
}

// Core log events into the log list, as the controller's event handler adds them.
class LogSink : public CoreEventListener {
public:
    explicit LogSink(state::Root& root) : m_root(root) {}
    void onLog(const Log& log) override { state::Logs{m_root}.addLog(log); }

private:
    state::Root& m_root;
};

void LogsEndToEnd(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    state::Root root;
    state::Root* saved = state::processRoot();
    state::setProcessRoot(&root);
    {
        FixedList<Log> logs(size);
        int serial = 0;
        logWindow(logs, size, serial);
        root.set(state::logsProvider, logs.copyWith());
    }
    StandinCore core({{"STANDIN_LOG_BURST", "1000"}});
    LogSink sink(root);
    core.events.addListener(&sink);
    LogsViewModel vm;
    ListScene scene(vm.model(), kLogDelegate);
    vm.setWindow(scene.window.get());
    vm.start();
    core.core->startLog();
    runFor(1500);
    std::vector<double> cpu;
    double worstStall = 0;
    QByteArray worstWhat;
    for (auto _ : state) {
        timedApp()->reset();
        const double before = threadCpuMs();
        runFor(1000);
        cpu.push_back(threadCpuMs() - before);
        if (timedApp()->worst > worstStall) {
            worstStall = timedApp()->worst;
            worstWhat = timedApp()->worstWhat;
        }
    }
    core.core->stopLog();
    report(state, cpu);
    state.counters["stall_ms"] = worstStall;
    state.SetLabel(worstWhat.toStdString());
    state.counters["rows"] = vm.model()->rowCount();
    core.events.removeListener(&sink);
    state::setProcessRoot(saved);
}
BENCHMARK(LogsEndToEnd)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// ---- the page itself: memory over minutes, and input while it opens and closes all ------------------

struct MemoryFigures {
    double residentMb = 0;
    double privateMb = 0; // private clean and dirty: what this process alone holds
};

// Where the resident memory is (SOAK_DETAIL=1): what the allocator has handed out and keeps free, and
// the resident pages by kind of mapping: the main heap, other anonymous memory (the workers' arena,
// blocks mapped on their own, the QML engine's JS heap, stacks) and files.
struct MemoryDetail {
    double usedMb = 0;   // handed out by malloc and not freed
    double freeMb = 0;   // free inside the arenas (resident or not)
    double mappedMb = 0; // large blocks mapped on their own
    double heapMb = 0, anonMb = 0, fileMb = 0;
};

MemoryDetail readDetail() {
    MemoryDetail d;
#if defined(__GLIBC__)
    const struct mallinfo2 info = mallinfo2();
    d.usedMb = static_cast<double>(info.uordblks) / (1024 * 1024);
    d.freeMb = static_cast<double>(info.fordblks) / (1024 * 1024);
    d.mappedMb = static_cast<double>(info.hblkhd) / (1024 * 1024);
#endif
    QFile file(QStringLiteral("/proc/self/smaps"));
    if (!file.open(QIODevice::ReadOnly)) {
        return d;
    }
    enum { Heap, Anon, File } kind = Anon;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.isEmpty()) {
            continue;
        }
        const char c = line.at(0);
        const bool mapping = ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) && line.indexOf('-') > 0 &&
                             line.indexOf('-') < line.indexOf(' ');
        if (mapping) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            const QByteArray name = parts.size() >= 6 ? parts[5] : QByteArray();
            kind = name == "[heap]" ? Heap : (name.isEmpty() || name.startsWith('[') ? Anon : File);
            continue;
        }
        if (line.startsWith("Rss:")) {
            const double mb = line.simplified().split(' ').value(1).toDouble() / 1024;
            (kind == Heap ? d.heapMb : kind == Anon ? d.anonMb : d.fileMb) += mb;
        }
    }
    return d;
}

MemoryFigures readMemory() {
    MemoryFigures m;
    QFile file(QStringLiteral("/proc/self/smaps_rollup"));
    if (!file.open(QIODevice::ReadOnly)) {
        return m;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2) {
            continue;
        }
        const double mb = parts[1].toDouble() / 1024;
        if (parts[0] == "Rss:") {
            m.residentMb = mb;
        } else if (parts[0] == "Private_Clean:" || parts[0] == "Private_Dirty:") {
            m.privateMb += mb;
        }
    }
    return m;
}

// A shown window with the shell's navigator, as the client has on any page; with `openPage`,
// ConnectionsView on it as the tools page pushes it, polling the given core.
struct ConnectionsPage {
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickItem> page;
    ConnectionsViewModel* vm = nullptr;

    // With `fromTools`, the navigator shows the page the connections page is opened from (the tools
    // page: a scaffold with a title, an action and a list of entries), so the window has drawn a page
    // of the client, its texts and icons, before this one opens, as the client's window has.
    // `fetch`, when given, stands in for the page's own (which asks the composition root's controller),
    // for a caller that times it.
    explicit ConnectionsPage(bool openPage = true, bool fromTools = false,
                             ConnectionsViewModel::Fetch fetch = {})
        : m_fetch(std::move(fetch)) {
        registerQmlSurface(engine);
        QQmlComponent frame(&engine);
        const QByteArray base = fromTools ? "    CommonScaffold { anchors.fill: parent; title: 'Tools'\n"
                                            "      actions: [CommonIconButton { icon: 'search' }]\n"
                                            "      CommonListView { anchors.fill: parent; model: 20\n"
                                            "        delegate: ListItem { required property int index\n"
                                            "                             title: 'Entry ' + index } } }\n"
                                          : "";
        frame.setData("import QtQuick\nimport Varnel.Components\n"
                      "Window { width: 800; height: 900; visible: true\n"
                      "  Navigator { objectName: 'nav'; anchors.fill: parent\n" +
                          base + "  } }",
                      QUrl(QStringLiteral("qrc:/bench_window.qml")));
        window.reset(qobject_cast<QQuickWindow*>(frame.create()));
        if (!window) {
            qFatal("%s", qPrintable(frame.errorString()));
        }
        engine.setIncubationController(window->incubationController());
        if (openPage) {
            open();
        }
    }
    // The page on the navigator's base layer. What it makes after this returns (parts it makes across
    // frames) comes with the events that follow; `made` says when it is whole.
    void open() {
        auto* navigator = window->findChild<QQuickItem*>(QStringLiteral("nav"));
        QQmlComponent component(&engine);
        component.setData(
            "import QtQuick\nimport Varnel.Connections\nConnectionsView { anchors.fill: parent }",
            QUrl(QStringLiteral("qrc:/bench_page.qml")));
        page.reset(qobject_cast<QQuickItem*>(component.beginCreate(engine.rootContext())));
        if (!page) {
            qFatal("%s", qPrintable(component.errorString()));
        }
        page->setParentItem(qvariant_cast<QQuickItem*>(navigator->property("baseLayer")));
        vm = page->findChild<ConnectionsViewModel*>();
        if (!vm) {
            qFatal("the page has no view model");
        }
        // It fetches through the composition root's controller, as the client's page does.
        if (m_fetch) {
            vm->setFetch(m_fetch);
        }
        component.completeCreate();
    }
    // The page has its list view (the part that shows the rows).
    bool made() const { return page && page->property("list").value<QObject*>() != nullptr; }
    ConnectionsViewModel::Fetch m_fetch;
    ~ConnectionsPage() {
        page.reset();
        window.reset();
    }
};

// Per refresh of the page (ConnectionsView, shown in its window over the tools page, fetching through the
// client's controller while the client's handler takes the core's request records): the UI thread's CPU
// time from one refresh to the next, the frames it drew included, and the longest single event.
void ConnectionsEndToEnd(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    ClientRig rig(count);
    // How long each fetch takes (the core's answer, read and decoded off this thread): the page asks
    // again a second after a fetch started, or when it ends if it took longer.
    auto fetchMs = std::make_shared<std::vector<double>>();
    ConnectionsPage page(true, true, [fetchMs]() -> QCoro::Task<std::optional<QList<TrackerInfo>>> {
        QElapsedTimer t;
        t.start();
        std::optional<QList<TrackerInfo>> list = co_await appController().getConnections();
        fetchMs->push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        co_return list;
    });
    ConnectionsViewModel* vm = page.vm;
    runFor(60000, [&] { return vm->model()->rowCount() >= count; });
    if (vm->model()->rowCount() < count) {
        state.SkipWithError("the connections did not arrive");
        return;
    }
    runFor(2000); // the first refreshes after the rows arrived
    // The frames: their number, and this thread's CPU time from the scene graph's sync to the frame
    // shown (the software renderer draws on this thread).
    int frames = 0;
    double drawMs = 0, drawStart = 0;
    QQuickWindow* window = page.window.get();
    QObject::connect(
        window, &QQuickWindow::beforeSynchronizing, window, [&] { drawStart = threadCpuMs(); },
        Qt::DirectConnection);
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [&] {
            ++frames;
            drawMs += threadCpuMs() - drawStart;
        },
        Qt::DirectConnection);
    std::vector<double> cpu;
    double worstStall = 0;
    QByteArray worstWhat;
    timedApp()->totals.clear();
    timedApp()->counts.clear();
    const qint64 requestsBefore = rig.requests.count;
    fetchMs->clear();
    QElapsedTimer wall;
    wall.start();
    for (auto _ : state) {
        const int revision = vm->revision();
        QEventLoop loop;
        QObject::connect(vm, &ConnectionsViewModel::updated, &loop, &QEventLoop::quit);
        timedApp()->reset();
        const double before = threadCpuMs();
        if (vm->revision() == revision) {
            loop.exec();
        }
        cpu.push_back(threadCpuMs() - before);
        if (timedApp()->worst > worstStall) {
            worstStall = timedApp()->worst;
            worstWhat = timedApp()->worstWhat;
        }
    }
    report(state, cpu);
    double total = 0;
    for (double v : cpu) {
        total += v;
    }
    const double seconds = static_cast<double>(wall.elapsed()) / 1000;
    const double refreshes = static_cast<double>(cpu.size());
    state.counters["ms_per_s"] = seconds > 0 ? total / seconds : 0;
    state.counters["refresh_s"] = cpu.empty() ? 0 : seconds / refreshes;
    state.counters["stall_ms"] = worstStall;
    state.counters["draw_ms"] = cpu.empty() ? 0 : drawMs / refreshes;
    state.counters["frames"] = cpu.empty() ? 0 : frames / refreshes;
    double fetchSum = 0, fetchWorst = 0;
    for (double v : *fetchMs) {
        fetchSum += v;
        fetchWorst = std::max(fetchWorst, v);
    }
    state.counters["fetch_ms"] = fetchMs->empty() ? 0 : fetchSum / static_cast<double>(fetchMs->size());
    state.counters["fetch_worst_ms"] = fetchWorst;
    state.counters["requests_per_s"] =
        seconds > 0 ? static_cast<double>(rig.requests.count - requestsBefore) / seconds : 0;
    state.counters["rows"] = vm->model()->rowCount();
    state.SetLabel(worstWhat.toStdString());
    std::fprintf(stderr, "ConnectionsEndToEnd: most of the UI thread's time (all refreshes): %s\n",
                 timedApp()->topThree(8).constData());
}
BENCHMARK(ConnectionsEndToEnd)->Arg(30000)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

// With the page closed: the window on the tools page, the client's controller handling the core's
// events (a request record for each of the 600 connections that end every second). Counters: ms_per_s
// (the UI thread's CPU time per second of wall time), stall_ms (the single event that took the most),
// requests_per_s.
void ConnectionsPageClosed(benchmark::State& state) {
    ClientRig rig(static_cast<int>(state.range(0)));
    ConnectionsPage page(false, true);
    runFor(3000); // the tools page drawn, the core's load under way
    timedApp()->totals.clear();
    timedApp()->counts.clear();
    double cpu = 0, worstStall = 0;
    QByteArray worstWhat;
    const qint64 requestsBefore = rig.requests.count;
    QElapsedTimer wall;
    wall.start();
    for (auto _ : state) {
        timedApp()->reset();
        const double before = threadCpuMs();
        runFor(1000);
        cpu += threadCpuMs() - before;
        if (timedApp()->worst > worstStall) {
            worstStall = timedApp()->worst;
            worstWhat = timedApp()->worstWhat;
        }
    }
    const double seconds = static_cast<double>(wall.elapsed()) / 1000;
    state.counters["ms_per_s"] = seconds > 0 ? cpu / seconds : 0;
    state.counters["stall_ms"] = worstStall;
    state.counters["requests_per_s"] =
        seconds > 0 ? static_cast<double>(rig.requests.count - requestsBefore) / seconds : 0;
    state.SetLabel(worstWhat.toStdString());
    std::fprintf(stderr, "ConnectionsPageClosed: most of the UI thread's time: %s\n",
                 timedApp()->topThree(8).constData());
}
BENCHMARK(ConnectionsPageClosed)->Arg(30000)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

int soakSeconds() {
    const int seconds = qEnvironmentVariableIntValue("SOAK_SECONDS");
    return seconds > 0 ? seconds : 120;
}

void ConnectionsSoak(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    // 0: no window at all, 1: the page open, 2: the window and navigator, the page never opened.
    const int mode = static_cast<int>(state.range(1));
    const bool open = mode == 1;
    const int seconds = soakSeconds();
    ClientRig rig(count);
    std::unique_ptr<ConnectionsPage> page;
    if (mode != 0) {
        page = std::make_unique<ConnectionsPage>(open, true);
    }
    // Read every second; a refresh holds megabytes for a moment (the reply, the decoded list, the
    // next snapshot), so a single reading depends on where in the refresh it falls. Each 10 s window
    // reports its lowest reading (what stays between refreshes: a leak raises it) and its highest.
    MemoryFigures first, atTwoMinutes, last, windowLow, windowHigh, highAtTwoMinutes, lastHigh;
    double peak = 0, privatePeak = 0;
    const bool detail = qEnvironmentVariableIntValue("SOAK_DETAIL") > 0;
    MemoryDetail lowDetail;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        for (int t = 10; t <= seconds; t += 10) {
            windowLow = MemoryFigures{1e9, 1e9};
            windowHigh = MemoryFigures{};
            for (int second = t - 9; second <= t; ++second) {
                runFor(static_cast<int>(second * 1000 - clock.elapsed()));
                const MemoryFigures now = readMemory();
                if (now.residentMb < windowLow.residentMb) {
                    windowLow = now;
                    if (detail) {
                        lowDetail = readDetail();
                    }
                }
                if (now.residentMb > windowHigh.residentMb) {
                    windowHigh = now;
                }
            }
            last = windowLow;
            lastHigh = windowHigh;
            peak = std::max(peak, windowHigh.residentMb);
            privatePeak = std::max(privatePeak, windowHigh.privateMb);
            if (t == 10) {
                first = last;
            }
            if (t <= 120) {
                atTwoMinutes = last;
                highAtTwoMinutes = windowHigh;
            }
            std::fprintf(stderr, "soak %d/%s t=%ds rss=%.1f..%.1f MB private=%.1f..%.1f MB rows=%d\n", count,
                         open ? "open" : (mode == 2 ? "window" : "closed"), t, windowLow.residentMb,
                         windowHigh.residentMb, windowLow.privateMb, windowHigh.privateMb,
                         open ? page->vm->model()->rowCount() : 0);
            if (detail && qEnvironmentVariableIntValue("SOAK_TRIM_PROBE") > 0) {
                const double before = readMemory().residentMb;
                platform::releaseFreedMemory();
                std::fprintf(stderr, "  trim probe: %.1f -> %.1f MB\n", before, readMemory().residentMb);
            }
            if (detail) {
                std::fprintf(stderr,
                             "  at the lowest: malloc used=%.1f free=%.1f mapped=%.1f MB; resident heap=%.1f "
                             "anon=%.1f file=%.1f MB\n",
                             lowDetail.usedMb, lowDetail.freeMb, lowDetail.mappedMb, lowDetail.heapMb,
                             lowDetail.anonMb, lowDetail.fileMb);
            }
        }
    }
    state.counters["rss_low_10s_mb"] = first.residentMb;
    state.counters["rss_low_2min_mb"] = atTwoMinutes.residentMb;
    state.counters["rss_low_end_mb"] = last.residentMb;
    state.counters["rss_high_2min_mb"] = highAtTwoMinutes.residentMb;
    state.counters["rss_high_end_mb"] = lastHigh.residentMb;
    state.counters["rss_peak_mb"] = peak;
    state.counters["private_low_end_mb"] = last.privateMb;
    state.counters["private_high_end_mb"] = lastHigh.privateMb;
    state.counters["private_peak_mb"] = privatePeak;
    state.counters["low_growth_mb"] = last.residentMb - atTwoMinutes.residentMb;
    state.counters["high_growth_mb"] = lastHigh.residentMb - highAtTwoMinutes.residentMb;
    if (open) {
        state.counters["rows"] = page->vm->model()->rowCount();
    }
}
BENCHMARK(ConnectionsSoak)
    ->Args({30000, 1})
    ->Args({30000, 0})
    ->Args({30000, 2})
    ->Args({3000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

void ConnectionsPageInput(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    ClientRig rig(count);
    double openGap = 0, openCpu = 0, createMs = 0, createCpu = 0, rowsGap = 0, rowsCpu = 0, closeGap = 0,
           closeCpu = 0;
    // The single events that took the most of the thread's time, while the rows arrive and after close all.
    double rowsWorst = 0, closeWorst = 0, closeRequests = 0;
    QByteArray rowsWhat, closeWhat;
    for (auto _ : state) {
        // The window, its navigator and the page it is opened from first: not the page's making.
        auto page = std::make_unique<ConnectionsPage>(false, true);
        runFor(300);
        bench::BlockWatch watch;
        watch.start();
        // Making the page is counted apart (the QML of the page, empty until its first fetch): the
        // longest block from the call that makes it until it has its list, what it makes across
        // frames included. The rows arriving and the refreshes after it are counted apart as well.
        bench::BlockWatch createWatch;
        createWatch.start();
        page->open();
        runFor(5000, [&] { return page->made(); });
        if (!page->made()) {
            state.SkipWithError("the page was not made");
            return;
        }
        createMs = std::max(createMs, createWatch.stopMs());
        createCpu = std::max(createCpu, createWatch.longestCpuMs());
        bench::BlockWatch rowsWatch;
        rowsWatch.start();
        timedApp()->reset();
        ConnectionsViewModel* vm = page->vm;
        runFor(30000, [&] { return vm->model()->rowCount() >= count; });
        if (vm->model()->rowCount() < count) {
            state.SkipWithError("the connections did not arrive");
            return;
        }
        runFor(1000); // the next refreshes with the page shown
        openGap = std::max(openGap, watch.stopMs());
        openCpu = std::max(openCpu, watch.longestCpuMs());
        rowsGap = std::max(rowsGap, rowsWatch.stopMs());
        rowsCpu = std::max(rowsCpu, rowsWatch.longestCpuMs());
        if (timedApp()->worst > rowsWorst) {
            rowsWorst = timedApp()->worst;
            rowsWhat = timedApp()->worstWhat;
        }

        // What the title bar's button does: close all, then fetch at once. The core's list is empty
        // for a moment and fills up again over the next seconds; every closed connection comes back
        // as a request record, which the client's handler takes.
        watch.start();
        timedApp()->reset();
        const qint64 requestsBefore = rig.requests.count;
        rig.root->controller().closeConnections();
        vm->refreshNow();
        runFor(3000);
        closeRequests =
            std::max<double>(closeRequests, static_cast<double>(rig.requests.count - requestsBefore));
        closeGap = std::max(closeGap, watch.stopMs());
        closeCpu = std::max(closeCpu, watch.longestCpuMs());
        if (timedApp()->worst > closeWorst) {
            closeWorst = timedApp()->worst;
            closeWhat = timedApp()->worstWhat;
        }
        page.reset();
        runFor(3000);
    }
    state.counters["open_gap_ms"] = openGap;
    state.counters["open_gap_cpu_ms"] = openCpu;
    state.counters["open_create_ms"] = createMs;
    state.counters["open_create_cpu_ms"] = createCpu;
    state.counters["open_rows_gap_ms"] = rowsGap;
    state.counters["open_rows_gap_cpu_ms"] = rowsCpu;
    state.counters["close_all_gap_ms"] = closeGap;
    state.counters["close_all_gap_cpu_ms"] = closeCpu;
    state.counters["close_all_requests"] = closeRequests;
    state.SetLabel(QByteArray("rows: " + rowsWhat + " " + QByteArray::number(rowsWorst, 'f', 1) +
                              " ms; close all: " + closeWhat + " " + QByteArray::number(closeWorst, 'f', 1) +
                              " ms")
                       .toStdString());
}
BENCHMARK(ConnectionsPageInput)->Arg(30000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // As the client does before anything else.
    platform::tuneAllocator();
    // A home of its own: the client's settings, database and core files that the benches make go
    // there, never into the user's.
    QTemporaryDir home;
    if (!home.isValid()) {
        std::fputs("no temporary home\n", stderr);
        return 1;
    }
    for (const auto& [name, sub] :
         {std::pair{"HOME", ""}, std::pair{"XDG_CONFIG_HOME", "/config"}, std::pair{"XDG_DATA_HOME", "/data"},
          std::pair{"XDG_CACHE_HOME", "/cache"}}) {
        qputenv(name, (home.path() + QString::fromLatin1(sub)).toUtf8());
    }
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    TimedApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
