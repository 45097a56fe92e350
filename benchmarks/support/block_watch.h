#pragma once
// The longest gap between ticks of a 1 ms timer: how long the UI thread was kept from its events (a
// key press waits that long). Beside the wall-clock gap, the largest share of it the thread spent
// running (its CPU time): on a busy machine a gap can be the scheduler's, not the thread's own work.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <utility>

namespace varnel::bench {

class BlockWatch : public QObject {
public:
    BlockWatch() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, &BlockWatch::tick);
    }
    void start() {
        m_clock.start();
        m_last = 0;
        m_longest = 0;
        m_lastCpu = threadCpuNs();
        m_longestCpu = 0;
        m_timer.start();
    }
    double stopMs() {
        m_timer.stop();
        return double(m_longest) / 1e6;
    }
    // The most CPU time the thread used between two ticks (after stopMs).
    double longestCpuMs() const { return double(m_longestCpu) / 1e6; }
    // The longest block so far (the gap that ends now counted) and the most CPU time in one, in ms;
    // the watch goes on from here as if none had been seen.
    std::pair<double, double> takeLongest() {
        tick();
        const std::pair<double, double> longest{double(m_longest) / 1e6, double(m_longestCpu) / 1e6};
        m_longest = 0;
        m_longestCpu = 0;
        return longest;
    }
    void tick() {
        const qint64 now = m_clock.nsecsElapsed();
        const qint64 cpu = threadCpuNs();
        m_longest = std::max(m_longest, now - m_last);
        m_longestCpu = std::max(m_longestCpu, cpu - m_lastCpu);
        m_last = now;
        m_lastCpu = cpu;
    }

    static qint64 threadCpuNs() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    qint64 m_lastCpu = 0;
    qint64 m_longestCpu = 0;
};

} // namespace varnel::bench
