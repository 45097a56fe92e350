// The single-instance lock file on Windows.

#include "platform/windows/win_services.h"

#include <windows.h>

namespace varnel::platform::win {

InstanceLock::~InstanceLock() {
    if (m_handle) {
        CloseHandle(static_cast<HANDLE>(m_handle));
    }
}

bool InstanceLock::tryLock(const std::wstring& path) {
    if (m_handle) {
        return true;
    }
    // Not inheritable (null security attributes): a child process must not keep the lock alive.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    OVERLAPPED whole{};
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                    &whole)) {
        CloseHandle(file);
        return false;
    }
    // Emptied once held (emptying first would fail against the holder's lock).
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    SetEndOfFile(file);
    m_handle = file;
    return true;
}

} // namespace varnel::platform::win
