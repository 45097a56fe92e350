// Linux: /proc/self/statm, read with one system call into a small buffer (no stream, no process).

#include "platform/process_memory.h"

#include <cerrno>
#include <cstdlib>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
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

#endif

} // namespace varnel::platform
