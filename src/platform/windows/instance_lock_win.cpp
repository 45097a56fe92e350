// The single-instance lock file on Windows, and the owner check of the link hand-over's pipe.

#include "platform/windows/win_services.h"

#include <windows.h>

#include <aclapi.h>

#include <vector>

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
    m_error = 0;
    // Not inheritable (null security attributes): a child process must not keep the lock alive.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // A file another program holds without sharing is taken as held, as before; any other
        // failure (no permission, a folder in its place) is no running instance.
        const DWORD error = GetLastError();
        m_error = error == ERROR_SHARING_VIOLATION ? 0 : error;
        return false;
    }
    OVERLAPPED whole{};
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                    &whole)) {
        const DWORD error = GetLastError();
        m_error = error == ERROR_LOCK_VIOLATION ? 0 : error;
        CloseHandle(file);
        return false;
    }
    // Never emptied: what is in the file means nothing (the lock is all), and a link planted at its
    // path would have the client empty a file elsewhere.
    m_handle = file;
    return true;
}

namespace {

// A token information block of this process (TokenUser, TokenOwner), empty on failure.
std::vector<unsigned char> tokenInformation(TOKEN_INFORMATION_CLASS what) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return {};
    }
    DWORD size = 0;
    GetTokenInformation(token, what, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    const bool ok = size > 0 && GetTokenInformation(token, what, buffer.data(), size, &size);
    CloseHandle(token);
    return ok ? buffer : std::vector<unsigned char>();
}

} // namespace

bool pipeServedByCurrentUser(void* pipe) {
    if (!pipe || pipe == INVALID_HANDLE_VALUE) {
        return false;
    }
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(static_cast<HANDLE>(pipe), SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                        nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    bool ours = false;
    const std::vector<unsigned char> user = tokenInformation(TokenUser);
    const std::vector<unsigned char> defaultOwner = tokenInformation(TokenOwner);
    if (owner && !user.empty()) {
        ours = EqualSid(owner, reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid) != FALSE;
    }
    // An elevated process gives what it creates to its default owner (the administrators) instead.
    if (owner && !ours && !defaultOwner.empty()) {
        ours = EqualSid(owner, reinterpret_cast<const TOKEN_OWNER*>(defaultOwner.data())->Owner) != FALSE;
    }
    LocalFree(descriptor);
    return ours;
}

} // namespace varnel::platform::win
