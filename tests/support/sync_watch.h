#pragma once
// Which threads sync which files to disk, and a slow disk at will. A test binary that links this has
// its own fsync() and fdatasync() in front of the C library's (the dynamic linker binds the calls of
// Qt and every other library to them, and the client's own code calls them directly). While a watch
// is on, each sync of a file whose path (the open file's, so a new file still under its temporary
// name) starts with one of the watched prefixes, or of a file not named yet (O_TMPFILE, as Qt makes
// its temporary and save files) in a watched file's folder, is noted with whether it ran on the
// thread that started the watch (in a test, the UI thread). A watch that holds the syncs keeps each one
// waiting, as a slow disk would, until it lets them go or the sync has waited `bound` (so that a sync held on
// the thread that would let it go ends in a failed check, not a hang).

#include <chrono>
#include <string>
#include <vector>

namespace varnel::test {

class SyncWatch {
public:
    struct Sync {
        std::string path;
        bool onWatchingThread;
    };

    explicit SyncWatch(std::vector<std::string> prefixes);
    // Lets every held sync go.
    ~SyncWatch();
    SyncWatch(const SyncWatch&) = delete;
    SyncWatch& operator=(const SyncWatch&) = delete;

    // From now on each watched sync waits until release(), or `bound` at most (stretched as every wait
    // of the tests is, scaledWait).
    void hold(std::chrono::milliseconds bound = std::chrono::seconds(5));
    // Lets the held syncs go, and those to come.
    void release();
    // The watched syncs waiting now.
    int waiting() const;
    // Every watched sync so far, in the order they began.
    std::vector<Sync> syncs() const;
    // How many of them ran on the watching thread.
    int onWatchingThread() const;
};

} // namespace varnel::test
