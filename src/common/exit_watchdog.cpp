#include "common/exit_watchdog.h"

#include <QMutexLocker>

namespace varnel {

ExitWatchdog::~ExitWatchdog() {
    standDown();
}

QDeadlineTimer ExitWatchdog::arm(Millis limit, std::function<void()> expire) {
    const QMutexLocker lock(&m_mutex);
    if (m_deadline) {
        return *m_deadline;
    }
    m_deadline = QDeadlineTimer(limit);
    m_expire = std::move(expire);
    m_standingDown = false;
    m_expired = false;
    m_thread = std::thread([this] { watch(); });
    return *m_deadline;
}

bool ExitWatchdog::standDown() {
    {
        const QMutexLocker lock(&m_mutex);
        m_standingDown = true;
        m_stood.wakeAll();
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
    const QMutexLocker lock(&m_mutex);
    const bool inTime = !m_expired;
    // Armed afresh by the next request to end (only a stand-in desktop outlives an end).
    m_deadline.reset();
    m_expire = nullptr;
    return inTime;
}

void ExitWatchdog::watch() {
    QMutexLocker lock(&m_mutex);
    while (!m_standingDown && !m_deadline->hasExpired()) {
        m_stood.wait(&m_mutex, *m_deadline);
    }
    if (m_standingDown) {
        return;
    }
    m_expired = true;
    const std::function<void()> expire = m_expire;
    // Not held while the process ends: the owner may stand down meanwhile, and then waits for this.
    lock.unlock();
    expire();
}

} // namespace varnel
