// The native side of the "proxy" channel on Windows: the LAN connection's proxy options through WinINet.

#include "platform/windows/win_services.h"

#include <windows.h>
#include <wininet.h>

namespace varnel::platform::win {

namespace {

bool applyOptions(INTERNET_PER_CONN_OPTIONW* options, DWORD count) {
    INTERNET_PER_CONN_OPTION_LISTW list{};
    list.dwSize = sizeof(list);
    list.pszConnection = nullptr; // the LAN settings
    list.dwOptionCount = count;
    list.dwOptionError = 0;
    list.pOptions = options;
    if (!InternetSetOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, sizeof(list))) {
        return false;
    }
    // Tell running programs to read the setting again.
    InternetSetOptionW(nullptr, INTERNET_OPTION_SETTINGS_CHANGED, nullptr, 0);
    InternetSetOptionW(nullptr, INTERNET_OPTION_REFRESH, nullptr, 0);
    return true;
}

} // namespace

bool setSystemProxy(int port, const std::vector<std::wstring>& bypassDomains) {
    const winreg::SystemProxySetting setting = winreg::systemProxySetting(port, bypassDomains);
    std::wstring server = setting.server;
    std::wstring bypass = setting.bypass;
    INTERNET_PER_CONN_OPTIONW options[3]{};
    options[0].dwOption = INTERNET_PER_CONN_FLAGS;
    options[0].Value.dwValue = PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY;
    options[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
    options[1].Value.pszValue = server.data();
    options[2].dwOption = INTERNET_PER_CONN_PROXY_BYPASS;
    options[2].Value.pszValue = bypass.data();
    return applyOptions(options, 3);
}

bool clearSystemProxy() {
    INTERNET_PER_CONN_OPTIONW options[1]{};
    options[0].dwOption = INTERNET_PER_CONN_FLAGS;
    options[0].Value.dwValue = PROXY_TYPE_DIRECT;
    return applyOptions(options, 1);
}

std::optional<SystemProxyOptions> querySystemProxy() {
    INTERNET_PER_CONN_OPTIONW options[2]{};
    options[0].dwOption = INTERNET_PER_CONN_FLAGS;
    options[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
    INTERNET_PER_CONN_OPTION_LISTW list{};
    list.dwSize = sizeof(list);
    list.pszConnection = nullptr;
    list.dwOptionCount = 2;
    list.pOptions = options;
    DWORD size = sizeof(list);
    if (!InternetQueryOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, &size)) {
        return std::nullopt;
    }
    SystemProxyOptions out;
    out.enabled = (options[0].Value.dwValue & PROXY_TYPE_PROXY) != 0;
    if (options[1].Value.pszValue) {
        out.server = options[1].Value.pszValue;
        GlobalFree(options[1].Value.pszValue);
    }
    return out;
}

} // namespace varnel::platform::win
