// Win32 side of the helper service: "sc query" through a child process with a pipe, and elevated
// launches through ShellExecuteW of "shell32.dll" (loaded by name once).

#include <windows.h>

#include <string>

#include "platform/service/helper_service_command.h"
#include "platform/service/helper_service_native.h"

namespace varnel::helper_service::native {

namespace {

// Asks for the helper service's state by running "sc query" and collecting its output and exit
// code, and starts programs elevated through the shell's "runas" verb. The query blocks its caller
// until the child process has ended. launchRegister builds a cmd.exe parameter string, hands it to
// runas and turns the numeric answer into a bool. Handle closes what it holds on every return
// path.
struct Handle {
    HANDLE h = nullptr;
    ~Handle() {
        if (h && h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
        }
    }
};

using ShellExecuteFn = HINSTANCE(WINAPI*)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);

// The lookup runs once, on the first call, and a failed one is remembered too. The library is
// never unloaded, so the pointer stays valid.
ShellExecuteFn shellExecute() {
    static ShellExecuteFn fn = []() -> ShellExecuteFn {
        HMODULE shell32 = LoadLibraryW(L"shell32.dll");
        if (!shell32) {
            return nullptr;
        }
        return reinterpret_cast<ShellExecuteFn>(
            reinterpret_cast<void*>(GetProcAddress(shell32, "ShellExecuteW")));
    }();
    return fn;
}

} // namespace

std::optional<ScQuery> queryService() {
    SECURITY_ATTRIBUTES sa{};
    sa.nLength = sizeof(sa);
    sa.bInheritHandle = TRUE;
    Handle readEnd;
    Handle writeEnd;
    if (!CreatePipe(&readEnd.h, &writeEnd.h, &sa, 0)) {
        return std::nullopt;
    }
    // Only the write end goes to the child.
    SetHandleInformation(readEnd.h, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = writeEnd.h;
    si.hStdError = writeEnd.h;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi{};
    std::wstring commandLine = L"sc query ";
    for (const char* c = kServiceName; *c; ++c) {
        commandLine.push_back(static_cast<wchar_t>(*c));
    }
    // CreateProcessW may write into the command line, hence the mutable buffer. Handle inheritance
    // must be on for the child to get the pipe.
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &si, &pi)) {
        return std::nullopt;
    }
    Handle process{pi.hProcess};
    Handle thread{pi.hThread};
    // While this process holds a write end the pipe never reports its end, and the read loop would
    // hang. The null keeps the destructor from closing the handle twice.
    CloseHandle(writeEnd.h);
    writeEnd.h = nullptr;

    ScQuery result;
    char buffer[4096];
    DWORD read = 0;
    // The pipe is drained before the wait, since a child blocked on a full pipe would never exit.
    // ReadFile failing once the last write end is closed is the normal end.
    while (ReadFile(readEnd.h, buffer, sizeof(buffer), &read, nullptr) && read > 0) {
        result.output.append(buffer, read);
    }
    WaitForSingleObject(process.h, INFINITE);
    DWORD code = 0;
    if (GetExitCodeProcess(process.h, &code)) {
        result.exitCode = static_cast<int>(code);
    }
    return result;
}

long long runas(const std::wstring& file, const std::wstring& parameters) {
    ShellExecuteFn fn = shellExecute();
    if (!fn) {
        return 0;
    }
    // The returned HINSTANCE is really a number, above 32 on success, so the 0 given for a missing
    // function reads as a failure.
    HINSTANCE result = fn(nullptr, L"runas", file.c_str(), parameters.c_str(), nullptr, SW_SHOWNORMAL);
    return static_cast<long long>(reinterpret_cast<INT_PTR>(result));
}

bool launchRegister(bool presence, const std::wstring& helperPath) {
    const auto parameters = registerParameters(presence, helperPath);
    if (!parameters) {
        return false;
    }
    return shellExecuteSucceeded(runas(L"cmd.exe", *parameters));
}

} // namespace varnel::helper_service::native
