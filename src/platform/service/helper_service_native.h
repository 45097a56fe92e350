#pragma once
// The Win32 operations behind the helper service (plain standard C++, implemented in
// platform/windows/helper_service_win.cpp): querying the service with the service control tool and
// launching a program elevated.

#include <optional>
#include <string>

namespace varnel::helper_service::native {

struct ScQuery {
    int exitCode = -1;  // the tool's exit code; non-zero when the service is not installed
    std::string output; // its standard output
};

// Runs "sc query VarnelHelperService" and waits for it. None when the tool cannot be run at all.
std::optional<ScQuery> queryService();

// ShellExecuteW of "shell32.dll" with the verb "runas", no owner window, no working directory and
// show command 1; answers its result (greater than 32 on success), 0 when the shell is unavailable.
long long runas(const std::wstring& file, const std::wstring& parameters);

// The elevated "cmd.exe" launch that installs and starts the service from helperPath; false without
// a launch when the path is refused (see registerParameters).
bool launchRegister(bool presence, const std::wstring& helperPath);

} // namespace varnel::helper_service::native
