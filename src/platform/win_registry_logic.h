#pragma once
// What the Windows desktop services write into the current user's registry hive, kept free of Win32
// and Qt so that the same functions run against the real registry on Windows (windows/registry_win.cpp)
// and against an in-memory registry in the Linux tests. Every key path is relative to HKEY_CURRENT_USER.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varnel::platform::winreg {

// The few registry operations the services need. Failures of a write or delete throw
// (std::system_error from the Win32 store); a missing key or value reads as nullopt.
class RegistryStore {
public:
    virtual ~RegistryStore() = default;
    virtual std::optional<std::wstring> readString(const std::wstring& key,
                                                   const std::wstring& name) const = 0;
    virtual std::optional<std::vector<std::uint8_t>> readBinary(const std::wstring& key,
                                                                const std::wstring& name) const = 0;
    // Writes create the key (and its parents) when missing.
    virtual void writeString(const std::wstring& key, const std::wstring& name,
                             const std::wstring& value) = 0;
    virtual void writeBinary(const std::wstring& key, const std::wstring& name,
                             const std::vector<std::uint8_t>& value) = 0;
    virtual void writeDword(const std::wstring& key, const std::wstring& name, std::uint32_t value) = 0;
    // Deleting a value that is not there does nothing.
    virtual void deleteValue(const std::wstring& key, const std::wstring& name) = 0;
};

inline const std::wstring kAppName = L"Varnel";
inline const std::wstring kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline const std::wstring kStartupApprovedKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
inline const std::wstring kClassesKey = L"Software\\Classes\\";
inline const std::wstring kInternetSettingsKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// "<path>" : quoted, so that a path with spaces ("C:\Program Files\...") is not split by the shell.
std::wstring quotedPath(const std::wstring& executable);

// The Run value written for the executable: the quoted path without arguments.
std::wstring autostartCommand(const std::wstring& executable);

// Whether the Run value names this executable, in the quoted form written now or in the unquoted form
// that older installations wrote.
bool autostartCommandMatches(const std::wstring& stored, const std::wstring& executable);

// The approval value of an enabled entry: 2 followed by eleven zero bytes.
std::vector<std::uint8_t> startupApprovedEnabled();

// Absent or shorter than 2 bytes counts as approved; otherwise bit 0 of the first byte marks "disabled".
bool startupApproved(const std::optional<std::vector<std::uint8_t>>& value);

bool isAutostartEnabled(const RegistryStore& registry, const std::wstring& executable);
// Writes only the values that differ from what is there.
void enableAutostart(RegistryStore& registry, const std::wstring& executable);
void disableAutostart(RegistryStore& registry);

// Key of a URL scheme and the command its "shell\open\command" subkey runs: "<exe>" "%1".
std::wstring urlSchemeKey(const std::wstring& scheme);
std::wstring urlSchemeCommandKey(const std::wstring& scheme);
std::wstring urlSchemeCommand(const std::wstring& executable);
// Writes only the values that differ from what is there.
void registerUrlScheme(RegistryStore& registry, const std::wstring& scheme, const std::wstring& executable);

// The operating system's proxy setting pointed at the local mixed port.
struct SystemProxySetting {
    std::wstring server; // "http=127.0.0.1:<port>;https=127.0.0.1:<port>;socks=127.0.0.1:<port>"
    std::wstring bypass; // patterns joined by ";"
};
SystemProxySetting systemProxySetting(int port, const std::vector<std::wstring>& bypassDomains);

// The host and port of a proxy server text as the system keeps it: "host:port", or per protocol
// ("http=host:port;https=host:port", the HTTP entry counts). None when it names no port.
struct ProxyServerAddress {
    std::wstring host;
    int port = 0;
    bool operator==(const ProxyServerAddress&) const = default;
};
std::optional<ProxyServerAddress> parseProxyServer(const std::wstring& server);

// The LAN connection's proxy options as WinINet keeps them: the flags (PROXY_TYPE_DIRECT 1,
// PROXY_TYPE_PROXY 2, PROXY_TYPE_AUTO_PROXY_URL 4, PROXY_TYPE_AUTO_DETECT 8), the manual server, its
// bypass list and the automatic configuration script.
inline constexpr std::uint32_t kProxyTypeDirect = 1;
inline constexpr std::uint32_t kProxyTypeProxy = 2;
inline constexpr std::uint32_t kProxyTypeAutoProxyUrl = 4;
inline constexpr std::uint32_t kProxyTypeAutoDetect = 8;
struct ProxyOptions {
    std::uint32_t flags = kProxyTypeDirect;
    std::wstring server;
    std::wstring bypass;
    std::wstring autoConfigUrl;
    bool operator==(const ProxyOptions&) const = default;
};
// The options pointed at the local mixed port: a manual proxy, nothing automatic.
ProxyOptions proxyOptionsFor(int port, const std::vector<std::wstring>& bypassDomains);

} // namespace varnel::platform::winreg
