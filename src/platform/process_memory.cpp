// Linux: /proc/self/statm, read with one system call into a small buffer (no stream, no process); the
// allocator settings of glibc (mallopt, malloc_trim).

#include "platform/process_memory.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace varnel::platform {

std::uint64_t residentBytesFromStatm(const char* text, std::uint64_t pageSize) {
    if (!text) {
        return 0;
    }
    char* end = nullptr;
    errno = 0;
    std::strtoull(text, &end, 10);
    if (end == text || errno != 0 || *end != ' ') {
        return 0;
    }
    const char* second = end;
    const unsigned long long pages = std::strtoull(second, &end, 10);
    if (end == second || errno != 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(pages) * pageSize;
}

#ifndef _WIN32

std::uint64_t residentMemoryBytes() {
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    // Seven numbers of at most twenty digits each fit easily.
    char buffer[256];
    ssize_t n;
    do {
        n = ::read(fd, buffer, sizeof(buffer) - 1);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n <= 0) {
        return 0;
    }
    buffer[n] = '\0';
    const long page = ::sysconf(_SC_PAGESIZE);
    return residentBytesFromStatm(buffer, page > 0 ? static_cast<std::uint64_t>(page) : 4096);
}

// An arena for each thread the client runs (the workers of the pool, one per core, and a few of its
// own: the control connection's reader, the QML loader, network and system-bus threads), so that the
// main arena stays the UI thread's alone. A worker sharing it leaves there the blocks it frees, tens of
// thousands after a refresh, and the UI thread's next allocation that its per-thread cache cannot serve
// sorts them all first: milliseconds of its time each second. What the arenas keep free goes back to
// the system after each refresh (releaseFreedMemory), so more of them do not hold more.
constexpr int kOwnThreads = 8;
// Blocks from this size on are mapped on their own and unmapped when freed. Fixed, so that glibc does
// not raise the limit after each large free (which would put the next large reply into an arena).
constexpr int kMapFrom = 256 * 1024;

void tuneAllocator() {
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, static_cast<int>(std::max(1u, std::thread::hardware_concurrency())) + kOwnThreads);
    mallopt(M_MMAP_THRESHOLD, kMapFrom);
    // No fast bins: small blocks freed beyond the per-thread cache are merged with their neighbours
    // at once, on the thread that frees them. With fast bins, the tens of thousands of small blocks a
    // worker frees after a refresh wait in the shared arena until the next request of a kilobyte or
    // more merges them all in one go, which is often a small allocation of the UI thread (a thread
    // pool task, a list's buffer): milliseconds there for work that belongs to the workers.
    mallopt(M_MXFAST, 0);
#endif
}

void releaseFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

#endif

} // namespace varnel::platform
