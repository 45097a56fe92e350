#pragma once
// Runs a function on a short-lived background worker and hands its result, or its exception
// unchanged, back to the awaiting coroutine on the caller's thread. The function must take copies of
// everything it uses: the worker shares nothing with the caller.
//
// Return the task directly, or name the lambda before awaiting: g++ 12 destroys a lambda temporary
// inside a co_await expression twice.

#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace varnel {

template <typename Fn> auto runOnWorker(Fn fn) -> QCoro::Task<std::invoke_result_t<Fn>> {
    using T = std::invoke_result_t<Fn>;
    // The outcome travels through shared slots rather than the future's result store; the exception
    // is caught here because QtConcurrent would wrap a foreign one.
    auto result = std::make_shared<std::optional<T>>();
    auto error = std::make_shared<std::exception_ptr>();
    QFuture<void> future = QtConcurrent::run([fn = std::move(fn), result, error]() mutable {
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

} // namespace varnel
