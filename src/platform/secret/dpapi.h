#pragma once
// The Windows data protection calls (crypt32), for the current user, without a prompt. Plain
// standard C++ so that the Win32 side compiles without Qt; implemented in
// platform/windows/secret_store_win.cpp.

#include <string>

namespace varnel::platform::win {

// CryptProtectData of the bytes, with the entropy (when not empty) as additional entropy that the
// unprotection must give again; throws std::runtime_error("Unable to protect auth data.").
std::string protectForCurrentUser(const std::string& plain, const std::string& entropy = {});
// CryptUnprotectData of the bytes; throws std::runtime_error("Unable to unprotect auth data.").
std::string unprotectForCurrentUser(const std::string& data, const std::string& entropy = {});

} // namespace varnel::platform::win
