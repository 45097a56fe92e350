#include "common/snowflake.h"

#include <algorithm>
#include <chrono>

namespace varnel {

namespace {
qint64 systemMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

qint64 floorDiv(qint64 a, qint64 b) {
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) {
        --q;
    }
    return q;
}
} // namespace

Snowflake::Snowflake() : m_clock(systemMicros) {}

Snowflake::Snowflake(Clock clock) : m_clock(std::move(clock)) {}

qint64 Snowflake::nowMillis() const {
    return floorDiv(m_clock(), 1000);
}

qint64 Snowflake::id() {
    const std::lock_guard lock(m_lock);
    const qint64 now = nowMillis();
    qint64 timestamp = now;
    if (now > m_lastTimestamp) {
        m_sequence = 0;
    } else {
        // The last id's millisecond, or a clock set back behind it: carry on from the last id.
        timestamp = m_lastTimestamp;
        m_sequence = (m_sequence + 1) & 0xFFF;
        if (m_sequence == 0) {
            // This millisecond's ids are spent. A clock still in it leaves it within a millisecond;
            // one behind it (also one set back during this wait) is not waited for.
            qint64 later = now;
            while (later == m_lastTimestamp) {
                later = nowMillis();
            }
            timestamp = std::max(later, m_lastTimestamp + 1);
        }
    }
    m_lastTimestamp = timestamp;
    return ((timestamp - kEpoch) << 22) | (kMachineId << 12) | m_sequence;
}

void Snowflake::setClock(Clock clock) {
    const std::lock_guard lock(m_lock);
    m_clock = clock ? std::move(clock) : Clock(systemMicros);
}

Snowflake& snowflake() {
    static Snowflake instance;
    return instance;
}

} // namespace varnel
