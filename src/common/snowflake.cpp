#include "common/snowflake.h"

#include <chrono>
#include <stdexcept>
#include <string>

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
    qint64 timestamp = nowMillis();
    if (timestamp < m_lastTimestamp) {
        throw std::invalid_argument("Clock moved backwards. Refusing to generate id for " +
                                    std::to_string(m_lastTimestamp - timestamp) + " milliseconds");
    }
    if (timestamp == m_lastTimestamp) {
        m_sequence = (m_sequence + 1) & 0xFFF;
        if (m_sequence == 0) {
            while (timestamp <= m_lastTimestamp) {
                timestamp = nowMillis();
            }
        }
    } else {
        m_sequence = 0;
    }
    m_lastTimestamp = timestamp;
    return ((timestamp - kEpoch) << 22) | (kMachineId << 12) | m_sequence;
}

Snowflake& snowflake() {
    static Snowflake instance;
    return instance;
}

} // namespace varnel
