#pragma once
// Every test process works in a temporary folder of its own, so that what it leaves when it is killed
// (CTest ends a test past its time limit with SIGKILL, which runs no destructor) goes at the next start
// of any test process instead of staying for good.
//
// The folder is named after the process: its id and its start time (the kernel's clock ticks since
// boot), so a later process that happens to get the same id is never taken for it. TMPDIR points into
// it while the process runs, so every temporary folder the process makes (the test homes, the rigs'
// folders) and those of the processes it starts land there. Plain system calls and the standard
// library only: the QML test mains use it before Qt is set up.

#include <string>
#include <sys/types.h>

namespace varnel::test {

class PrivateTempRoot {
public:
    // Sweeps what gone test processes left in the temporary folder (TMPDIR, else /tmp), makes this
    // process's folder there (owner only) and points TMPDIR at it. Where it cannot be made, TMPDIR is
    // left as it is.
    PrivateTempRoot();
    // Removes the folder and puts TMPDIR back.
    ~PrivateTempRoot();
    PrivateTempRoot(const PrivateTempRoot&) = delete;
    PrivateTempRoot& operator=(const PrivateTempRoot&) = delete;

    const std::string& path() const { return m_path; }

private:
    pid_t m_owner;
    std::string m_path;
    std::string m_oldTemp;
    bool m_hadTemp = false;
};

// The name of the folder of the test process with this id and start time.
std::string testTempFolderName(pid_t pid, unsigned long long startTicks);
// The start time of a running process in clock ticks since boot; 0 when there is none with that id.
unsigned long long processStartTicks(pid_t pid);
// Removes from `root` the folders of test processes that no longer run (and nothing else: not another
// user's, not a live process's, not a link); answers how many went.
int sweepGoneTestFolders(const std::string& root);

} // namespace varnel::test
