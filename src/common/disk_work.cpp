#include "common/disk_work.h"

#include <QMutexLocker>

#include <QCoro/QCoroFuture>

#include "common/ordered_file_writer.h"

namespace varnel {

namespace {

// Set once the exit has begun; read by the thread that ends the process.
struct ExitDeadline {
    QMutex mutex;
    std::optional<QDeadlineTimer> deadline;
};

ExitDeadline& exitDeadline() {
    static ExitDeadline state;
    return state;
}

} // namespace

DiskWork::DiskWork() {
    // Jobs of their own run side by side: the launch's geo copy, its desktop entries and a record's
    // read never wait behind one another's sync.
    m_pool.setMaxThreadCount(4);
}

DiskWork::~DiskWork() {
    m_pool.waitForDone();
}

void DiskWork::begin() {
    const QMutexLocker lock(&m_mutex);
    ++m_jobs;
}

void DiskWork::end() {
    std::vector<QPromise<void>> waiters;
    {
        const QMutexLocker lock(&m_mutex);
        if (--m_jobs > 0) {
            return;
        }
        m_idleNow.wakeAll();
        waiters = std::exchange(m_idleWaiters, {});
    }
    for (QPromise<void>& waiter : waiters) {
        waiter.finish();
    }
}

bool DiskWork::idle() const {
    const QMutexLocker lock(&m_mutex);
    return m_jobs == 0;
}

QCoro::Task<void> DiskWork::whenIdle() {
    QFuture<void> quiet;
    {
        const QMutexLocker lock(&m_mutex);
        if (m_jobs == 0) {
            co_return;
        }
        QPromise<void> waiter;
        waiter.start();
        quiet = waiter.future();
        m_idleWaiters.push_back(std::move(waiter));
    }
    co_await quiet;
}

bool DiskWork::waitUntilIdle(QDeadlineTimer deadline) {
    QMutexLocker lock(&m_mutex);
    while (m_jobs > 0) {
        if (!m_idleNow.wait(&m_mutex, deadline)) {
            return m_jobs == 0;
        }
    }
    return true;
}

DiskWork& diskWork() {
    static auto* work = new DiskWork();
    return *work;
}

void setDiskExitDeadline(QDeadlineTimer deadline) {
    {
        const QMutexLocker lock(&exitDeadline().mutex);
        exitDeadline().deadline = deadline;
    }
    fileWriter().setExitDeadline(deadline);
}

QCoro::Task<void> whenDiskQuiet() {
    // A job's caller may go on to write a file (and a write's to start a job) while the other waits. A
    // write asked for meanwhile counts until its waiter has heard how it went, even when it has ended
    // by the check: its failure is told before the caller goes on.
    do {
        co_await diskWork().whenIdle();
        co_await fileWriter().whenIdle();
    } while (!diskWork().idle() || !fileWriter().settled());
}

bool waitForDiskBeforeExit(Millis limit) {
    QDeadlineTimer deadline(limit);
    {
        const QMutexLocker lock(&exitDeadline().mutex);
        if (exitDeadline().deadline) {
            deadline = *exitDeadline().deadline;
        }
    }
    // The UI thread blocks here, so no caller goes on to ask for more: each waits once.
    const bool jobs = diskWork().waitUntilIdle(deadline);
    const bool writes = fileWriter().waitUntilIdle(deadline);
    return jobs && writes;
}

} // namespace varnel
