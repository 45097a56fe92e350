// The connections and logs pages under load (run with QT_QPA_PLATFORM=offscreen; the end-to-end cases
// need the stand-in core beside this executable).
//
// ConnectionsWorker/30000: what the worker does each second for 30,000 live connections: rows for the
// new list (unchanged connections keep theirs), the search, the difference from the shown rows.
// ConnectionsUiRefresh/30000/<churn per mille>: what the UI thread does each second: the difference
// applied to the model (runs of removed, inserted and changed rows, never a reset) a stage of runs per
// frame, each followed by the list view's polish pass. Counters: mean_ms and worst_ms per frame,
// refresh_ms (all frames of one refresh), frames (per refresh).
// ConnectionsModelOnly/30000: the same difference applied to the model without a view.
// LogsWorker/10000 and LogsUiFrame/10000: a log list of 10,000 lines in follow mode receiving 1,000
// lines a second, taken once per 300 ms window (300 lines in, 300 out), worker and UI-thread parts.
// ConnectionsEndToEnd/30000: the stand-in core reports 30,000 made-up connections (2 % replaced and a
// tenth of the counters moving each second); the page's view model polls it through the control
// protocol. Counters: mean_ms and worst_ms (UI-thread CPU time per refresh, everything included: the
// socket, the reply line, the core's events, the model, the view, waking up), ms_per_s (the same per
// second of wall time: a refresh comes less often than once a second when the fetch is slow, and the
// core's events cost this thread every second), refresh_s (wall time per refresh), stall_ms (the
// longest the UI thread was busy without a break). The list view's window draws a frame when asked
// (BENCH_STEADY_FRAMES=1: every 16 ms regardless, as this benchmark did before).
// LogsEndToEnd/10000: the core's log stream at 1,000 lines a second into a 10,000-line list shown in
// follow mode; the same counters per second.
// ConnectionsSoak/<connections>/<page>: with 1 the connections page itself (ConnectionsView in a shown
// window) on the stand-in core's made-up connections for SOAK_SECONDS (default 120), printing the
// resident and private memory every 10 s; with 0 the same core load and no window or QML engine at
// all, with 2 the window and the shell's navigator but the page never opened (what the client holds
// on another page). Memory is read every second; each 10 s window reports its lowest and highest
// reading, and the counters take the lowest (what stays between refreshes). Run each case in a
// process of its own (--benchmark_filter), since memory is not given back between cases. Counters:
// rss_*_mb at 10 s, at 2 min (or the end) and at the end, growth_mb from 2 min to the end. With
// SOAK_DETAIL=1 each 10 s line is followed by where the memory was at its lowest reading: what malloc
// has handed out and not got back (the data held), what it keeps free, the large blocks mapped on
// their own, and the resident pages of the main heap, of other anonymous memory (the workers' arena,
// the JS heap, stacks) and of files; SOAK_TRIM_PROBE=1 adds how much a malloc_trim at that moment
// would give back (little: the free memory left resident is in pages that still hold live blocks).
// ConnectionsPageInput/30000: the longest the UI thread kept input waiting (a 1 ms timer's largest
// gap) while the page opens with 30,000 rows and while "close all" empties and refills it; of the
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

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "../support/block_watch.h"
#include "bridge/core_controller.h"
#include "bridge/core_event_manager.h"
#include "bridge/core_service.h"
#include "common/timings.h"
#include "platform/process_memory.h"
#include "state/containers/runtime.h"
#include "state/qml/state_value.h"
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

// ---- a list view with the page's rows, polished by hand -----------------------------------------------

// Falls back to a plain row when the page module is not linked into this binary.
const char* kRowDelegate = R"(
import QtQuick
Item {
    required property string desc
    required property string sourceText
    required property var labels
    width: ListView.view ? ListView.view.width : 0
    height: 92
    Column {
        x: 16; y: 12; spacing: 6
        Text { text: desc; font.pixelSize: 16 }
        Text { text: sourceText; font.pixelSize: 14; elide: Text.ElideRight; width: 700 }
        Row {
            spacing: 6
            Repeater {
                model: labels
                Rectangle {
                    required property var modelData
                    width: chip.implicitWidth + 16; height: 24; radius: 8; border.width: 1
                    Text { id: chip; anchors.centerIn: parent; text: modelData.text; font.pixelSize: 12 }
                }
            }
        }
    }
})";

const char* kLogDelegate = R"(
import QtQuick
Item {
    required property string payload
    required property string levelName
    required property string dateTime
    required property color levelColor
    width: ListView.view ? ListView.view.width : 0
    height: text.implicitHeight + 60
    Text { id: text; x: 16; y: 12; width: parent.width - 32; wrapMode: Text.Wrap; text: payload; color: levelColor.valid ? levelColor : "black" }
    Text { x: 16; anchors.bottom: parent.bottom; anchors.bottomMargin: 12; text: levelName + "  " + dateTime }
})";

