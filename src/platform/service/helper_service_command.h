#pragma once
// The command line that installs (or re-installs) the helper service from an elevated "cmd.exe".
// Plain standard C++ so that the Win32 implementation and the portable code share one definition.
//
// The service must run its executable by a quoted path: unquoted, a path with spaces lets the system
// try "C:\Program.exe" first. So the value of "binPath=" is the path between escaped quotes (\"...\"),
// which the service control tool keeps, inside the quotes of the cmd.exe command line. Between the
// inner quotes cmd.exe sees the path unquoted: its command characters (& | < > ^), %VAR% and !VAR!
// expansion, a '"' and control characters could change the command, and a path holding any of them
// is refused instead of being handed to an elevated shell.

#include <optional>
#include <string>

namespace varnel::helper_service {

inline constexpr const char* kServiceName = "VarnelHelperService";
inline constexpr const char* kServiceExecutable = "VarnelHelperService.exe";

template <typename Char> bool isSafeCommandPath(const std::basic_string<Char>& path) {
    if (path.empty()) {
        return false;
    }
    for (Char c : path) {
        const auto u = static_cast<unsigned long>(c);
        if (u < 0x20 || u == 0x7F || c == Char('%') || c == Char('"') || c == Char('^') || c == Char('!') ||
            c == Char('&') || c == Char('|') || c == Char('<') || c == Char('>')) {
            return false;
        }
    }
    return true;
}

// The parameters of "cmd.exe", words joined by single spaces; none when the path is refused.
// With `presence` (installed but not running) the old service's process is ended and the service
// deleted before it is created again.
template <typename Char>
std::optional<std::basic_string<Char>> registerParameters(bool presence,
                                                          const std::basic_string<Char>& helperPath) {
    if (!isSafeCommandPath(helperPath)) {
        return std::nullopt;
    }
    auto lit = [](const char* s) {
        std::basic_string<Char> out;
        for (; *s; ++s) {
            out.push_back(static_cast<Char>(*s));
        }
        return out;
    };
    std::basic_string<Char> out = lit("/c");
    if (presence) {
        out += lit(" taskkill /F /IM VarnelHelperService.exe & sc delete VarnelHelperService &");
    }
    out += lit(" sc create VarnelHelperService binPath= \"\\\"");
    out += helperPath;
    out += lit("\\\"\" start= auto && sc start VarnelHelperService");
    return out;
}

// ShellExecuteW answers a number greater than 32 on success.
inline bool shellExecuteSucceeded(long long result) {
    return result > 32;
}

} // namespace varnel::helper_service
