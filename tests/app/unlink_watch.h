#pragma once
// Which threads remove which files. This test binary's own unlink() and rename() stand in front of the
// C library's (the dynamic linker binds the calls of Qt and every other library to them) and, while a
// watch is on, note each removal of a path that starts with one of the watched prefixes, and whether
// it ran on the thread that started the watch (in a test, the UI thread). A rename counts as a
// removal of what its target held. A watch may also be told of each such removal before it happens
// (on the removing thread), to look at the files as they are at that moment.

#include <functional>
#include <string>
#include <vector>

namespace varnel::test {

class UnlinkWatch {
public:
    struct Removal {
        std::string path;
        bool onWatchingThread;
        bool byRename = false; // a file renamed over it (path is the target)
    };

    explicit UnlinkWatch(std::vector<std::string> prefixes, std::function<void(const Removal&)> before = {});
    ~UnlinkWatch();
    UnlinkWatch(const UnlinkWatch&) = delete;
    UnlinkWatch& operator=(const UnlinkWatch&) = delete;

    std::vector<Removal> removals() const;
};

} // namespace varnel::test
