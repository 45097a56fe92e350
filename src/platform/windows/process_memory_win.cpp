// Windows: the working set of the current process (GetProcessMemoryInfo, psapi).

#include "platform/process_memory.h"

#include <windows.h>

#include <psapi.h>

namespace varnel::platform {

std::uint64_t residentMemoryBytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters))) {
        return 0;
    }
    return static_cast<std::uint64_t>(counters.WorkingSetSize);
}

// The Windows heap gives large blocks back by itself and keeps no per-thread arenas.
void tuneAllocator() {}

void releaseFreedMemory() {}

} // namespace varnel::platform
