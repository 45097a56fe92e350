#pragma once
// Runs one function on a short-lived background worker and awaits its result from a coroutine on the
// UI thread. The function owns copies of its inputs, so the worker shares no memory with the caller;
// whatever it throws is carried back and rethrown unchanged at the await.
//
// Callers return the task directly instead of awaiting it inside a coroutine of their own: g++ 12
// destroys a lambda temporary inside a co_await expression twice.

#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace varnel::pipeline_detail {

template <typename T> struct WorkerOutcome {
    std::optional<T> value;
    std::exception_ptr error;
};

template <typename F> auto runOnWorker(F function) -> QCoro::Task<std::invoke_result_t<F&>> {
    using T = std::invoke_result_t<F&>;
    auto future = QtConcurrent::run([fn = std::move(function)]() mutable {
        WorkerOutcome<T> out;
        try {
            out.value.emplace(fn());
        } catch (...) {
            out.error = std::current_exception();
        }
        return out;
    });
    WorkerOutcome<T> outcome = co_await future;
    if (outcome.error) {
        std::rethrow_exception(outcome.error);
    }
    co_return std::move(*outcome.value);
}

} // namespace varnel::pipeline_detail
