#pragma once
// Which threads remove which files. This test binary's own unlink() stands in front of the C
// library's (the dynamic linker binds the calls of Qt and every other library to it) and, while a
// watch is on, notes each removal of a path that starts with one of the watched prefixes, and whether
// it ran on the thread that started the watch (in a test, the UI thread).

#include <string>
#include <vector>

namespace varnel::test {

class UnlinkWatch {
public:
    struct Removal {
        std::string path;
        bool onWatchingThread;
    };

    explicit UnlinkWatch(std::vector<std::string> prefixes);
    ~UnlinkWatch();
    UnlinkWatch(const UnlinkWatch&) = delete;
    UnlinkWatch& operator=(const UnlinkWatch&) = delete;

    std::vector<Removal> removals() const;
};

} // namespace varnel::test
