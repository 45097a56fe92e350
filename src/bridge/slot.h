#pragma once
// A one-shot asynchronous result: created unresolved, resolved once, awaitable by any number of
// coroutines, optionally with a time limit per waiter. Everything runs on the thread that owns the
// event loop; waiters are resumed from a queued call, never inside resolve(), so that a resolver
// (a socket's read handler, a reply dispatcher) is not re-entered by the code it wakes up.

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace varnel::bridge {

template <typename T> class Slot {
    struct Waiter {
        std::coroutine_handle<> handle;
        bool done = false;
        bool timedOut = false;
        std::unique_ptr<QTimer> timer;
    };
    struct State {
        std::optional<T> value;
        std::vector<std::shared_ptr<Waiter>> waiters;
    };

    static void wake(const std::shared_ptr<Waiter>& w) {
        w->done = true;
        if (w->timer) {
            w->timer->stop();
        }
        auto handle = w->handle;
        // Dropping the timer object inside its own timeout signal is not allowed: defer it.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [w, handle]() mutable {
                w->timer.reset();
                handle.resume();
            },
            Qt::QueuedConnection);
    }

public:
    Slot() : m_state(std::make_shared<State>()) {}

    bool isResolved() const { return m_state->value.has_value(); }
    const std::optional<T>& value() const { return m_state->value; }

    // Resolves the slot; false (and nothing changes) when it was resolved already.
    bool resolve(T value) {
        if (m_state->value) {
            return false;
        }
        m_state->value = std::move(value);
        auto waiters = std::move(m_state->waiters);
        m_state->waiters.clear();
        for (auto& w : waiters) {
            if (!w->done) {
                wake(w);
            }
        }
        return true;
    }

    // Awaitable: the value, or none when the limit (if any) passed first.
    class Awaiter {
    public:
        Awaiter(std::shared_ptr<State> state, std::optional<std::chrono::milliseconds> limit)
            : m_state(std::move(state)), m_limit(limit) {}
        bool await_ready() const noexcept { return m_state->value.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) {
            m_waiter = std::make_shared<Waiter>();
            m_waiter->handle = handle;
            if (m_limit) {
                m_waiter->timer = std::make_unique<QTimer>();
                m_waiter->timer->setSingleShot(true);
                m_waiter->timer->setTimerType(Qt::PreciseTimer);
                std::weak_ptr<Waiter> weak = m_waiter;
                QObject::connect(m_waiter->timer.get(), &QTimer::timeout, [weak]() {
                    if (auto w = weak.lock(); w && !w->done) {
                        w->timedOut = true;
                        wake(w);
                    }
                });
                m_waiter->timer->start(*m_limit);
            }
            // Waiters that gave up at their limit are dropped here, so a slot that stays unresolved
            // for long does not collect them.
            std::erase_if(m_state->waiters, [](const auto& w) { return w->done; });
            m_state->waiters.push_back(m_waiter);
        }
        std::optional<T> await_resume() {
            if (m_waiter && m_waiter->timedOut) {
                return std::nullopt;
            }
            return m_state->value;
        }

    private:
        std::shared_ptr<State> m_state;
        std::optional<std::chrono::milliseconds> m_limit;
        std::shared_ptr<Waiter> m_waiter;
    };

    // Waits without a bound (the awaiter keeps the slot's state alive).
    Awaiter wait() const { return Awaiter(m_state, std::nullopt); }
    // Waits at most `limit`; answers none when the limit passed first.
    Awaiter wait(std::chrono::milliseconds limit) const { return Awaiter(m_state, limit); }

    // Same identity: both handles refer to the same one-shot result.
    bool sameAs(const Slot& other) const { return m_state == other.m_state; }

private:
    std::shared_ptr<State> m_state;
};

} // namespace varnel::bridge
