#pragma once
// A first-come, first-served lock for coroutines on one event loop. Waiters are resumed from the
// event loop, never inside the unlocking call, so a release never runs another task's steps in the
// middle of its own.
//
// The lock is a member of the object whose operations it orders, and a waiter's next lines are that
// object's members. Once the lock is destroyed (its owner with it), a waiter it wakes, whether at the
// holder's release or at the lock's own end, raises OwnerGone instead of taking the lock.

#include <QCoreApplication>
#include <QMetaObject>

#include <QCoro/QCoroTask>

#include <coroutine>
#include <deque>
#include <memory>

#include "common/owner_guard.h"

namespace varnel {

class AsyncMutex {
    struct State {
        bool locked = false;
        bool gone = false; // the lock (and its owner) has been destroyed
        std::deque<std::coroutine_handle<>> waiters;
    };

    static void wake(std::coroutine_handle<> waiter) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }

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
            wake(next);
        }

    private:
        std::shared_ptr<State> m_state;
    };

    AsyncMutex() = default;
    AsyncMutex(const AsyncMutex&) = delete;
    AsyncMutex& operator=(const AsyncMutex&) = delete;
    // Wakes every waiter into OwnerGone; a holder still running keeps its guard, whose release then
    // finds nobody to hand the lock to.
    ~AsyncMutex() {
        m_state->gone = true;
        std::deque<std::coroutine_handle<>> waiters;
        waiters.swap(m_state->waiters);
        for (auto waiter : waiters) {
            wake(waiter);
        }
    }

    QCoro::Task<Guard> lock() {
        auto state = m_state;
        if (state->locked) {
            // A named awaiter: g++ 12 destroys a braced temporary of a co_await operand twice.
            Awaiter awaiter{state};
            co_await awaiter;
            if (state->gone) {
                throw OwnerGone();
            }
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
