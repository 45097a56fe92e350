#include "common/exit_watchdog.h"

#include <QMutexLocker>

namespace varnel {

ExitWatchdog::~ExitWatchdog() {
    standDown();
}

QDeadlineTimer ExitWatchdog::arm(Millis limit, std::function<void()> expire) {
    const QMutexLocker lock(&m_mutex);
    if (m_round) {
        return m_round->deadline;
    }
    auto round = std::make_shared<Round>();
    round->deadline = QDeadlineTimer(limit);
    round->expire = std::move(expire);
    m_round = round;
    m_thread = std::thread([this, round] { watch(round); });
    return round->deadline;
}

bool ExitWatchdog::standDown() {
    std::shared_ptr<Round> round;
    std::thread thread;
    {
        const QMutexLocker lock(&m_mutex);
        // Armed afresh by the next request to end (only a stand-in desktop outlives an end).
        round = std::exchange(m_round, nullptr);
        thread = std::move(m_thread);
        if (round) {
            round->standingDown = true;
        }
        m_stood.wakeAll();
    }
    if (thread.joinable()) {
        thread.join();
    }
    const QMutexLocker lock(&m_mutex);
    return !(round && round->expired);
}

void ExitWatchdog::watch(const std::shared_ptr<Round>& round) {
    QMutexLocker lock(&m_mutex);
    while (!round->standingDown && !round->deadline.hasExpired()) {
        m_stood.wait(&m_mutex, round->deadline);
    }
    if (round->standingDown) {
        return;
    }
    round->expired = true;
    const std::function<void()> expire = round->expire;
    // Not held while the process ends: the owner may stand down meanwhile, and then waits for this.
    lock.unlock();
    expire();
}

} // namespace varnel
