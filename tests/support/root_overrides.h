#pragma once
// Root's file overrides put off for one thread, so a test run as root meets a file's permissions as
// any other user does.

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace varnel::test {

// While it lives, this thread is held to the permissions of the files it opens as every other user is:
// root's overrides (reading, writing and searching any file or folder) are off for this thread alone,
// so a file's permissions keep it from being read as they keep it from any user but root. Root stays
// the owner of what it opens and makes, so the folders above the test's home, which may be open to
// their owner only (a temporary folder made by mktemp), are reached as before. Nothing changes for a
// test that does not run as root.
class WithoutRootsFileOverrides {
public:
    WithoutRootsFileOverrides() {
        if (::geteuid() != 0) {
            return;
        }
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        if (::syscall(SYS_capget, &header, m_saved) != 0) {
            ADD_FAILURE() << "this thread's capabilities cannot be read";
            return;
        }
        __user_cap_data_struct dropped[2] = {m_saved[0], m_saved[1]};
        // Capabilities belong to the thread (pid 0: the calling one); the disk workers keep theirs.
        dropped[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_changed = ::syscall(SYS_capset, &header, dropped) == 0;
        EXPECT_TRUE(m_changed) << "root's file overrides cannot be put off for this thread";
    }
    ~WithoutRootsFileOverrides() {
        if (m_changed) {
            __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
            ::syscall(SYS_capset, &header, m_saved);
        }
    }
    WithoutRootsFileOverrides(const WithoutRootsFileOverrides&) = delete;
    WithoutRootsFileOverrides& operator=(const WithoutRootsFileOverrides&) = delete;

private:
    __user_cap_data_struct m_saved[2]{};
    bool m_changed = false;
};

} // namespace varnel::test
