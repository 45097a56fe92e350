// Loaded into the built client ahead of everything else (LD_PRELOAD, by bench_slow_launch): beside the
// slow disk of slow_sync.cpp, a 1 ms timer on the UI thread from the moment the application object is
// made (as block_watch.h measures a block: the longest gap between its ticks, and the most CPU time
// the thread spent in one). At the window's first frame it notes the longest block so far and starts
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

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>

namespace {

qint64 threadCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Only the client is watched: the processes it starts (the core, desktop commands) inherit its
// environment.
[[gnu::constructor]] void leaveChildrenAlone() {
    ::unsetenv("LD_PRELOAD");
}

class LaunchWatch : public QObject {
public:
    LaunchWatch() : QObject(QCoreApplication::instance()) {
        m_clock.start();
        m_lastCpu = threadCpuNs();
        m_tick.setTimerType(Qt::PreciseTimer);
        m_tick.setInterval(1);
        connect(&m_tick, &QTimer::timeout, this, &LaunchWatch::tick);
        m_tick.start();
        // The window is made later in the launch: looked for until it is there.
        m_look.setInterval(10);
        connect(&m_look, &QTimer::timeout, this, &LaunchWatch::look);
        m_look.start();
    }

private:
    void tick() {
        const qint64 now = m_clock.nsecsElapsed();
        const qint64 cpu = threadCpuNs();
        m_longest = std::max(m_longest, now - m_last);
        m_longestCpu = std::max(m_longestCpu, cpu - m_lastCpu);
        m_last = now;
        m_lastCpu = cpu;
    }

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
        tick();
        m_firstFrameMs = m_clock.elapsed();
        m_toFrame = std::exchange(m_longest, 0);
        m_toFrameCpu = std::exchange(m_longestCpu, 0);
        const char* text = std::getenv("VARNEL_LAUNCH_WATCH_MS");
        QTimer::singleShot(text ? std::atoi(text) : 6000, this, &LaunchWatch::report);
    }

    void report() {
        tick();
        std::fprintf(
            stderr,
            "launch watch: first_frame_ms=%lld block_to_frame_ms=%.1f cpu=%.1f block_after_frame_ms=%.1f "
            "cpu=%.1f\n",
            m_firstFrameMs, double(m_toFrame) / 1e6, double(m_toFrameCpu) / 1e6, double(m_longest) / 1e6,
            double(m_longestCpu) / 1e6);
        std::fflush(stderr);
        std::_Exit(0);
    }

    QElapsedTimer m_clock;
    QTimer m_tick;
    QTimer m_look;
    qint64 m_last = 0;
    qint64 m_lastCpu = 0;
    qint64 m_longest = 0;
    qint64 m_longestCpu = 0;
    qint64 m_firstFrameMs = -1;
    qint64 m_toFrame = 0;
    qint64 m_toFrameCpu = 0;
};

void startLaunchWatch() {
    new LaunchWatch();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startLaunchWatch)
