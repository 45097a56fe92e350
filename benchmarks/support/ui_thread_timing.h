#pragma once
// Runs a benchmark's operation once an iteration through the event loop, as a button of the window
// would, while a BlockWatch ticks whenever the UI thread is free. Reports the longest the thread was
// kept from its events over all iterations (and the most CPU time it spent in one such gap) and the
// mean wall time; each iteration's time is set by hand, so the untimed steps around it cost nothing.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>

#include "block_watch.h"

namespace varnel::bench {

inline void timeOnUiThread(benchmark::State& state, const std::function<QCoro::Task<void>()>& operation,
                           const std::function<void()>& beforeEach = {},
                           const std::function<void()>& afterEach = {}) {
    BlockWatch watch;
    double longest = 0;
    double longestCpu = 0;
    double wall = 0;
    for (auto _ : state) {
        if (beforeEach) {
            beforeEach();
        }
        QCoreApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        watch.start();
        QCoro::waitFor(operation());
        const double iteration = double(timer.nsecsElapsed());
        // The loop may end in the same pass that ended a stall: a few more ticks record it.
        QEventLoop after;
        QTimer::singleShot(5, &after, &QEventLoop::quit);
        after.exec();
        longest = std::max(longest, watch.stopMs());
        longestCpu = std::max(longestCpu, watch.longestCpuMs());
        wall += iteration / 1e6;
        state.SetIterationTime(iteration / 1e9);
        if (afterEach) {
            afterEach();
        }
    }
    state.counters["longest_block_ms"] = longest;
    state.counters["longest_block_cpu_ms"] = longestCpu;
    state.counters["wall_ms"] = wall / double(state.iterations());
}

} // namespace varnel::bench
