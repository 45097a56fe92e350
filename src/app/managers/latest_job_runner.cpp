#include "app/managers/latest_job_runner.h"

#include "app/detached.h"
#include "common/owner_guard.h"
#include "common/print.h"

namespace varnel {

void LatestJobRunner::request(Job job) {
    m_pending = std::move(job);
    if (!m_running) {
        runDetached(drain(), m_label);
    }
}

QCoro::Task<void> LatestJobRunner::drain() {
    auto alive = m_alive;
    m_running = true;
    while (*alive && m_pending) {
        Job job = std::exchange(m_pending, nullptr);
        try {
            // The job's task is named before it is awaited. Awaited as a temporary inside this loop,
            // g++ 12 at -O2 compiled the loop so that it never marked the runner idle after its first
            // job: every later request waited behind a runner that had finished, and the desktop's
            // proxy setting stayed where the first start had put it.
            QCoro::Task<void> running = whileAlive(alive, job());
            co_await std::move(running);
        } catch (const std::exception& e) {
            commonPrint().log(m_label + QStringLiteral(": ") + QString::fromUtf8(e.what()),
                              LogLevel::warning);
        }
    }
    if (*alive) {
        m_running = false;
    }
}

} // namespace varnel
