// UI-thread cost of the dashboard for one pass of the update loop, with all nine tiles shown in a
// 1200-wide window. A pass writes the run time, one traffic sample and the totals; the figure is what
// the page does with that on the UI thread:
//
// UpdatePass: the container writes, the view models reformatting them and the bindings of the tiles
// (speed text, chart points, ring, totals, run time), plus the polish pass of that frame.
// UpdatePassWithSync: the same plus the scene-graph synchronisation, during which the UI thread is
// blocked (the line chart's new triangles are built there). Needs an OpenGL context: run it under
// Xvfb (xvfb-run -a env QT_QPA_PLATFORM=xcb bench_dashboard); without one it is skipped.
// UpdatePassRendered: everything including the render of the frame, which the threaded render loop
// does on its own thread, for comparison.
//
// Counters p99_ms and worst_ms: the 99th percentile and the slowest pass after a warm-up of 40 passes,
// in CPU time of the UI thread (the benchmark's own columns give the mean wall and CPU time).

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickGraphicsDevice>
#include <QQuickItem>
#include <QQuickRenderControl>
#include <QQuickRenderTarget>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

#include "models/app_state.h"
#include "models/config.h"
#include "models/profile.h"
#include "state/containers/database.h"
#include "state/containers/runtime.h"
#include "state/containers/settings.h"
#include "state/qml/state_value.h"
#include "ui/app/qml_surface.h"
#include "ui/components/animation_controller.h"

Q_IMPORT_QML_PLUGIN(Varnel_DashboardPlugin)

namespace {

using namespace varnel;

std::vector<state::Override> overrides() {
    Config config;
    config.appSettingProps.dashboardWidgets = {
        DashboardWidget::networkSpeed,      DashboardWidget::outboundModeV2,   DashboardWidget::outboundMode,
        DashboardWidget::trafficUsage,      DashboardWidget::networkDetection, DashboardWidget::tunButton,
        DashboardWidget::systemProxyButton, DashboardWidget::intranetIp,       DashboardWidget::memoryInfo};
    // The runtime containers as the client seeds them (the traffic list keeps the last 30 samples).
    std::vector<state::Override> out = state::buildAppStateOverrides(AppState{});
    for (state::Override& o : state::buildConfigOverrides(config)) {
        out.push_back(std::move(o));
    }
    out.push_back(state::profilesProvider.overrideWithValue({Profile::normal(QStringLiteral("Bench"))}));
    return out;
}

// The tiles in the visual tree (delegates are children of their item parents).
int countTiles(QQuickItem* item) {
    int n = item->objectName().startsWith(QStringLiteral("tile_")) ? 1 : 0;
    for (QQuickItem* child : item->childItems()) {
        n += countTiles(child);
    }
    return n;
}

struct DashboardScene {
    // The scene renders into a texture of its own OpenGL context (none without a GL display); they
    // outlive the render control.
    QOpenGLContext context;
    QOffscreenSurface surface;
    GLuint texture = 0;
    state::Root root{overrides()};
    QQmlEngine engine;
    QQuickRenderControl control;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickItem> page;
    ui::AnimationClock clock;
    qint64 second = 0;

