// The native side of the "proxy" channel on Windows: the LAN connection's proxy options through WinINet.

#include "platform/windows/win_services.h"

#include <windows.h>
#include <wininet.h>

namespace varnel::platform::win {

namespace {

// Reads and replaces the LAN connection's flags, proxy server, bypass list and auto-config URL,
// with one WinINet call handling all four together. On a read the system allocates each string,
// and takeText copies it and frees the original, so a returned pointer must pass through it
// exactly once. Nothing is kept between calls.
std::wstring takeText(LPWSTR text) {
    if (!text) {
        return {};
    }
    std::wstring out = text;
    GlobalFree(text);
    return out;
}

} // namespace

std::optional<winreg::ProxyOptions> readProxyOptions() {
    INTERNET_PER_CONN_OPTIONW options[4]{};
    options[0].dwOption = INTERNET_PER_CONN_FLAGS;
    options[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
    options[2].dwOption = INTERNET_PER_CONN_PROXY_BYPASS;
    options[3].dwOption = INTERNET_PER_CONN_AUTOCONFIG_URL;
    INTERNET_PER_CONN_OPTION_LISTW list{};
    list.dwSize = sizeof(list);
    list.pszConnection = nullptr; // the LAN settings
    list.dwOptionCount = 4;
    list.pOptions = options;
    DWORD size = sizeof(list);
    // The array is both question and answer: the call fills Value in the slot whose dwOption asked
    // for it, so the indexes below must match the order above.
    if (!InternetQueryOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, &size)) {
        return std::nullopt;
    }
    winreg::ProxyOptions out;
    out.flags = options[0].Value.dwValue;
    out.server = takeText(options[1].Value.pszValue);
    out.bypass = takeText(options[2].Value.pszValue);
    out.autoConfigUrl = takeText(options[3].Value.pszValue);
    return out;
}

bool writeProxyOptions(const winreg::ProxyOptions& wanted) {
    // pszValue is a non-const pointer, so the options point into these local copies, which must
    // live until InternetSetOptionW returns.
    std::wstring server = wanted.server;
    std::wstring bypass = wanted.bypass;
    std::wstring autoConfigUrl = wanted.autoConfigUrl;
    INTERNET_PER_CONN_OPTIONW options[4]{};
    options[0].dwOption = INTERNET_PER_CONN_FLAGS;
    options[0].Value.dwValue = wanted.flags;
    options[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
    options[1].Value.pszValue = server.data();
    options[2].dwOption = INTERNET_PER_CONN_PROXY_BYPASS;
    options[2].Value.pszValue = bypass.data();
    options[3].dwOption = INTERNET_PER_CONN_AUTOCONFIG_URL;
    options[3].Value.pszValue = autoConfigUrl.data();
    INTERNET_PER_CONN_OPTION_LISTW list{};
    list.dwSize = sizeof(list);
    list.pszConnection = nullptr;
    list.dwOptionCount = 4;
    list.dwOptionError = 0;
    list.pOptions = options;
    if (!InternetSetOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, sizeof(list))) {
        return false;
    }
    // Tell running programs to read the setting again.
    InternetSetOptionW(nullptr, INTERNET_OPTION_SETTINGS_CHANGED, nullptr, 0);
    // The results of both notifications are ignored: true means only that the options were
    // written.
    InternetSetOptionW(nullptr, INTERNET_OPTION_REFRESH, nullptr, 0);
    return true;
}

} // namespace varnel::platform::win
