#pragma once
// The managers around the view tree, made once with the root view in their fixed order (outermost
// first): environment, status messages, theme, window, tray, hotkeys, system proxy, application state,
// core events, connectivity, window header. The environment manager has nothing to do on this
// platform; the status-message queue and the core manager belong to the composition root (they exist
// without a view); the window header is drawn by the shell. The others are made here, so those that
// act at creation (hotkey registration, the first system-proxy update) do so in this order.
//
// A port left empty leaves its manager out (a test of one manager, a platform without the service).

#include <functional>
#include <memory>

#include "app/managers/view_managers.h"

namespace varnel {

struct ManagerPorts {
    Theme* theme = nullptr;
    double systemTextScale = 1.0;
    platform::WindowService* window = nullptr;
    WindowManager::AutoLaunchUpdate autoLaunch;
    // The tray manager is made when either is given.
    std::function<void()> showWindow;
    std::function<void()> popUpTrayMenu;
    platform::HotKeyService* hotKeys = nullptr;
    platform::Proxy* proxy = nullptr;
};

class ManagerChain {
public:
    ManagerChain(AppController& controller, state::Root& root, ManagerPorts ports);
    ~ManagerChain();
    ManagerChain(const ManagerChain&) = delete;
    ManagerChain& operator=(const ManagerChain&) = delete;

    ThemeManager* theme() { return m_theme.get(); }
    WindowManager* window() { return m_window.get(); }
    TrayManager* tray() { return m_tray.get(); }
    HotKeyManager* hotKeys() { return m_hotKeys.get(); }
    ProxyManager* proxy() { return m_proxy.get(); }
    AppStateManager& appState() { return *m_appState; }
    ConnectivityManager& connectivity() { return *m_connectivity; }

private:
    std::unique_ptr<ThemeManager> m_theme;
    std::unique_ptr<WindowManager> m_window;
    std::unique_ptr<TrayManager> m_tray;
    std::unique_ptr<HotKeyManager> m_hotKeys;
    std::unique_ptr<ProxyManager> m_proxy;
    std::unique_ptr<AppStateManager> m_appState;
    std::unique_ptr<ConnectivityManager> m_connectivity;
};

} // namespace varnel
