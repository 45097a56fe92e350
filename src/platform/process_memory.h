#pragma once
// The resident memory of this client's own process, read without starting another process (the
// dashboard's memory tile asks for it every two seconds). Plain standard C++ (the Windows
// implementation includes it).

#include <cstdint>

namespace varnel::platform {

// Bytes of this process held in physical memory (the resident set; the working set on Windows);
// 0 when the system does not tell.
std::uint64_t residentMemoryBytes();

// The Linux reading: the resident field (the second number, in pages) of a /proc/<pid>/statm text
// times the page size; 0 for a text that does not start with two numbers. Kept apart for tests.
std::uint64_t residentBytesFromStatm(const char* text, std::uint64_t pageSize);

} // namespace varnel::platform
