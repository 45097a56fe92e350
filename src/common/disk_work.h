#pragma once
// Jobs that touch the disk run on workers of their own, never on Qt's global pool. Qt draws on that
// pool: its software rasteriser splits a large fill over the global pool's threads and the UI thread
// waits for them, so a job that waits there for a slow disk's sync (seconds on a throttled or busy
// disk) held the window for as long. A job that writes, syncs, moves, removes or reads a file goes
// through runOnDiskWorker (common/worker.h); work on memory alone (parsing, encoding, freeing) stays on
// the global pool (runOnWorker).
//
// The jobs are counted from the moment they are asked for until they have ended, with whatever they
// held let go, so that the exit can wait for them, within its limit, as it waits for the file writer:
// a process that ended while a job synced a file left the file missing (whenDiskQuiet,
// waitForDiskBeforeExit).

#include <QDeadlineTimer>
#include <QFuture>
#include <QMutex>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>
#include <QThreadPool>
#include <QWaitCondition>

#include <QCoro/QCoroTask>

#include <optional>
#include <utility>
#include <vector>

#include "common/timings.h"

namespace varnel {

class DiskWork {
public:
    DiskWork();
    // Waits for the jobs still running.
    ~DiskWork();
    DiskWork(const DiskWork&) = delete;
    DiskWork& operator=(const DiskWork&) = delete;

    // Runs job() on a worker of this pool. It counts as running from now until it has returned and
    // been destroyed on the worker; it must not throw.
    template <typename Job> QFuture<void> start(Job job) {
        begin();
        return QtConcurrent::run(&m_pool, [this, job = std::move(job)]() mutable {
            const Ending ending{this};
            // Destroyed before `ending`: whatever the job holds is let go while it still counts.
            Job held = std::move(job);
            held();
        });
    }

    // No job asked for or running.
    bool idle() const;
    // Ends, on the calling thread, once no job is asked for or running.
    QCoro::Task<void> whenIdle();
    // Blocks the calling thread until no job is asked for or running, or the deadline passes; answers
    // whether none is left.
    bool waitUntilIdle(QDeadlineTimer deadline);

private:
    struct Ending {
        DiskWork* work;
        ~Ending() { work->end(); }
    };
    void begin();
    void end();

    mutable QMutex m_mutex;
    QWaitCondition m_idleNow;
    int m_jobs = 0;
    std::vector<QPromise<void>> m_idleWaiters;
    QThreadPool m_pool;
};

// The process's disk workers (made on first use, never destroyed: the exit waits for their jobs
// within its limit, not a destructor).
DiskWork& diskWork();

// The exit has begun and the process ends by the deadline (the exit's watchdog): the waits below, and
// the file writer's own (OrderedFileWriter::waitBeforeExit), last no longer.
void setDiskExitDeadline(QDeadlineTimer deadline);
// Ends, on the calling thread, once no disk job is asked for or running and the file writer has
// settled: no write queued or running, and every waiter has heard how its write went.
QCoro::Task<void> whenDiskQuiet();
// Right before the process ends without its destructors (_Exit): blocks until the disk jobs and the
// file writer's writes asked for have ended, at most until the exit's deadline, or for `limit` when
// the exit set none. Answers whether all of them ended.
bool waitForDiskBeforeExit(Millis limit);

} // namespace varnel
