#pragma once
// 64-bit ids of profiles, scripts and rules: 42 bits of milliseconds since 2024-01-01 00:00:00 UTC,
// 10 bits of machine id (always 1) and 12 bits of sequence within the millisecond. One generator is
// shared by every thread (the UI thread adds rows while a restore converts old data on a worker): ids
// are unique only while one (time, sequence) state hands them out, so id() takes a lock.

#include <QtGlobal>

#include <functional>
#include <mutex>

namespace varnel {

class Snowflake {
public:
    static constexpr qint64 kEpoch = 1704067200000; // 2024-01-01 00:00:00 UTC in ms
    static constexpr qint64 kMachineId = 1;

    // Microseconds since the Unix epoch; the system clock unless a test injects one.
    using Clock = std::function<qint64()>;

    Snowflake();
    explicit Snowflake(Clock clock);

    // The next id; any thread. Throws std::invalid_argument when the clock went backwards since the
    // last id; the 4097th id within one millisecond waits for the next millisecond.
    qint64 id();

private:
    qint64 nowMillis() const;

    Clock m_clock;
    std::mutex m_lock; // over the state below
    qint64 m_lastTimestamp = -1;
    qint64 m_sequence = 0;
};

Snowflake& snowflake();

} // namespace varnel
