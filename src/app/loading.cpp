/*
 * Holds a busy flag up for a minimum time after the latest start: a stop that comes too early
 * leaves the lowering to a one-shot timer.
 */
#include "app/loading.h"

#include "common/timings.h"

namespace varnel {

void Loading::set(bool value) {
    if (m_value == value) {
        return;
    }
    m_value = value;
    emit valueChanged(value);
}

void Loading::start() {
    if (m_clearTimer) {
        m_clearTimer->stop();
        m_clearTimer->deleteLater();
        m_clearTimer = nullptr;
    }
    m_startTime = QDateTime::currentDateTime();
    set(true);
}

void Loading::stop() {
    if (!m_startTime) {
        set(false);
        return;
    }
    const qint64 elapsed = m_startTime->msecsTo(QDateTime::currentDateTime());
    const qint64 minimum = timings().loadingMinimum.count();
    // With a minimum of 1000 ms, a stop at 300 ms waits 700 more; one at 1200 ms clears at once.
    if (elapsed >= minimum) {
        set(false);
        return;
    }
    // The clear applies only while no newer start came in the meantime.
    const QDateTime seen = *m_startTime;
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, [this, timer, seen] {
        // A second early stop may have put its own timer here, and that pointer must stay.
        if (m_clearTimer == timer) {
            m_clearTimer = nullptr;
        }
        timer->deleteLater();
        if (m_startTime == seen) {
            set(false);
        }
    });
    m_clearTimer = timer;
    timer->start(int(minimum - elapsed));
}

Loading& LoadingFlags::operator[](LoadingTag tag) {
    auto& slot = m_flags[tag];
    // Created on first use; the heap object keeps returned references valid as the map grows.
    if (!slot) {
        slot = std::make_unique<Loading>();
    }
    return *slot;
}

} // namespace varnel
