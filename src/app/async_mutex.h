#pragma once
// A first-come, first-served lock for coroutines on one event loop. Waiters are resumed from the
// event loop, never inside the unlocking call, so a release never runs another task's steps in the
// middle of its own.

#include <QCoreApplication>
#include <QMetaObject>

#include <QCoro/QCoroTask>

#include <coroutine>
#include <deque>
#include <memory>

namespace varnel {

class AsyncMutex {
    struct State {
        bool locked = false;
        std::deque<std::coroutine_handle<>> waiters;
    };

public:
    class Guard {
    public:
        Guard() = default;
        explicit Guard(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        Guard(Guard&& other) noexcept : m_state(std::move(other.m_state)) {}
        Guard& operator=(Guard&& other) noexcept {
            release();
            m_state = std::move(other.m_state);
            return *this;
        }
        ~Guard() { release(); }
        void release() {
            if (!m_state) {
                return;
            }
            auto state = std::move(m_state);
            if (state->waiters.empty()) {
                state->locked = false;
                return;
            }
            // Ownership passes straight to the next waiter.
            auto next = state->waiters.front();
            state->waiters.pop_front();
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [next] { next.resume(); }, Qt::QueuedConnection);
        }

    private:
        std::shared_ptr<State> m_state;
    };

    QCoro::Task<Guard> lock() {
        auto state = m_state;
        if (state->locked) {
            // A named awaiter: g++ 12 destroys a braced temporary of a co_await operand twice.
            Awaiter awaiter{state};
            co_await awaiter;
        } else {
            state->locked = true;
        }
        co_return Guard(state);
    }

    bool isLocked() const { return m_state->locked; }

private:
    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
        void await_resume() const noexcept {}
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace varnel
