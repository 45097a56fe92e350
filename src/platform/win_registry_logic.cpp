/*
 * Decides which registry values autostart and the URL schemes need, and converts between a proxy
 * port or server text and the system's proxy settings. Registry access goes through the
 * RegistryStore passed in, and no state is kept here between calls. Autostart rests on two values,
 * the Run command and its approval, which are checked, written and removed together.
 */
#include "platform/win_registry_logic.h"

namespace varnel::platform::winreg {

std::wstring quotedPath(const std::wstring& executable) {
    return L"\"" + executable + L"\"";
}

std::wstring autostartCommand(const std::wstring& executable) {
    return quotedPath(executable);
}

// An exact, case-sensitive comparison: the same path in other letter case, or with arguments after
// it, does not match.
bool autostartCommandMatches(const std::wstring& stored, const std::wstring& executable) {
    return stored == quotedPath(executable) || stored == executable;
}

std::vector<std::uint8_t> startupApprovedEnabled() {
    std::vector<std::uint8_t> value(12, 0);
    // Bit 0 of 2 is clear, so startupApproved reads this value as enabled.
    value[0] = 2;
    return value;
}

bool startupApproved(const std::optional<std::vector<std::uint8_t>>& value) {
    if (!value || value->size() < 2) {
        return true;
    }
    // For example, a first byte of 2 gives true and 3 gives false.
    return ((*value)[0] & 1) == 0;
}

// Both must hold: the Run value names this executable, and the approval value does not disable it.
bool isAutostartEnabled(const RegistryStore& registry, const std::wstring& executable) {
    const auto command = registry.readString(kRunKey, kAppName);
    if (!command || !autostartCommandMatches(*command, executable)) {
        return false;
    }
    return startupApproved(registry.readBinary(kStartupApprovedKey, kAppName));
}

void enableAutostart(RegistryStore& registry, const std::wstring& executable) {
    const std::wstring command = autostartCommand(executable);
    // A missing value reads as nullopt, which differs from any command, so it is written too. An
    // unquoted path from an older installation also differs and is replaced by the quoted one.
    if (registry.readString(kRunKey, kAppName) != command) {
        registry.writeString(kRunKey, kAppName, command);
    }
    const std::vector<std::uint8_t> approved = startupApprovedEnabled();
    // An approval value marked disabled differs as well, so enabling here overrides it.
    if (registry.readBinary(kStartupApprovedKey, kAppName) != approved) {
        registry.writeBinary(kStartupApprovedKey, kAppName, approved);
    }
}

void disableAutostart(RegistryStore& registry) {
    registry.deleteValue(kRunKey, kAppName);
    registry.deleteValue(kStartupApprovedKey, kAppName);
}

std::wstring urlSchemeKey(const std::wstring& scheme) {
    return kClassesKey + scheme;
}

std::wstring urlSchemeCommandKey(const std::wstring& scheme) {
    return urlSchemeKey(scheme) + L"\\shell\\open\\command";
}

std::wstring urlSchemeCommand(const std::wstring& executable) {
    return quotedPath(executable) + L" \"%1\"";
}

void registerUrlScheme(RegistryStore& registry, const std::wstring& scheme, const std::wstring& executable) {
    // Every launch registers again: only a value that differs is written.
    if (registry.readString(urlSchemeKey(scheme), L"URL Protocol") != std::wstring()) {
        registry.writeString(urlSchemeKey(scheme), L"URL Protocol", L"");
    }
    const std::wstring command = urlSchemeCommand(executable);
    // After the executable has moved, the stored command differs and is replaced.
    if (registry.readString(urlSchemeCommandKey(scheme), L"") != command) {
        registry.writeString(urlSchemeCommandKey(scheme), L"", command);
    }
}

SystemProxySetting systemProxySetting(int port, const std::vector<std::wstring>& bypassDomains) {
    SystemProxySetting setting;
    // Each kind named: a plain "host:port" leaves SOCKS unset, and programs that prefer SOCKS then
    // find no proxy of that kind and go direct, round the client.
    const std::wstring address = L"127.0.0.1:" + std::to_wstring(port);
    setting.server = L"http=" + address + L";https=" + address + L";socks=" + address;
    for (const auto& domain : bypassDomains) {
        if (domain.empty()) {
            continue;
        }
        // The separator goes in only between patterns: "a", an empty one and "b" give "a;b".
        if (!setting.bypass.empty()) {
            setting.bypass += L";";
        }
        setting.bypass += domain;
    }
    return setting;
}

ProxyOptions proxyOptionsFor(int port, const std::vector<std::wstring>& bypassDomains) {
    const SystemProxySetting setting = systemProxySetting(port, bypassDomains);
    // The flags come to 1 | 2 = 3, and the script URL stays empty.
    return ProxyOptions{kProxyTypeDirect | kProxyTypeProxy, setting.server, setting.bypass, {}};
}

// For example, "https=a:1;http=b:2" gives host "b" and port 2.
std::optional<ProxyServerAddress> parseProxyServer(const std::wstring& server) {
    // Split into entries; a per-protocol list names its HTTP proxy "http=...", a plain one has no "=".
    std::wstring chosen;
    std::size_t start = 0;
    // With <=, a start equal to the size still yields one empty entry, which is harmless; past
    // that the loop ends before substr could throw.
    while (start <= server.size()) {
        std::size_t end = server.find(L';', start);
        if (end == std::wstring::npos) {
            end = server.size();
        }
        const std::wstring entry = server.substr(start, end - start);
        const std::size_t eq = entry.find(L'=');
        if (eq == std::wstring::npos) {
            // The first plain entry is kept as a fallback; a later "http=" entry still replaces
            // it.
            if (chosen.empty()) {
                chosen = entry;
            }
        } else if (entry.compare(0, eq, L"http") == 0) {
            chosen = entry.substr(eq + 1);
            break;
        }
        start = end + 1;
    }
    // Strip a scheme some programs write ("http://host:port").
    const std::size_t scheme = chosen.find(L"://");
    if (scheme != std::wstring::npos) {
        chosen = chosen.substr(scheme + 3);
    }
    // The last colon divides host and port, so "[::1]:80" keeps "[::1]" as its host.
    const std::size_t colon = chosen.rfind(L':');
    if (colon == std::wstring::npos || colon == 0 || colon + 1 >= chosen.size()) {
        return std::nullopt;
    }
    int port = 0;
    for (std::size_t i = colon + 1; i < chosen.size(); ++i) {
        const wchar_t c = chosen[i];
        // A path after the port is ignored, as in "host:80/".
        if (c == L'/') {
            break;
        }
        // Checking the port before the next digit is added keeps it at 655359 or less, so a long
        // run of digits cannot overflow the int.
        if (c < L'0' || c > L'9' || port > 65535) {
            return std::nullopt;
        }
        port = port * 10 + int(c - L'0');
    }
    // Catches port 0, a port without digits ("host:/") and a last digit that went past the range,
    // as in 65536.
    if (port <= 0 || port > 65535) {
        return std::nullopt;
    }
    return ProxyServerAddress{chosen.substr(0, colon), port};
}

} // namespace varnel::platform::winreg
