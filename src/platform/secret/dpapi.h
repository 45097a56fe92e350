#pragma once
// The Windows data protection calls (crypt32), for the current user, without a prompt. Plain
// standard C++ so that the Win32 side compiles without Qt; implemented in
// platform/windows/secret_store_win.cpp.

#include <string>

namespace varnel::platform::win {

// CryptProtectData of the bytes; throws std::runtime_error("Unable to protect auth data.").
std::string protectForCurrentUser(const std::string& plain);
// CryptUnprotectData of the bytes; throws std::runtime_error("Unable to unprotect auth data.").
std::string unprotectForCurrentUser(const std::string& data);

} // namespace varnel::platform::win
