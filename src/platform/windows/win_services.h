#pragma once
// The Win32 side of the desktop services: plain Win32 and standard C++, no Qt. What is written where
// comes from platform/win_registry_logic.h; these functions only make the calls.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/win_registry_logic.h"

namespace varnel::platform::win {

// The current user's registry hive (HKEY_CURRENT_USER). Failed writes throw std::system_error.
class CurrentUserRegistry : public winreg::RegistryStore {
public:
    std::optional<std::wstring> readString(const std::wstring& key, const std::wstring& name) const override;
    std::optional<std::vector<std::uint8_t>> readBinary(const std::wstring& key,
                                                        const std::wstring& name) const override;
    void writeString(const std::wstring& key, const std::wstring& name, const std::wstring& value) override;
    void writeBinary(const std::wstring& key, const std::wstring& name,
                     const std::vector<std::uint8_t>& value) override;
    void writeDword(const std::wstring& key, const std::wstring& name, std::uint32_t value) override;
    void deleteValue(const std::wstring& key, const std::wstring& name) override;
};

bool isAutostartEnabled(const std::wstring& executable);
void enableAutostart(const std::wstring& executable);
void disableAutostart();
void registerUrlScheme(const std::wstring& scheme, const std::wstring& executable);

// The exclusive lock on the lock file: LockFileEx without waiting, on a handle kept open for the life
// of the process and not inherited by child processes.
class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    bool tryLock(const std::wstring& path);
    // After a tryLock that answered false: the system's error of a lock that could not be made or
    // taken; 0 when another process holds it.
    unsigned long lastError() const { return m_error; }

private:
    void* m_handle = nullptr;
    unsigned long m_error = 0;
};

// Whether the named pipe (a connected client handle) was created by this user: its owner is this
// process's user (or this process's default owner, for an elevated run). Any failure answers false.
bool pipeServedByCurrentUser(void* pipe);

// The LAN connection's proxy options (WinINet's per-connection options), read and written whole;
// a write is announced to running programs. Answers whether the system took it.
std::optional<winreg::ProxyOptions> readProxyOptions();
bool writeProxyOptions(const winreg::ProxyOptions& options);

// The window's taskbar entry: a hidden window is given the tool-window style (no entry) or the
// application-window style back; the change shows when it is next shown.
bool setSkipTaskbar(void* window, bool skip);

// System-wide hotkeys through RegisterHotKey on a message-only window of the UI thread; a press
// calls the handler with the id it was added under.
class HotKeyWindow {
public:
    using Pressed = std::function<void(int id)>;
    explicit HotKeyWindow(Pressed pressed);
    ~HotKeyWindow();
    HotKeyWindow(const HotKeyWindow&) = delete;
    HotKeyWindow& operator=(const HotKeyWindow&) = delete;

    // modifiers: MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN; false when another program holds it.
    bool add(int id, unsigned modifiers, unsigned virtualKey);
    void remove(int id);
    void removeAll();

    // Used by the window procedure.
    void dispatch(int id);

private:
    Pressed m_pressed;
    void* m_window = nullptr;
    std::vector<int> m_ids;
};

// The native side of "window_ext": a hidden top-level window on the UI thread that hears the session
// ending (WM_QUERYENDSESSION, WM_ENDSESSION) and the taskbar being re-created ("TaskbarCreated"),
// and reports "shouldTerminate" and "taskbarCreated".
class WindowExtWatcher {
public:
    using Report = std::function<void(const char* method)>;
    explicit WindowExtWatcher(Report report);
    ~WindowExtWatcher();
    WindowExtWatcher(const WindowExtWatcher&) = delete;
    WindowExtWatcher& operator=(const WindowExtWatcher&) = delete;

    // Used by the window procedure.
    void dispatch(unsigned message, bool endingSession);
    unsigned taskbarCreatedMessage() const { return m_taskbarCreated; }

private:
    Report m_report;
    void* m_window = nullptr;
    unsigned m_taskbarCreated = 0;
    bool m_terminationReported = false;
};

} // namespace varnel::platform::win
