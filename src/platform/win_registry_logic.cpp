#include "platform/win_registry_logic.h"

namespace varnel::platform::winreg {

std::wstring quotedPath(const std::wstring& executable) {
    return L"\"" + executable + L"\"";
}

std::wstring autostartCommand(const std::wstring& executable) {
    return quotedPath(executable);
}

bool autostartCommandMatches(const std::wstring& stored, const std::wstring& executable) {
    return stored == quotedPath(executable) || stored == executable;
}

std::vector<std::uint8_t> startupApprovedEnabled() {
    std::vector<std::uint8_t> value(12, 0);
    value[0] = 2;
    return value;
}

bool startupApproved(const std::optional<std::vector<std::uint8_t>>& value) {
    if (!value || value->size() < 2) {
        return true;
    }
    return ((*value)[0] & 1) == 0;
}

bool isAutostartEnabled(const RegistryStore& registry, const std::wstring& executable) {
    const auto command = registry.readString(kRunKey, kAppName);
    if (!command || !autostartCommandMatches(*command, executable)) {
        return false;
    }
    return startupApproved(registry.readBinary(kStartupApprovedKey, kAppName));
}

void enableAutostart(RegistryStore& registry, const std::wstring& executable) {
    registry.writeString(kRunKey, kAppName, autostartCommand(executable));
    registry.writeBinary(kStartupApprovedKey, kAppName, startupApprovedEnabled());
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
    registry.writeString(urlSchemeKey(scheme), L"URL Protocol", L"");
    registry.writeString(urlSchemeCommandKey(scheme), L"", urlSchemeCommand(executable));
}

SystemProxySetting systemProxySetting(int port, const std::vector<std::wstring>& bypassDomains) {
    SystemProxySetting setting;
    setting.server = L"127.0.0.1:" + std::to_wstring(port);
    for (const auto& domain : bypassDomains) {
        if (domain.empty()) {
            continue;
        }
        if (!setting.bypass.empty()) {
            setting.bypass += L";";
        }
        setting.bypass += domain;
    }
    return setting;
}

} // namespace varnel::platform::winreg