struct ListScene {
    QQmlEngine engine;
    QQuickRenderControl control;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQmlComponent> row;
    QQuickItem* list = nullptr;

    ListScene(QAbstractItemModel* model, const char* delegate) {
        registerQmlSurface(engine);
        window = std::make_unique<QQuickWindow>(&control);
        window->resize(800, 900);
        row = std::make_unique<QQmlComponent>(&engine);
        row->setData(delegate, QUrl(QStringLiteral("qrc:/bench/Row.qml")));
        if (row->isError()) {
            qFatal("%s", qPrintable(row->errorString()));
        }
        QQmlComponent c(&engine);
        c.setData("import QtQuick\nListView { width: 800; height: 900; reuseItems: true }",
                  QUrl(QStringLiteral("qrc:/bench/List.qml")));
        list = qobject_cast<QQuickItem*>(c.create());
        if (!list) {
            qFatal("%s", qPrintable(c.errorString()));
        }
        list->setProperty("delegate", QVariant::fromValue(row.get()));
        list->setProperty("model", QVariant::fromValue(model));
        list->setParentItem(window->contentItem());
        control.polishItems();
    }
    ~ListScene() { delete list; }

    // Frames from now on, as a shown window draws them: the polish pass, then the window's
    // afterAnimating (what paces the pages' work). A window draws when something asks for it (an
    // item to polish or repaint, a page waiting for the next frame), at the next tick of a 16 ms
    // display clock; with nothing asked it sleeps. BENCH_STEADY_FRAMES=1 draws every 16 ms
    // regardless (the thread then pays ~60 wake-ups a second that a real window does not).
    void startFrames() {
        window->show();
        clock.start();
        QObject::connect(&frames, &QTimer::timeout, [this] {
            control.polishItems();
            emit window->afterAnimating();
        });
        if (qEnvironmentVariableIntValue("BENCH_STEADY_FRAMES") == 1) {
            frames.setInterval(16);
            frames.start();
            return;
        }
        frames.setSingleShot(true);
        frames.setTimerType(Qt::PreciseTimer);
        auto ask = [this] {
            if (!frames.isActive()) {
                frames.start(static_cast<int>(16 - clock.elapsed() % 16));
            }
        };
        QObject::connect(&control, &QQuickRenderControl::renderRequested, &frames, ask);
        QObject::connect(&control, &QQuickRenderControl::sceneChanged, &frames, ask);
        ask();
    }
    QTimer frames;
    QElapsedTimer clock;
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
    scene.control.polishItems();
    // The view somewhere in the middle, as after some scrolling.
    scene.list->setProperty("contentY", 92.0 * static_cast<double>(model.rowCount()) / 2);
    scene.control.polishItems();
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
        scene.control.polishItems();
        frames.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        total += frames.back();
        while (!done) {
            t.restart();
            done = model.proceed(SearchListViewModel::kRunsPerFrame);
            scene.control.polishItems();
            frames.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
            total += frames.back();
        }
        t.restart();
        model.refreshTimes();
        scene.control.polishItems();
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
    scene.control.polishItems();
    std::vector<double> ms;
    for (auto _ : state) {
        state.PauseTiming();
        LogUpdate update = updateLogs(snapshot, logWindow(logs, 300, serial), {});
        snapshot = update.snapshot;
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        model.apply(std::move(update));
        scene.control.polishItems();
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

    explicit StandinCore(const QMap<QByteArray, QByteArray>& env) {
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
        QCoro::waitFor(service->start());
        QCoro::waitFor(core->init(0));
        for (auto it = env.begin(); it != env.end(); ++it) {
            qunsetenv(it.key().constData());
        }
    }
    ~StandinCore() { QCoro::waitFor(service->shutdown(true)); }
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

// UI-thread CPU per refresh, and in a second run the longest stall (the stall meter's own wake-ups
// would count as work in the first).
void ConnectionsEndToEnd(benchmark::State& state) {
    StandinCore core({{"STANDIN_SYNTHETIC_CONNECTIONS", QByteArray::number(state.range(0))}});
    ConnectionsViewModel vm;
    ListScene scene(vm.model(), kRowDelegate);
    CoreController* controller = core.core.get();
    vm.setFetch([controller] { return controller->readConnections(); });
    vm.start();
    runFor(60000, [&] { return vm.model()->rowCount() >= state.range(0); });
    if (vm.model()->rowCount() < state.range(0)) {
        state.SkipWithError("the connections did not arrive");
        return;
    }
    vm.setWindow(scene.window.get());
    scene.startFrames();
    std::vector<double> cpu;
    double worstStall = 0;
    QByteArray worstWhat;
    timedApp()->totals.clear();
    timedApp()->counts.clear();
    QElapsedTimer wall;
    wall.start();
    for (auto _ : state) {
        const int revision = vm.revision();
        QEventLoop loop;
        QObject::connect(&vm, &ConnectionsViewModel::updated, &loop, &QEventLoop::quit);
        timedApp()->reset();
        const double before = threadCpuMs();
        if (vm.revision() == revision) {
            loop.exec();
        }
        cpu.push_back(threadCpuMs() - before);
        if (timedApp()->worst > worstStall) {
            worstStall = timedApp()->worst;
            worstWhat = timedApp()->worstWhat;
        }
    }
    report(state, cpu);
    // A refresh is a fetch (the core's answer, read and decoded off this thread) and then a second's
    // wait, so on a busy machine it comes less often than once a second, and what this thread does
    // every second regardless (the core's events) adds up to more per refresh: the same per second.
    double total = 0;
    for (double v : cpu) {
        total += v;
    }
    const double seconds = static_cast<double>(wall.elapsed()) / 1000;
    state.counters["ms_per_s"] = seconds > 0 ? total / seconds : 0;
    state.counters["refresh_s"] = cpu.empty() ? 0 : seconds / static_cast<double>(cpu.size());
    state.counters["stall_ms"] = worstStall;
    state.counters["rows"] = vm.model()->rowCount();
    state.SetLabel(worstWhat.toStdString());
    std::fprintf(stderr, "ConnectionsEndToEnd: most of the UI thread's time (all refreshes): %s\n",
                 timedApp()->topThree(8).constData());
}
BENCHMARK(ConnectionsEndToEnd)->Arg(30000)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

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
    scene.startFrames();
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
    explicit ConnectionsPage(CoreController* controller, bool openPage = true, bool fromTools = false) {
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
            open(controller);
        }
    }
    // The page on the navigator's base layer. What it makes after this returns (parts it makes across
    // frames) comes with the events that follow; `made` says when it is whole.
    void open(CoreController* controller) {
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
        // The client's page asks the composition root's controller; this one the bench's core.
        vm->setFetch([controller] { return controller->readConnections(); });
        component.completeCreate();
    }
    // The page has its list view (the part that shows the rows).
    bool made() const { return page && page->property("list").value<QObject*>() != nullptr; }
    ~ConnectionsPage() {
        page.reset();
        window.reset();
    }
};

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
    StandinCore core({{"STANDIN_SYNTHETIC_CONNECTIONS", QByteArray::number(count)}});
    std::unique_ptr<ConnectionsPage> page;
    if (mode != 0) {
        page = std::make_unique<ConnectionsPage>(core.core.get(), open);
    }
    // Read every second; a refresh holds megabytes for a moment (the reply, the decoded list, the
    // next snapshot), so a single reading depends on where in the refresh it falls. Each 10 s window
    // reports its lowest reading (what stays between refreshes: a leak raises it) and its highest.
    MemoryFigures first, atTwoMinutes, last, windowLow, windowHigh;
    double peak = 0;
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
            peak = std::max(peak, windowHigh.residentMb);
            if (t == 10) {
                first = last;
            }
            if (t <= 120) {
                atTwoMinutes = last;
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
    state.counters["rss_10s_mb"] = first.residentMb;
    state.counters["rss_2min_mb"] = atTwoMinutes.residentMb;
    state.counters["rss_end_mb"] = last.residentMb;
    state.counters["rss_peak_mb"] = peak;
    state.counters["private_end_mb"] = last.privateMb;
    state.counters["growth_mb"] = last.residentMb - atTwoMinutes.residentMb;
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
    StandinCore core({{"STANDIN_SYNTHETIC_CONNECTIONS", QByteArray::number(count)}});
    double openGap = 0, openCpu = 0, createMs = 0, createCpu = 0, rowsGap = 0, rowsCpu = 0, closeGap = 0,
           closeCpu = 0;
    // The single events that took the most of the thread's time, while the rows arrive and after close all.
    double rowsWorst = 0, closeWorst = 0;
    QByteArray rowsWhat, closeWhat;
    for (auto _ : state) {
        // The window, its navigator and the page it is opened from first: not the page's making.
        auto page = std::make_unique<ConnectionsPage>(core.core.get(), false, true);
        runFor(300);
        bench::BlockWatch watch;
        watch.start();
        // Making the page is counted apart (the QML of the page, empty until its first fetch): the
        // longest block from the call that makes it until it has its list, what it makes across
        // frames included. The rows arriving and the refreshes after it are counted apart as well.
        bench::BlockWatch createWatch;
        createWatch.start();
        page->open(core.core.get());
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
        // for a moment and fills up again over the next seconds.
        watch.start();
        timedApp()->reset();
        core.core->closeConnections();
        vm->refreshNow();
        runFor(3000);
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
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    TimedApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
