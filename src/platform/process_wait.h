#pragma once
// Waits for a QProcess to start or to end, without blocking. The waits connect to the process with a
// context object of their own, which goes with the wait, so nothing queued for a wait runs after it
// ended. (QCoro's process waits queue their calls on the process itself: in an unoptimised build the
// client crashed at start-up in such a call, come for the desktop settings tool's end after its waiter
// was gone. They also answered "not finished" for a program that had ended before the wait began,
// which lost its exit code.)

#include <QProcess>

#include <QCoro/QCoroTask>

#include <chrono>

namespace varnel::platform {

// Call right after QProcess::start. True once the process has started, as QProcess tells it with its
// `started` signal (a program that is not there may be forked and reach the running state before its
// failure is known); false when it failed to start, went away, or did not start within `limit`.
QCoro::Task<bool> waitForProcessStart(QProcess* process, std::chrono::milliseconds limit);

// True once the process is not running (at once when it ended already); false when it still runs after
// `limit` or went away.
QCoro::Task<bool> waitForProcessEnd(QProcess* process, std::chrono::milliseconds limit);

} // namespace varnel::platform
