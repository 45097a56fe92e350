#pragma once
// Time limits and one-shot completions for coroutines on the UI thread's event loop.

#include <QCoreApplication>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

#include "common/timings.h"

namespace varnel {

// Raised by withTimeout when the limit passes and no replacement result was given.
class TimeoutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace future_detail {

std::string readableTypeName(const std::type_info& type);

template <typename T> using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

// One waiting coroutine resumed by whichever of its sources settles first.
template <typename T> struct Race {
    std::optional<Stored<T>> value;
    std::exception_ptr error;
    bool settled = false;
    bool timedOut = false;
    std::coroutine_handle<> waiter;
    QPointer<QTimer> limit;

    void settle() {
        settled = true;
        if (limit) {
            limit->stop();
            limit->deleteLater();
        }
        if (auto h = std::exchange(waiter, {})) {
            h.resume();
        }
    }

    struct Awaiter {
        std::shared_ptr<Race> race;
        bool await_ready() const noexcept { return race->settled; }
        void await_suspend(std::coroutine_handle<> h) noexcept { race->waiter = h; }
        void await_resume() const noexcept {}
    };
};

template <typename T> QCoro::Task<void> drive(QCoro::Task<T> task, std::shared_ptr<Race<T>> race) {
    std::optional<Stored<T>> value;
    std::exception_ptr error;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            value.emplace();
        } else {
            value.emplace(co_await std::move(task));
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (race->settled) {
        co_return; // the limit passed first; this late result is dropped
    }
    race->value = std::move(value);
    race->error = error;
    race->settle();
}

} // namespace future_detail

template <typename T> struct TimeoutOptions {
    std::optional<Millis> duration; // timings().defaultTimeout when none
    std::function<T()> onTimeout;   // replacement result when the limit passes
    std::function<void()> onLast;   // runs once, always, timeoutCleanupDelay after the limit
    QString tag;                    // names the operation in the time-out error
};

// Bounds the task by a duration. When the limit passes first the answer is onTimeout's result, or a
// TimeoutError "<tag> timeout" (the value's type name when no tag is given). Errors of the task pass
// through unchanged. onLast is armed unconditionally: it runs once, timeoutCleanupDelay after the
// limit, even when the result arrived in time. A late result of the task is dropped.
template <typename T> QCoro::Task<T> withTimeout(QCoro::Task<T> task, TimeoutOptions<T> options = {}) {
    using Race = future_detail::Race<T>;
    const Millis duration = options.duration.value_or(timings().defaultTimeout);
    QObject* context = QCoreApplication::instance();
    if (options.onLast) {
        QTimer::singleShot(duration + timings().timeoutCleanupDelay, Qt::PreciseTimer, context,
                           std::move(options.onLast));
    }
    auto race = std::make_shared<Race>();
    auto* limit = new QTimer(context);
    limit->setSingleShot(true);
    limit->setTimerType(Qt::PreciseTimer);
    QObject::connect(limit, &QTimer::timeout, limit, [weak = std::weak_ptr<Race>(race)]() {
        if (auto r = weak.lock(); r && !r->settled) {
            r->timedOut = true;
            r->settle();
        }
    });
    race->limit = limit;
    limit->start(duration);
    future_detail::drive<T>(std::move(task), race); // detached: runs on until the task ends
    // Named, not a braced temporary: g++ 12 destroys a temporary awaiter twice, and this one holds a
    // shared pointer.
    typename Race::Awaiter awaiter{race};
    co_await awaiter;
    if (race->timedOut) {
        if (options.onTimeout) {
            if constexpr (std::is_void_v<T>) {
                options.onTimeout();
                co_return;
            } else {
                co_return options.onTimeout();
            }
        }
        const std::string name =
            options.tag.isEmpty() ? future_detail::readableTypeName(typeid(T)) : options.tag.toStdString();
        throw TimeoutError(name + " timeout");
    }
    if (race->error) {
        std::rethrow_exception(race->error);
    }
    if constexpr (!std::is_void_v<T>) {
        co_return std::move(*race->value);
    }
}

// A one-shot completion that coroutines can await. Completing twice is a programming error and is
// refused (returns false); safeCompleter completes with no value only when still open.
template <typename T> class Completer {
public:
    Completer() : m_state(std::make_shared<State>()) {}

    bool isCompleted() const { return m_state->result.has_value() || m_state->error; }

    bool complete(std::optional<T> value) {
        if (isCompleted()) {
            return false;
        }
        m_state->result.emplace(std::move(value));
        wake();
        return true;
    }

    bool completeError(std::exception_ptr error) {
        if (isCompleted()) {
            return false;
        }
        m_state->error = error;
        wake();
        return true;
    }

    // Answers the completed value (none when completed empty); rethrows a completed error.
    QCoro::Task<std::optional<T>> future() const {
        auto state = m_state;
        if (!state->result && !state->error) {
            // Named, not a braced temporary: g++ 12 destroys a temporary awaiter twice.
            Awaiter awaiter{state};
            co_await awaiter;
        }
        if (state->error) {
            std::rethrow_exception(state->error);
        }
        co_return *state->result;
    }

private:
    struct State {
        std::optional<std::optional<T>> result;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
    };
    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->result.has_value() || state->error; }
        void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
        void await_resume() const noexcept {}
    };

    void wake() {
        auto waiters = std::exchange(m_state->waiters, {});
        for (auto h : waiters) {
            h.resume();
        }
    }

    std::shared_ptr<State> m_state;
};

// Completes the completer with no value when it is not yet completed; otherwise does nothing.
template <typename T> void safeCompleter(Completer<T>& completer) {
    if (!completer.isCompleted()) {
        completer.complete(std::nullopt);
    }
}

} // namespace varnel
