/*
 * Builds the managers whose ports are given, plus two that need none, and takes them down in
 * reverse; they keep references to the controller and root, so both must outlive the chain.
 */
#include "app/managers/manager_chain.h"

#include "app/app_controller.h"

namespace varnel {

ManagerChain::ManagerChain(AppController& controller, state::Root& root, ManagerPorts ports) {
    if (ports.theme) {
        m_theme = std::make_unique<ThemeManager>(root, *ports.theme, ports.systemTextScale);
    }
    if (ports.window) {
        m_window =
            std::make_unique<WindowManager>(controller, root, *ports.window, std::move(ports.autoLaunch));
    }
    // With just one callback given, the other stays empty and TrayManager skips it on a click.
    if (ports.showWindow || ports.popUpTrayMenu) {
        m_tray = std::make_unique<TrayManager>(controller, root, std::move(ports.showWindow),
                                               std::move(ports.popUpTrayMenu));
    }
    if (ports.hotKeys) {
        m_hotKeys = std::make_unique<HotKeyManager>(controller, root, *ports.hotKeys);
    }
    if (ports.proxy) {
        // The notices run later, from the proxy manager's asynchronous jobs, so they capture the
        // controller's address by value.
        AppController* c = &controller;
        m_proxy = std::make_unique<ProxyManager>(
            root, *ports.proxy,
            [c](platform::SystemProxyStart why) {
                c->globalState().showNotifier(systemProxyNotSetText(why));
            },
            [c](const platform::SystemProxyGiveBack& outcome) {
                c->globalState().showNotifier(systemProxyNotGivenBackText(outcome));
            });
    }
    // Made unconditionally, because appState() and connectivity() dereference their pointers
    // without a null check.
    m_appState = std::make_unique<AppStateManager>(controller, root);
    m_connectivity = std::make_unique<ConnectivityManager>(controller);
}

// Inside out, as a view tree is taken down.
ManagerChain::~ManagerChain() {
    // Resetting a manager that was left out does nothing.
    m_connectivity.reset();
    m_appState.reset();
    m_proxy.reset();
    m_hotKeys.reset();
    m_tray.reset();
    m_window.reset();
    m_theme.reset();
}

} // namespace varnel