    DashboardScene() {
        state::setProcessRoot(&root);
        root.set(state::viewSizeProvider, QSizeF(1200, 900));
        root.set(state::localIpProvider, std::optional<QString>(QStringLiteral("192.168.1.20")));
        // A connected core, as while the proxy runs (no spinner in the title bar).
        root.set(state::coreStatusProvider, CoreStatus::connected);
        root.set(state::networkDetectionProvider,
                 NetworkDetectionState{false, IpInfo{QStringLiteral("203.0.113.7"), QStringLiteral("de")}});
        registerQmlSurface(engine);
        clock.setManual(true);
        window = std::make_unique<QQuickWindow>(&control);
        window->resize(1200, 900);
        QQmlComponent c(&engine);
        c.setData("import QtQuick\nimport Varnel.Dashboard\nDashboardView { width: 1200; height: 900 }",
                  QUrl(QStringLiteral("qrc:/bench.qml")));
        page.reset(qobject_cast<QQuickItem*>(c.create()));
        if (!page) {
            qFatal("%s", qPrintable(c.errorString()));
        }
        page->setParentItem(window->contentItem());
        control.polishItems();
        const int tiles = countTiles(page.get());
        if (tiles != 9) {
            qFatal("the page shows %d tiles instead of 9", tiles);
        }
        canRender = initializeGl();
        // A few passes so that every tile has been laid out and drawn once.
        for (int i = 0; i < 40; ++i) {
            pass();
            frame(canRender, canRender);
        }
    }
    bool canRender = false;
    ~DashboardScene() {
        page.reset();
        window.reset();
        if (texture && context.makeCurrent(&surface)) {
            context.functions()->glDeleteTextures(1, &texture);
        }
        state::setProcessRoot(nullptr);
    }

    bool initializeGl() {
        surface.setFormat(context.format());
        surface.create();
        if (!context.create() || !context.makeCurrent(&surface)) {
            return false;
        }
        window->setGraphicsDevice(QQuickGraphicsDevice::fromOpenGLContext(&context));
        QOpenGLFunctions* f = context.functions();
        f->glGenTextures(1, &texture);
        f->glBindTexture(GL_TEXTURE_2D, texture);
        f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1200, 900, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        if (!control.initialize()) {
            return false;
        }
        window->setRenderTarget(QQuickRenderTarget::fromOpenGLTexture(texture, QSize(1200, 900)));
        return true;
    }

    // What one pass of the update loop writes.
    void pass() {
        ++second;
        root.set(state::runTimeProvider, std::optional<qint64>(second * 1000));
        const double up = 2e5 * (1.5 + std::sin(second * 0.37));
        const double down = 3e6 * (1.5 + std::cos(second * 0.21));
        state::Traffics{root}.addTraffic(Traffic{up, down});
        const Traffic total = root.read(state::totalTrafficProvider);
        root.set(state::totalTrafficProvider, Traffic{total.up + up, total.down + down});
    }
    void frame(bool sync, bool render) {
        clock.advance(16);
        control.polishItems();
        if (sync || render) {
            context.makeCurrent(&surface);
            control.beginFrame();
            control.sync();
            if (render) {
                control.render();
            }
            control.endFrame();
        }
    }
};

// The CPU time of this thread: the UI thread's own work, not the time other processes of a busy
// machine took from it.
double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

void run(benchmark::State& state, bool sync, bool render) {
    DashboardScene scene;
    if ((sync || render) && !scene.canRender) {
        state.SkipWithError("no OpenGL context for the scene graph (run under Xvfb)");
        return;
    }
    std::vector<double> times;
    for (auto _ : state) {
        const double start = threadCpuMs();
        scene.pass();
        scene.frame(sync, render);
        times.push_back(threadCpuMs() - start);
        // The rest of the second: the transitions of the ring run their frames (not part of the pass).
        state.PauseTiming();
        for (int i = 0; i < 20; ++i) {
            scene.frame(false, false);
        }
        state.ResumeTiming();
    }
    std::sort(times.begin(), times.end());
    if (!times.empty()) {
        state.counters["p99_ms"] = times[std::min(times.size() - 1, times.size() * 99 / 100)];
        state.counters["worst_ms"] = times.back();
    }
}

void UpdatePass(benchmark::State& state) {
    run(state, false, false);
}
void UpdatePassWithSync(benchmark::State& state) {
    run(state, true, false);
}
void UpdatePassRendered(benchmark::State& state) {
    run(state, true, true);
}
BENCHMARK(UpdatePass)->Unit(benchmark::kMicrosecond)->Iterations(300);
BENCHMARK(UpdatePassWithSync)->Unit(benchmark::kMicrosecond)->Iterations(300);
BENCHMARK(UpdatePassRendered)->Unit(benchmark::kMicrosecond)->Iterations(300);

} // namespace

int main(int argc, char** argv) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
