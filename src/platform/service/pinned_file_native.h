#pragma once
// The Win32 side of PinnedFile (plain standard C++, implemented in platform/windows/pinned_file_win.cpp).

#include <cstddef>
#include <string>

namespace varnel::platform::win {

// Opens the file for reading while other processes may only read it too; null on failure.
void* openDenyingWrites(const std::wstring& path);
// Reads up to size bytes at the current position; the count read, or -1 on failure (0 at the end).
long long readSome(void* handle, char* buffer, std::size_t size);
void closeFile(void* handle);

} // namespace varnel::platform::win
