#pragma once
// Puts files' new contents in place on worker threads, so that no thread with a window to answer
// waits for a disk to sync (on a slow or busy disk a sync takes seconds). Writes to one file run one
// after another in the order they were asked for; a write asked for while an earlier one to the same
// file still waits (has not begun) takes its place, so the latest content wins and a burst of changes
// costs at most two writes. Whoever asked learns the outcome on their own thread: done, or the
// FileError that left the old file as it was (the waiters of a write that was replaced learn the
// outcome of the one that ran in its place, which carried their content's successor).
//
// The exit waits for the writes still queued or running, within its limit (waitBeforeExit). Waiters
// must live on threads that run an event loop: an outcome is delivered through it.

#include <QDeadlineTimer>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QWaitCondition>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "common/timings.h"

namespace varnel {

class OrderedFileWriter {
public:
    // Puts the file's new content in place (a FileReplacement, a staged copy); runs on a worker and
    // raises FileError when it cannot. It must take copies of what it uses.
    using Commit = std::function<void()>;
    // The outcome of a write: none when the content is in place, else what the commit raised.
    using Done = std::function<void(std::exception_ptr)>;

    OrderedFileWriter();
    ~OrderedFileWriter();
    OrderedFileWriter(const OrderedFileWriter&) = delete;
    OrderedFileWriter& operator=(const OrderedFileWriter&) = delete;

    // Queues a write of the file at path. `done` runs on the thread that called this, from its event
    // loop, with the outcome; with a context, only while the context lives (it must live on that
    // thread too).
    void enqueue(const QString& path, Commit commit, QObject* context = nullptr, Done done = {});
    // The same as a task of the calling thread: it ends once the content is in place, or raises what
    // the commit raised.
    QCoro::Task<void> write(QString path, Commit commit);

    // No write queued or running (an outcome may still be on its way to its waiter).
    bool idle() const;
    // Idle, and every waiter of the writes before has heard how its write went: what whenIdle waits
    // for. A loop that waits for the writer and for work that may ask it for more checks this, not
    // idle(): a write that ended just before the check has not been heard yet.
    bool settled() const;
    // Ends, on the calling thread, once no write is queued or running and every waiter of the writes
    // before has heard how its write went (its `done` has returned): whoever awaits it sees what those
    // outcomes did, however the worker's end and the waiters' event loops were ordered.
    QCoro::Task<void> whenIdle();
    // Blocks the calling thread until no write is queued or running, or the deadline passes; answers
    // whether none is left. The outcomes are not waited for (they may be for this very thread). Only
    // the exit blocks on the writer.
    bool waitUntilIdle(QDeadlineTimer deadline);

    // The exit has begun and the process ends by the deadline (the exit's watchdog): a wait before
    // the end (waitBeforeExit) lasts no longer.
    void setExitDeadline(QDeadlineTimer deadline);
    // Right before the process ends without its destructors (_Exit): blocks until the writes queued
    // or running have ended, at most until the exit's deadline, or for `limit` when the exit set
    // none. Answers whether every write ended.
    bool waitBeforeExit(Millis limit);

private:
    struct Waiter {
        QObject* notifier = nullptr; // lives on the asking thread until it has told the outcome
        Done done;
    };
    struct Job {
        Commit commit;
        std::vector<Waiter> waiters;
    };
    // The writes of one file: one runs (the key is present), at most one waits.
    struct Queue {
        std::optional<Job> waiting;
    };
    // What the workers and the deliveries of outcomes share. An outcome on its way holds it, so a
    // delivery that comes after the writer has gone touches nothing freed.
    struct State {
        mutable QMutex mutex;
        QWaitCondition idleNow;
        std::map<QString, Queue> queues;
        // Outcomes posted, or still to be posted, whose waiters have not heard them yet.
        std::size_t undelivered = 0;
        std::vector<Waiter> idleWaiters;
        std::optional<QDeadlineTimer> exitDeadline;
    };

    static Waiter waiterHere(QObject* context, Done done);
    static void tell(const std::shared_ptr<State>& state, std::vector<Waiter> waiters,
                     std::exception_ptr error);
    static void delivered(const std::shared_ptr<State>& state);
    // With the state's mutex held: nothing queued, running or still to be heard.
    static bool settledLocked(const State& state);
    // With the state's mutex held: the idle waiters to answer once nothing is queued, running or
    // still to be heard.
    static std::vector<Waiter> takeIdleWaitersIfSettled(State& state);
    void drain(const QString& key);

    std::shared_ptr<State> m_state = std::make_shared<State>();
    QThreadPool m_pool;
};

// The process's writer (made on first use, never destroyed: a write still running at the end of the
// process is not waited for by a destructor).
OrderedFileWriter& fileWriter();

// safeWriteAsBytes through the file writer: the folders made, the file owner-only, the whole content
// in place (or the old file as it was and the FileError raised) by the time the task ends.
QCoro::Task<void> safeWriteInOrder(QString path, QByteArray bytes);

} // namespace varnel
