// A slow disk for a benchmark: a binary that links this has its own fsync() and fdatasync() in front
// of the C library's (the dynamic linker binds the calls of Qt and SQLite to them, and the client's
// own code calls them directly), each waiting VARNEL_SYNC_DELAY_MS (500 by default) before it syncs,
// on whichever thread called it, as a disk that takes half a second for a sync would.

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

std::chrono::milliseconds syncDelay() {
    static const std::chrono::milliseconds delay = [] {
        const char* text = std::getenv("VARNEL_SYNC_DELAY_MS");
        return std::chrono::milliseconds(text ? std::atol(text) : 500);
    }();
    return delay;
}

} // namespace

extern "C" int fsync(int fd) {
    using Sync = int (*)(int);
    static const Sync next = reinterpret_cast<Sync>(dlsym(RTLD_NEXT, "fsync"));
    std::this_thread::sleep_for(syncDelay());
    return next(fd);
}

extern "C" int fdatasync(int fd) {
    using Sync = int (*)(int);
    static const Sync next = reinterpret_cast<Sync>(dlsym(RTLD_NEXT, "fdatasync"));
    std::this_thread::sleep_for(syncDelay());
    return next(fd);
}
