// The Windows data protection of secrets for the current user.

#include "platform/secret/dpapi.h"

#include <windows.h>

#include <wincrypt.h>

#include <stdexcept>
#include <vector>

namespace varnel::platform::win {

namespace {

// Frees what the system allocated for us, on every path out (also when a call failed).
struct LocalBlob {
    DATA_BLOB blob{0, nullptr};
    ~LocalBlob() {
        if (blob.pbData) {
            SecureZeroMemory(blob.pbData, blob.cbData);
            LocalFree(blob.pbData);
        }
    }
};

struct LocalText {
    LPWSTR text = nullptr;
    ~LocalText() {
        if (text) {
            LocalFree(text);
        }
    }
};

} // namespace

std::string protectForCurrentUser(const std::string& plain, const std::string& entropy) {
    // The API takes a non-const pointer: hand it a buffer of our own, wiped after use.
    std::vector<BYTE> buffer(plain.begin(), plain.end());
    DATA_BLOB input{static_cast<DWORD>(buffer.size()), buffer.empty() ? nullptr : buffer.data()};
    std::vector<BYTE> extra(entropy.begin(), entropy.end());
    DATA_BLOB entropyBlob{static_cast<DWORD>(extra.size()), extra.empty() ? nullptr : extra.data()};
    LocalBlob output;
    const BOOL ok = CryptProtectData(&input, nullptr, extra.empty() ? nullptr : &entropyBlob, nullptr,
                                     nullptr, CRYPTPROTECT_UI_FORBIDDEN, &output.blob);
    if (!buffer.empty()) {
        SecureZeroMemory(buffer.data(), buffer.size());
    }
    if (!ok) {
        throw std::runtime_error("Unable to protect auth data.");
    }
    return std::string(reinterpret_cast<const char*>(output.blob.pbData), output.blob.cbData);
}

std::string unprotectForCurrentUser(const std::string& data, const std::string& entropy) {
    std::vector<BYTE> buffer(data.begin(), data.end());
    DATA_BLOB input{static_cast<DWORD>(buffer.size()), buffer.empty() ? nullptr : buffer.data()};
    std::vector<BYTE> extra(entropy.begin(), entropy.end());
    DATA_BLOB entropyBlob{static_cast<DWORD>(extra.size()), extra.empty() ? nullptr : extra.data()};
    LocalBlob output;
    LocalText description;
    const BOOL ok = CryptUnprotectData(&input, &description.text, extra.empty() ? nullptr : &entropyBlob,
                                       nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &output.blob);
    if (!ok) {
        throw std::runtime_error("Unable to unprotect auth data.");
    }
    return std::string(reinterpret_cast<const char*>(output.blob.pbData), output.blob.cbData);
}

} // namespace varnel::platform::win
