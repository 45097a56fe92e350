// The held core executable of the helper service's start on Windows.

#include "platform/service/pinned_file_native.h"

#include <windows.h>

namespace varnel::platform::win {

void* openDenyingWrites(const std::wstring& path) {
    // Sharing read only: while this handle is open nobody can write, replace, rename or delete the
    // file. Not inheritable.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    return file == INVALID_HANDLE_VALUE ? nullptr : file;
}

long long readSome(void* handle, char* buffer, std::size_t size) {
    DWORD read = 0;
    const DWORD wanted = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
    if (!ReadFile(static_cast<HANDLE>(handle), buffer, wanted, &read, nullptr)) {
        return -1;
    }
    return static_cast<long long>(read);
}

void closeFile(void* handle) {
    if (handle) {
        CloseHandle(static_cast<HANDLE>(handle));
    }
}

} // namespace varnel::platform::win
