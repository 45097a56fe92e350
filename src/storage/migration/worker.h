#pragma once
// Runs a function on a short-lived background worker and hands its result, or its exception
// unchanged, back to the awaiting coroutine on the caller's thread. The function must take copies of
// everything it uses: the worker shares nothing with the caller.

#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace varnel {

template <typename Fn> auto runOnWorker(Fn fn) -> QCoro::Task<std::invoke_result_t<Fn>> {
    using T = std::invoke_result_t<Fn>;
    struct Outcome {
        std::optional<T> value;
        std::exception_ptr error;
    };
    // QtConcurrent would wrap a foreign exception; catching it here keeps the original type.
    QFuture<Outcome> future = QtConcurrent::run([fn = std::move(fn)]() mutable {
        Outcome outcome;
        try {
            outcome.value.emplace(fn());
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    });
    Outcome outcome = co_await future;
    if (outcome.error) {
        std::rethrow_exception(outcome.error);
    }
    co_return std::move(*outcome.value);
}

} // namespace varnel
