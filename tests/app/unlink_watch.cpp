#include "unlink_watch.h"

#include <dlfcn.h>
#include <stdio.h>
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
    std::function<void(const varnel::test::UnlinkWatch::Removal&)> before;
};

// Constant-initialised: removals during start-up and exit, when no watch is on, never reach the state.
std::atomic<bool> g_watching{false};

WatchState& watchState() {
    static WatchState state;
    return state;
}

// Notes the removal when watched, and tells the watch's callback (outside the lock: it may remove
// files itself).
void note(const char* path, bool byRename) {
    if (!path || !g_watching.load(std::memory_order_acquire)) {
        return;
    }
    WatchState& state = watchState();
    std::function<void(const varnel::test::UnlinkWatch::Removal&)> before;
    varnel::test::UnlinkWatch::Removal removal;
    {
        const std::lock_guard lock(state.mutex);
        const std::string_view removed(path);
        bool watched = false;
        for (const std::string& prefix : state.prefixes) {
            watched = watched || removed.substr(0, prefix.size()) == prefix;
        }
        if (!watched) {
            return;
        }
        removal = {std::string(removed), std::this_thread::get_id() == state.watching, byRename};
        state.removals.push_back(removal);
        before = state.before;
    }
    if (before) {
        before(removal);
    }
}

} // namespace

extern "C" int unlink(const char* path) __THROW {
    using Unlink = int (*)(const char*);
    static const Unlink next = reinterpret_cast<Unlink>(dlsym(RTLD_NEXT, "unlink"));
    note(path, false);
    return next(path);
}

extern "C" int rename(const char* from, const char* to) __THROW {
    using Rename = int (*)(const char*, const char*);
    static const Rename next = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    note(to, true);
    return next(from, to);
}

namespace varnel::test {

UnlinkWatch::UnlinkWatch(std::vector<std::string> prefixes, std::function<void(const Removal&)> before) {
    WatchState& state = watchState();
    const std::lock_guard lock(state.mutex);
    state.prefixes = std::move(prefixes);
    state.watching = std::this_thread::get_id();
    state.removals.clear();
    state.before = std::move(before);
    g_watching.store(true, std::memory_order_release);
}

UnlinkWatch::~UnlinkWatch() {
    g_watching.store(false, std::memory_order_release);
    WatchState& state = watchState();
    const std::lock_guard lock(state.mutex);
    state.before = nullptr;
}

std::vector<UnlinkWatch::Removal> UnlinkWatch::removals() const {
    WatchState& state = watchState();
    const std::lock_guard lock(state.mutex);
    return state.removals;
}

} // namespace varnel::test
