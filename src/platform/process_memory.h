#pragma once
// The resident memory of this client's own process, read without starting another process (the
// dashboard's memory tile asks for it every two seconds). Plain standard C++ (the Windows
// implementation includes it).

#include <cstdint>

namespace varnel::platform {

// Bytes of this process held in physical memory (the resident set; the working set on Windows);
// 0 when the system does not tell.
std::uint64_t residentMemoryBytes();

// Sets the allocator up for a long-running client whose workers make and drop large, short-lived data
// every second (the live connections list): an arena for each of its threads, so that what workers free
// never waits in the UI thread's arena for its next allocation to sort; large blocks taken straight
// from the system and given back when freed; small blocks merged as they are freed (no fast bins), so
// no later allocation pays for merging a refresh's worth of them. Call once, before any thread starts.
void tuneAllocator();

// Gives the whole free pages the allocator holds back to the system. Costs a walk over the free
// blocks: call it from a worker after a large piece of work let go of its data, not on the UI thread.
void releaseFreedMemory();

// The Linux reading: the resident field (the second number, in pages) of a /proc/<pid>/statm text
// times the page size; 0 for a text that does not start with two numbers. Kept apart for tests.
std::uint64_t residentBytesFromStatm(const char* text, std::uint64_t pageSize);

} // namespace varnel::platform
