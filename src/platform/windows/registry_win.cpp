// Win32 registry access for the autostart entry and the URL schemes (HKEY_CURRENT_USER only).

#include "platform/windows/win_services.h"

#include <windows.h>

#include <system_error>

namespace varnel::platform::win {

namespace {

// Reads, writes and deletes values of the current user's registry and lends that access to the
// winreg functions for autostart and URL schemes. Reads go through queryValue and answer nullopt
// on failure. Writes go through setValue, and a failed write throws std::system_error with the
// status the registry call returned. Each operation opens its own key and closes it on every path,
// so nothing is kept between calls.
[[noreturn]] void fail(LONG status, const char* what) {
    throw std::system_error(static_cast<int>(status), std::system_category(), what);
}

// Owns one open key. Copying is deleted because two copies would close the same handle twice.
// out() is meant for an empty Key, as filling it again would lose the first handle unclosed.
class Key {
public:
    Key() = default;
    ~Key() {
        if (m_key) {
            RegCloseKey(m_key);
        }
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    HKEY* out() { return &m_key; }
    HKEY get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

// Asks for type and size first, then for the data. A missing key, a missing value, another type
// and a failed read all give nullopt, while a value that exists but is empty gives an empty
// vector.
std::optional<std::vector<BYTE>> queryValue(const std::wstring& key, const std::wstring& name,
                                            DWORD wantedType) {
    Key handle;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_QUERY_VALUE, handle.out()) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(handle.get(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != wantedType) {
        return std::nullopt;
    }
    std::vector<BYTE> data(size);
    // A value that grew since the size query makes this call fail, which ends in nullopt rather
    // than in cut-off data.
    if (size > 0 &&
        RegQueryValueExW(handle.get(), name.c_str(), nullptr, &type, data.data(), &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    // The second query sets size to the bytes it really delivered, so a value that shrank in
    // between leaves no trailing zeros.
    data.resize(size);
    return data;
}

void setValue(const std::wstring& key, const std::wstring& name, DWORD type, const BYTE* data, DWORD size) {
    Key handle;
    // Opens the key if it exists and otherwise creates it along with any missing parents.
    const LONG created = RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                         KEY_SET_VALUE, nullptr, handle.out(), nullptr);
    if (created != ERROR_SUCCESS) {
        fail(created, "RegCreateKeyExW");
    }
    // An empty name addresses the key's default value.
    const LONG written =
        RegSetValueExW(handle.get(), name.empty() ? nullptr : name.c_str(), 0, type, data, size);
    if (written != ERROR_SUCCESS) {
        fail(written, "RegSetValueExW");
    }
}

} // namespace

std::optional<std::wstring> CurrentUserRegistry::readString(const std::wstring& key,
                                                            const std::wstring& name) const {
    auto data = queryValue(key, name, REG_SZ);
    if (!data) {
        return std::nullopt;
    }
    // The size is in bytes and usually includes the terminator: "ab" is stored as 6 bytes, giving
    // 3 characters, of which the loop drops the last. The registry does not guarantee a
    // terminator, so none or several are handled as well.
    std::wstring text(reinterpret_cast<const wchar_t*>(data->data()), data->size() / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') {
        text.pop_back();
    }
    return text;
}

std::optional<std::vector<std::uint8_t>> CurrentUserRegistry::readBinary(const std::wstring& key,
                                                                         const std::wstring& name) const {
    auto data = queryValue(key, name, REG_BINARY);
    if (!data) {
        return std::nullopt;
    }
    return std::vector<std::uint8_t>(data->begin(), data->end());
}

void CurrentUserRegistry::writeString(const std::wstring& key, const std::wstring& name,
                                      const std::wstring& value) {
    // The size counts bytes and includes the terminator: "run" is written as (3 + 1) * 2 = 8
    // bytes.
    setValue(key, name, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
             static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

void CurrentUserRegistry::writeBinary(const std::wstring& key, const std::wstring& name,
                                      const std::vector<std::uint8_t>& value) {
    setValue(key, name, REG_BINARY, value.data(), static_cast<DWORD>(value.size()));
}

void CurrentUserRegistry::writeDword(const std::wstring& key, const std::wstring& name, std::uint32_t value) {
    const DWORD data = value;
    setValue(key, name, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof(data));
}

void CurrentUserRegistry::deleteValue(const std::wstring& key, const std::wstring& name) {
    Key handle;
    // A key that cannot be opened counts as nothing to delete, whatever the reason, and does not
    // throw.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_SET_VALUE, handle.out()) != ERROR_SUCCESS) {
        return;
    }
    const LONG removed = RegDeleteValueW(handle.get(), name.c_str());
    // A value that is already gone is a success, so deleting twice is fine. Other errors throw.
    if (removed != ERROR_SUCCESS && removed != ERROR_FILE_NOT_FOUND) {
        fail(removed, "RegDeleteValueW");
    }
}

// This and the three functions below hold no logic of their own: the winreg function of the same
// name decides which keys and values are touched, through the registry object passed in.
bool isAutostartEnabled(const std::wstring& executable) {
    CurrentUserRegistry registry;
    return winreg::isAutostartEnabled(registry, executable);
}

void enableAutostart(const std::wstring& executable) {
    CurrentUserRegistry registry;
    winreg::enableAutostart(registry, executable);
}

void disableAutostart() {
    CurrentUserRegistry registry;
    winreg::disableAutostart(registry);
}

void registerUrlScheme(const std::wstring& scheme, const std::wstring& executable) {
    CurrentUserRegistry registry;
    winreg::registerUrlScheme(registry, scheme, executable);
}

} // namespace varnel::platform::win
