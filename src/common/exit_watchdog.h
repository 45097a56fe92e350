#pragma once
// The exit's limit, kept on a thread of its own. A timer of the UI thread fires only when that thread
// runs its event loop again, and the thread may be held by what it cannot leave meanwhile: Qt's file
// dialog writes its own settings file there as it goes (a sync each time, seconds on a slow disk), a
// step of the exit may hang. The process must end at the limit all the same.

#include <QDeadlineTimer>
#include <QMutex>
#include <QWaitCondition>

#include <functional>
#include <memory>
#include <thread>

#include "common/timings.h"

namespace varnel {

class ExitWatchdog {
public:
    ExitWatchdog() = default;
    // Stands down and waits for its thread.
    ~ExitWatchdog();
    ExitWatchdog(const ExitWatchdog&) = delete;
    ExitWatchdog& operator=(const ExitWatchdog&) = delete;

    // Runs `expire` on a thread of its own once `limit` has passed, unless it is stood down first. While
    // it is armed a further call changes nothing: the limit counts from the first request to end.
    // Answers the deadline in force. Any thread may arm it (the signal to end is read on a thread of
    // its own, while the UI thread may be held); the owner's thread stands it down.
    QDeadlineTimer arm(Millis limit, std::function<void()> expire);
    // Stands down and waits for the thread. Answers false when the deadline came first: `expire` has run
    // then, or is running and has been waited for, so the caller never ends the process alongside it.
    bool standDown();

private:
    // One arming, from arm() to its stand-down or its end.
    struct Round {
        QDeadlineTimer deadline;
        std::function<void()> expire;
        bool standingDown = false;
        bool expired = false;
    };

    void watch(const std::shared_ptr<Round>& round);

    QMutex m_mutex;
    QWaitCondition m_stood;
    std::shared_ptr<Round> m_round;
    std::thread m_thread;
};

} // namespace varnel
