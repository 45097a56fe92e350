#pragma once
// Fresh 64-bit ids for new rules, profiles and scripts.

#include <QtGlobal>

namespace varnel {

// A new time-ordered 64-bit id, unique within the process.
// Stand-in until the shared Snowflake generator is available: milliseconds since 2020 in the high
// bits, a per-millisecond sequence in the low 22 bits.
qint64 newRecordId();

} // namespace varnel
