// Loaded into the built client ahead of everything else (LD_PRELOAD, by bench_slow_launch): beside the
// slow disk of slow_sync.cpp, a 1 ms timer on the UI thread from the moment the application object is
// made (block_watch.h: the longest gap between its ticks, and the most CPU time the thread spent in
// one). At the window's first frame it notes the longest block so far and starts
// again; once the launch has had VARNEL_LAUNCH_WATCH_MS (6000 by default) more to do its first work
// (the geo files, the desktop entries, the core's start), it prints one line to standard error, with
// the longest block since the first frame, and ends the process:
//   launch watch: first_frame_ms=<n> block_to_frame_ms=<x> cpu=<y> block_after_frame_ms=<x> cpu=<y>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QObject>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "block_watch.h"

namespace {

// Only the client is watched: the processes it starts (the core, desktop commands) inherit its
// environment.
[[gnu::constructor]] void leaveChildrenAlone() {
    ::unsetenv("LD_PRELOAD");
}

class LaunchWatch : public QObject {
public:
    LaunchWatch() : QObject(QCoreApplication::instance()) {
        m_clock.start();
        m_block.start();
        // The window is made later in the launch: looked for until it is there.
        m_look.setInterval(10);
        connect(&m_look, &QTimer::timeout, this, &LaunchWatch::look);
        m_look.start();
    }

private:
    void look() {
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            if (auto* quick = qobject_cast<QQuickWindow*>(window)) {
                m_look.stop();
                connect(quick, &QQuickWindow::frameSwapped, this, &LaunchWatch::firstFrame,
                        Qt::ConnectionType(Qt::SingleShotConnection | Qt::QueuedConnection));
                return;
            }
        }
    }

    void firstFrame() {
        // The gap that ends in this pass counts as before the frame.
        m_toFrame = m_block.takeLongest();
        m_firstFrameMs = m_clock.elapsed();
        const char* text = std::getenv("VARNEL_LAUNCH_WATCH_MS");
        QTimer::singleShot(text ? std::atoi(text) : 6000, this, &LaunchWatch::report);
    }

    void report() {
        const auto [after, afterCpu] = m_block.takeLongest();
        std::fprintf(
            stderr,
            "launch watch: first_frame_ms=%lld block_to_frame_ms=%.1f cpu=%.1f block_after_frame_ms=%.1f "
            "cpu=%.1f\n",
            m_firstFrameMs, m_toFrame.first, m_toFrame.second, after, afterCpu);
        std::fflush(stderr);
        std::_Exit(0);
    }

    QElapsedTimer m_clock;
    varnel::bench::BlockWatch m_block;
    QTimer m_look;
    qint64 m_firstFrameMs = -1;
    std::pair<double, double> m_toFrame{0, 0};
};

void startLaunchWatch() {
    new LaunchWatch();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startLaunchWatch)
