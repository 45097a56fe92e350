// The Win32 side of the main window's taskbar entry and of system-wide hotkeys.

#include "platform/windows/win_services.h"

#include <windows.h>

#include <algorithm>

namespace varnel::platform::win {

// Switches a window between the tool-window and app-window extended styles, which decide whether
// the taskbar lists it, and turns system-wide hotkeys into callbacks. A HotKeyWindow owns a
// message-only window and keeps the ids registered on it in m_ids. A key press reaches hotKeyProc
// as WM_HOTKEY, which finds the object through the window's user data and calls dispatch.
// Creation, registration and removal belong on one thread, and that thread must pump messages.
bool setSkipTaskbar(void* window, bool skip) {
    HWND hwnd = static_cast<HWND>(window);
    if (!hwnd) {
        return false;
    }
    LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    if (skip) {
        style = (style & ~LONG_PTR(WS_EX_APPWINDOW)) | WS_EX_TOOLWINDOW;
    } else {
        style = (style & ~LONG_PTR(WS_EX_TOOLWINDOW)) | WS_EX_APPWINDOW;
    }
    // SetWindowLongPtrW returns the previous style, which can itself be 0, so the last error is
    // cleared first and only 0 together with a new error counts as failure.
    SetLastError(0);
    if (SetWindowLongPtrW(hwnd, GWL_EXSTYLE, style) == 0 && GetLastError() != 0) {
        return false;
    }
    // The frame is recomputed so that the taskbar reads the new style.
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return true;
}

namespace {

const wchar_t* const kHotKeyClass = L"VarnelHotKeyWindow";

LRESULT CALLBACK hotKeyProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_HOTKEY) {
        if (auto* owner = reinterpret_cast<HotKeyWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))) {
            owner->dispatch(int(wParam));
        }
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace

HotKeyWindow::HotKeyWindow(Pressed pressed) : m_pressed(std::move(pressed)) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = hotKeyProc;
    wc.hInstance = instance;
    wc.lpszClassName = kHotKeyClass;
    RegisterClassExW(&wc); // a second registration fails harmlessly
    HWND hwnd =
        CreateWindowExW(0, kHotKeyClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (hwnd) {
        // The window keeps a raw pointer to this object, so the object must stay at this address
        // until the destructor destroys the window.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    m_window = hwnd;
}

HotKeyWindow::~HotKeyWindow() {
    // The hotkeys go first, while the window handle they are registered on is still valid.
    removeAll();
    if (m_window) {
        DestroyWindow(static_cast<HWND>(m_window));
    }
}

bool HotKeyWindow::add(int id, unsigned modifiers, unsigned virtualKey) {
    if (!m_window) {
        return false;
    }
    // MOD_NOREPEAT makes a held key fire once. Registration fails when the combination is already
    // taken, and the id is then not recorded.
    if (!RegisterHotKey(static_cast<HWND>(m_window), id, modifiers | MOD_NOREPEAT, virtualKey)) {
        return false;
    }
    m_ids.push_back(id);
    return true;
}

void HotKeyWindow::remove(int id) {
    const auto it = std::find(m_ids.begin(), m_ids.end(), id);
    if (it != m_ids.end()) {
        UnregisterHotKey(static_cast<HWND>(m_window), id);
        m_ids.erase(it);
    }
}

void HotKeyWindow::removeAll() {
    for (int id : m_ids) {
        UnregisterHotKey(static_cast<HWND>(m_window), id);
    }
    m_ids.clear();
}

void HotKeyWindow::dispatch(int id) {
    if (m_pressed) {
        m_pressed(id);
    }
}

} // namespace varnel::platform::win
