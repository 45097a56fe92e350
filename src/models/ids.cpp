/*
 * Hands out ids that rise with each call in the process, with one mutex guarding the clock state.
 */
#include "models/ids.h"

#include <QDateTime>

#include <mutex>

namespace varnel {

qint64 newRecordId() {
    static std::mutex mutex;
    static qint64 lastMs = 0;
    static qint64 sequence = 0;
    constexpr qint64 epochMs = 1577836800000LL; // 2020-01-01T00:00:00Z
    std::lock_guard lock(mutex);
    qint64 ms = QDateTime::currentMSecsSinceEpoch() - epochMs;
    // If the clock stalls or steps back, lastMs is reused and ids still rise.
    if (ms <= lastMs) {
        ms = lastMs;
        if (++sequence >= (1 << 22)) {
            ++ms;
            sequence = 0;
        }
    } else {
        sequence = 0;
    }
    lastMs = ms;
    return (ms << 22) | sequence;
}

} // namespace varnel
