#pragma once
// 64-bit ids of profiles, scripts and rules: 42 bits of milliseconds since 2024-01-01 00:00:00 UTC,
// 10 bits of machine id (always 1) and 12 bits of sequence within the millisecond. One generator is
// shared by every thread (the UI thread adds rows while a restore converts old data on a worker): ids
// are unique only while one (time, sequence) state hands them out, so id() takes a lock.
//
// The millisecond in an id is the generator's own: it follows the clock while the clock moves on, and
// stays where it was while the clock reads earlier (set back by the user or a time sync), so ids keep
// increasing and never repeat one handed out before the step.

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

    // The next id; any thread; never fails. Within one millisecond the sequence counts up; the 4097th
    // id waits for the clock's next millisecond, or, while the clock reads earlier than the last id,
    // takes the millisecond after the last id's (the clock may need hours to come back).
    qint64 id();

    // Reads another clock from now on (an empty one: the system clock); the ids carry on from the
    // state so far. For tests of what makes ids through the shared generator.
    void setClock(Clock clock);

private:
    qint64 nowMillis() const;

    Clock m_clock;
    std::mutex m_lock; // over the clock and the state below
    qint64 m_lastTimestamp = -1;
    qint64 m_sequence = 0;
};

Snowflake& snowflake();

} // namespace varnel
