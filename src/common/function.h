#pragma once
// Coalescing of calls on the UI thread's event loop: one process-wide Throttler and one Debouncer,
// keyed by FunctionTag, each tag with at most one pending timer; and `retry` for asynchronous tasks.

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <functional>
#include <map>
#include <optional>
#include <tuple>
#include <utility>

#include "common/enums.h"
#include "common/timings.h"

class QTimer;

namespace varnel {

namespace detail {
// Tag -> pending single-shot timer. The timers are children of the application object, so they
// end with it; entries whose timer is gone count as free.
class TagTimers {
public:
    bool isBusy(FunctionTag tag) const;
    // Replaces the tag's entry by a new timer that runs onExpiry once after `duration`; the entry is
    // removed before onExpiry runs, so onExpiry may call again for the same tag.
    void arm(FunctionTag tag, Millis duration, std::function<void()> onExpiry);
    void cancel(FunctionTag tag);
    ~TagTimers();

private:
    std::map<FunctionTag, QTimer*> m_timers;
};
} // namespace detail

// First call wins: within a window later calls are dropped.
class Throttler {
public:
    // Returns true when the call was dropped because the tag is busy, false when it opened a window.
    // The function runs at the window's end, or at once when `fire` is true. The window is
    // timings().throttleDefault when no duration is given.
    bool call(FunctionTag tag, std::function<void()> fn, std::optional<Millis> duration = std::nullopt,
              bool fire = false);
    void cancel(FunctionTag tag);
    bool isBusy(FunctionTag tag) const { return m_timers.isBusy(tag); }

private:
    detail::TagTimers m_timers;
};

// Last call wins: the function of the last call within a quiet period runs, with that call's arguments.
class Debouncer {
public:
    // The quiet period is timings().debounceDefault when no duration is given.
    void call(FunctionTag tag, std::function<void()> fn, std::optional<Millis> duration = std::nullopt);

    // Runs fn(args...) with copies of this call's arguments when the quiet period ends.
    template <typename F, typename... Args>
    void callWithArgs(FunctionTag tag, std::optional<Millis> duration, F fn, Args... args) {
        call(
            tag,
            [fn = std::move(fn), tuple = std::make_tuple(std::move(args)...)]() mutable {
                std::apply(fn, tuple);
            },
            duration);
    }

    void cancel(FunctionTag tag);
    bool isBusy(FunctionTag tag) const { return m_timers.isBusy(tag); }

private:
    detail::TagTimers m_timers;
};

// The period under which each tag's calls are coalesced (debounce quiet period or throttle window).
Millis functionTagPeriod(FunctionTag tag);

// The process-wide instances, created on first use.
Throttler& throttler();
Debouncer& debouncer();

// Runs the task up to maxAttempts times (at least once) while retryIf(result) asks for another
// attempt, waiting `delay` (timings().retryDelay when none) between attempts; answers the result of
// the last attempt, whatever it is. An error of the task ends the loop and reaches the caller.
template <typename T, typename TaskFn, typename Pred>
QCoro::Task<T> retry(TaskFn task, Pred retryIf, int maxAttempts = 3,
                     std::optional<Millis> delay = std::nullopt) {
    const int attempts = std::max(1, maxAttempts);
    const Millis wait = delay.value_or(timings().retryDelay);
    for (int attempt = 1;; ++attempt) {
        T result = co_await task();
        if (!retryIf(static_cast<const T&>(result)) || attempt >= attempts) {
            co_return result;
        }
        if (wait.count() > 0) {
            co_await QCoro::sleepFor(wait);
        }
    }
}

} // namespace varnel
