#include "unlink_watch.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string_view>
#include <thread>

namespace {

struct WatchState {
    std::mutex mutex;
    std::vector<std::string> prefixes;
    std::thread::id watching;
    std::vector<varnel::test::UnlinkWatch::Removal> removals;
};

// Constant-initialised: removals during start-up and exit, when no watch is on, never reach the state.
std::atomic<bool> g_watching{false};

WatchState& watchState() {
    static WatchState state;
    return state;
}

void note(const char* path) {
    if (!path || !g_watching.load(std::memory_order_acquire)) {
        return;
    }
    WatchState& state = watchState();
    const std::lock_guard lock(state.mutex);
    const std::string_view removed(path);
    for (const std::string& prefix : state.prefixes) {
        if (removed.substr(0, prefix.size()) == prefix) {
            state.removals.push_back({std::string(removed), std::this_thread::get_id() == state.watching});
            return;
        }
    }
}

} // namespace

extern "C" int unlink(const char* path) __THROW {
    using Unlink = int (*)(const char*);
    static const Unlink next = reinterpret_cast<Unlink>(dlsym(RTLD_NEXT, "unlink"));
    note(path);
    return next(path);
}

namespace varnel::test {

UnlinkWatch::UnlinkWatch(std::vector<std::string> prefixes) {
    WatchState& state = watchState();
    const std::lock_guard lock(state.mutex);
    state.prefixes = std::move(prefixes);
    state.watching = std::this_thread::get_id();
    state.removals.clear();
    g_watching.store(true, std::memory_order_release);
}

UnlinkWatch::~UnlinkWatch() {
    g_watching.store(false, std::memory_order_release);
}

std::vector<UnlinkWatch::Removal> UnlinkWatch::removals() const {
    WatchState& state = watchState();
    const std::lock_guard lock(state.mutex);
    return state.removals;
}

} // namespace varnel::test
