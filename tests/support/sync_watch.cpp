/*
 * Puts an fsync() and an fdatasync() in front of the C library's, so that a test can see and delay
 * the syncs of the whole process. Both pass the descriptor to note() and then call the real
 * function. note() turns the descriptor into a path, compares it with the watched prefixes,
 * records a match and may wait on a condition variable. The SyncWatch object holds no data itself:
 * it and the syncing threads meet in one process-wide state under one mutex, so only one watch can
 * be on at a time.
 */
#include "sync_watch.h"

#include "test_support.h"

#include <dlfcn.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string_view>
#include <thread>

namespace {

struct WatchState {
    std::mutex mutex;
    std::condition_variable released;
    std::vector<std::string> prefixes;
    std::thread::id watching;
    std::vector<varnel::test::SyncWatch::Sync> syncs;
    bool holding = false;
    std::chrono::milliseconds bound{0};
    int waiting = 0;
    unsigned generation = 0; // counts the releases, so that a release lets go of every earlier hold
};

// Constant-initialised: syncs during start-up and exit, when no watch is on, never reach the state.
std::atomic<bool> g_watching{false};

WatchState& watchState() {
    static WatchState state;
    return state;
}

std::string pathOf(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    // readlink() adds no terminating zero, so the string is built from the returned length. On
    // failure the path is empty, which no prefix but an empty one matches.
    const ssize_t size = ::readlink(link, target, sizeof target - 1);
    return size > 0 ? std::string(target, static_cast<std::size_t>(size)) : std::string();
}

// Notes the sync when watched, and holds it while the watch holds.
void note(int fd) {
    if (!g_watching.load(std::memory_order_acquire)) {
        return;
    }
    const std::string path = pathOf(fd);
    WatchState& state = watchState();
    std::unique_lock lock(state.mutex);
    const std::string_view synced(path);
    const bool watched = std::any_of(state.prefixes.begin(), state.prefixes.end(), [&](const std::string& p) {
        if (synced.substr(0, p.size()) == p) {
            return true;
        }
        // A file not named yet in the watched file's folder ("<folder>/#<inode> (deleted)"): Qt's
        // temporary and save files are made unnamed (O_TMPFILE) and linked under their name later.
        const std::size_t slash = p.rfind('/');
        // The prefix "/h/data/prefs.json" gives "/h/data/#", which matches "/h/data/#1234
        // (deleted)". A prefix without a slash gives an empty string, refused below because it
        // would match every path.
        const std::string unnamed = slash == std::string::npos ? std::string() : p.substr(0, slash + 1) + '#';
        return !unnamed.empty() && synced.substr(0, unnamed.size()) == unnamed;
    });
    if (!watched) {
        return;
    }
    // Noted before any wait, so syncs() already lists a sync that is still held.
    state.syncs.push_back({path, std::this_thread::get_id() == state.watching});
    if (!state.holding) {
        return;
    }
    ++state.waiting;
    const unsigned generation = state.generation;
    // The wait gives up the mutex, so release() and waiting() can get in. Testing the generation
    // instead of `holding` matters when release() is followed at once by another hold(): a waiter
    // waking late would see `holding` true again and stay.
    state.released.wait_for(lock, state.bound, [&] { return state.generation != generation; });
    --state.waiting;
}

} // namespace

extern "C" int fsync(int fd) {
    using Sync = int (*)(int);
    // RTLD_NEXT finds the definition after this one in the search order; a plain call to fsync()
    // here would call itself.
    static const Sync next = reinterpret_cast<Sync>(dlsym(RTLD_NEXT, "fsync"));
    note(fd);
    return next(fd);
}

extern "C" int fdatasync(int fd) {
    using Sync = int (*)(int);
    static const Sync next = reinterpret_cast<Sync>(dlsym(RTLD_NEXT, "fdatasync"));
    note(fd);
    return next(fd);
}

namespace varnel::test {

SyncWatch::SyncWatch(std::vector<std::string> prefixes) {
    WatchState& state = watchState();
    const std::lock_guard lock(state.mutex);
    state.prefixes = std::move(prefixes);
    state.watching = std::this_thread::get_id();
    state.syncs.clear();
    state.holding = false;
    g_watching.store(true, std::memory_order_release);
}

SyncWatch::~SyncWatch() {
    // Turning the flag off wakes nobody, so the waiting syncs are let go first.
    release();
    g_watching.store(false, std::memory_order_release);
}

void SyncWatch::hold(std::chrono::milliseconds bound) {
    WatchState& state = watchState();
    const std::lock_guard lock(state.mutex);
    state.holding = true;
    state.bound = scaledWait(bound);
}

void SyncWatch::release() {
    WatchState& state = watchState();
    const std::lock_guard lock(state.mutex);
    state.holding = false;
    ++state.generation;
    state.released.notify_all();
}

int SyncWatch::waiting() const {
    WatchState& state = watchState();
    const std::lock_guard lock(state.mutex);
    return state.waiting;
}

std::vector<SyncWatch::Sync> SyncWatch::syncs() const {
    WatchState& state = watchState();
    const std::lock_guard lock(state.mutex);
    return state.syncs;
}

int SyncWatch::onWatchingThread() const {
    WatchState& state = watchState();
    const std::lock_guard lock(state.mutex);
    return static_cast<int>(std::count_if(state.syncs.begin(), state.syncs.end(),
                                          [](const Sync& sync) { return sync.onWatchingThread; }));
}

} // namespace varnel::test
