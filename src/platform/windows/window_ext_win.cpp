// The native side of the "window_ext" channel on Windows.

#include "platform/windows/win_services.h"

#include <windows.h>

namespace varnel::platform::win {

namespace {

// Turns Windows messages into two named reports through a hidden window. The constructor passes
// its own pointer to CreateWindowExW, and watcherProc stores it with the window at WM_NCCREATE,
// then hands session and taskbar messages to dispatch. The watcher must be destroyed on the thread
// that created it, because DestroyWindow fails on any other.
const wchar_t* const kClassName = L"VarnelWindowExtWatcher";

LRESULT CALLBACK watcherProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* watcher = reinterpret_cast<WindowExtWatcher*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (watcher) {
        if (message == WM_QUERYENDSESSION) {
            watcher->dispatch(message, true);
            return TRUE;
        }
        if (message == WM_ENDSESSION) {
            watcher->dispatch(message, wParam != FALSE);
            return 0;
        }
        // RegisterWindowMessageW answers 0 on failure, which is also WM_NULL; the zero check keeps
        // that message from passing as a new taskbar.
        if (message == watcher->taskbarCreatedMessage() && message != 0) {
            watcher->dispatch(message, false);
            return 0;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

WindowExtWatcher::WindowExtWatcher(Report report) : m_report(std::move(report)) {
    m_taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &watcherProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kClassName;
    // The result is not checked: for a second watcher the class already exists, and its window is
    // created from that one.
    RegisterClassExW(&windowClass);
    // A top-level window that is never shown: message-only windows do not hear session or broadcast messages.
    m_window = CreateWindowExW(WS_EX_TOOLWINDOW, kClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                               instance, this);
}

WindowExtWatcher::~WindowExtWatcher() {
    if (m_window) {
        DestroyWindow(static_cast<HWND>(m_window));
    }
}

void WindowExtWatcher::dispatch(unsigned message, bool endingSession) {
    if (!m_report) {
        return;
    }
    if (message == m_taskbarCreated) {
        m_report("taskbarCreated");
        return;
    }
    // A normal logoff brings WM_QUERYENDSESSION and then WM_ENDSESSION, both with endingSession
    // true; the flag makes one report of the two.
    if (endingSession && !m_terminationReported) {
        m_terminationReported = true;
        m_report("shouldTerminate");
    }
}

} // namespace varnel::platform::win
