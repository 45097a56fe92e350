#pragma once
// Runs a function on a short-lived background worker and hands its result, or its exception
// unchanged, back to the awaiting coroutine on the caller's thread. The function must take copies of
// everything it uses: the worker shares nothing with the caller.
//
// runOnWorker is for work on memory alone (parsing, encoding, computing): it runs on Qt's global pool,
// which Qt also draws with. Anything that touches the disk goes through runOnDiskWorker, on the disk
// workers the exit waits for (common/disk_work.h).
//
// Return the task directly, or name the lambda before awaiting: g++ 12 destroys a lambda temporary
// inside a co_await expression twice.

#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>
#include <QThread>
#include <QThreadPool>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/disk_work.h"

namespace varnel {

// Lets go of a value on a worker of the global pool, so that its memory is freed there.
template <typename T> void releaseOnWorker(T value) {
    // A plain owning pointer: the task holds the one reference, so the value cannot end up being
    // freed here after all when the worker is quicker than this function.
    T* held = new T(std::move(value));
    QThreadPool::globalInstance()->start([held] { delete held; });
}

// Runs fn(begin, end) over [0, n) split into consecutive ranges of at least minChunk items, on the
// worker pool with the calling thread taking part (so calling it from a worker cannot starve), and
// returns when all are done. A job too small to split runs at once. The first failure in range order
// is rethrown. fn must only write what belongs to its own range.
template <typename Fn> void forChunks(std::size_t n, std::size_t minChunk, Fn fn) {
    const std::size_t threads = static_cast<std::size_t>(std::max(1, QThread::idealThreadCount()));
    const std::size_t chunks = std::min(threads, minChunk > 0 ? n / minChunk : n);
    if (chunks <= 1) {
        fn(std::size_t(0), n);
        return;
    }
    struct Range {
        std::size_t begin, end;
        std::exception_ptr error;
    };
    std::vector<Range> ranges;
    ranges.reserve(chunks);
    for (std::size_t c = 0; c < chunks; ++c) {
        ranges.push_back(Range{n * c / chunks, n * (c + 1) / chunks, nullptr});
    }
    QtConcurrent::blockingMap(ranges, [&fn](Range& range) {
        try {
            fn(range.begin, range.end);
        } catch (...) {
            range.error = std::current_exception();
        }
    });
    for (const Range& range : ranges) {
        if (range.error) {
            std::rethrow_exception(range.error);
        }
    }
}

namespace worker_detail {

// fn run through start (which runs a job without result on a worker and answers its future), its
// outcome travelling through shared slots rather than the future's result store; the exception is
// caught here because QtConcurrent would wrap a foreign one.
template <typename Start, typename Fn>
auto runThrough(Start start, Fn fn) -> QCoro::Task<std::invoke_result_t<Fn>> {
    using T = std::invoke_result_t<Fn>;
    auto result = std::make_shared<std::optional<T>>();
    auto error = std::make_shared<std::exception_ptr>();
    QFuture<void> future = start([fn = std::move(fn), result, error]() mutable {
        try {
            result->emplace(fn());
        } catch (...) {
            *error = std::current_exception();
        }
    });
    co_await future;
    if (*error) {
        std::rethrow_exception(*error);
    }
    T value = std::move(**result);
    co_return value;
}

} // namespace worker_detail

template <typename Fn> auto runOnWorker(Fn fn) -> QCoro::Task<std::invoke_result_t<Fn>> {
    return worker_detail::runThrough([](auto job) { return QtConcurrent::run(std::move(job)); },
                                     std::move(fn));
}

// runOnWorker for a job that touches the disk: on the disk workers, counted until it has ended.
template <typename Fn> auto runOnDiskWorker(Fn fn) -> QCoro::Task<std::invoke_result_t<Fn>> {
    return worker_detail::runThrough([](auto job) { return diskWork().start(std::move(job)); },
                                     std::move(fn));
}

} // namespace varnel
