#pragma once
// The invisible managers around the view tree: each watches state values or hears the desktop and
// turns what it sees into platform or controller actions. They hold no view of their own, so they are
// plain C++ objects, made in a fixed order by ManagerChain (manager_chain.h) and tested headless with
// fakes; the shell only wires the desktop's events to their entry points and draws what is visible
// (title bar, status card).

#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/managers/latest_job_runner.h"
#include "common/enums.h"
#include "models/config.h"
#include "models/view_state.h"
#include "platform/system_proxy.h"
#include "state/framework/container.h"

namespace varnel {

class AppController;
class Theme;

namespace platform {
class HotKeyService;
class WindowService;
} // namespace platform

// The theme follows the theme settings, the system's light or dark appearance and its colours; the
// text scale is the setting's when scaling is on, else the system's, kept within 0.8 to 1.4.
class ThemeManager {
public:
    ThemeManager(state::Root& root, Theme& theme, double systemTextScale = 1.0);
    void apply();

private:
    state::Root& m_root;
    Theme& m_theme;
    double m_systemTextScale;
    std::vector<state::Subscription> m_subscriptions;
};

// The window's events: a resize is stored in the window settings, a minimise saves the settings and
// lets drawing pause, restore and focus resume it, the close button goes to back-or-exit; the system's
// termination notice ends the client; the autostart entry follows its setting after a quiet period.
class WindowManager {
public:
    using AutoLaunchUpdate = std::function<QCoro::Task<void>(bool enabled)>;
    WindowManager(AppController& controller, state::Root& root, platform::WindowService& window,
                  AutoLaunchUpdate autoLaunch);
    ~WindowManager();

    void onWindowMoved();
    void onWindowResized();
    void onWindowRestore();
    void onWindowMinimize();
    void onWindowFocus();
    void onWindowClose();
    void onShouldTerminate();

private:
    AppController& m_controller;
    state::Root& m_root;
    platform::WindowService& m_window;
    std::vector<state::Subscription> m_subscriptions;
};

// The tray follows the tray state; its icon and menu events come in through the entry points.
class TrayManager {
public:
    TrayManager(AppController& controller, state::Root& root, std::function<void()> showWindow,
                std::function<void()> popUpMenu);
    // Left button on the icon: the window comes back.
    void onTrayIconMouseDown();
    // Right button: the context menu.
    void onTrayIconRightMouseDown();
    // After a menu item's own action: drawing goes on, so the window shows the change.
    void onTrayMenuItemClick();

private:
    AppController& m_controller;
    std::function<void()> m_showWindow;
    std::function<void()> m_popUpMenu;
    std::vector<state::Subscription> m_subscriptions;
};

// The user's system-wide hotkeys, registered at creation and again whenever the bindings change:
// everything unregistered first, then each binding that has a key and a modifier.
class HotKeyManager {
public:
    HotKeyManager(AppController& controller, state::Root& root, platform::HotKeyService& hotKeys);
    ~HotKeyManager();
    HotKeyManager(const HotKeyManager&) = delete;
    HotKeyManager& operator=(const HotKeyManager&) = delete;
    bool idle() const { return m_runner.idle(); }
    // The bindings that a list registers (a key that is not a modifier, and at least one modifier).
    static QList<HotKeyAction> registrable(const QList<HotKeyAction>& actions);
    void handle(HotAction action);

private:
    QCoro::Task<void> update(QList<HotKeyAction> actions);

    AppController& m_controller;
    state::Root& m_root;
    platform::HotKeyService& m_hotKeys;
    QMetaObject::Connection m_suspension;
    LatestJobRunner m_runner{QStringLiteral("hotkeys")};
    std::vector<state::Subscription> m_subscriptions;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The operating system's proxy setting follows the proxy state: pointed at the mixed port while the
// proxy runs with the system-proxy setting on, else given back (what the desktop had before the client
// took it over), but only when it points at this client (a setting of another program is not
// touched). The first update runs at creation and first gives back a setting an earlier run left
// behind (it ended without a stop), whatever port that run used.
// What the user is told when a stop could not give the desktop's setting back in full: the proxy it
// is left with, that it is off, or that it did not read.
QString systemProxyNotGivenBackText(const platform::SystemProxyGiveBack& outcome);
// What the user is told when a start left the desktop's setting as it was: that it could not be read
// or changed, that a value of it could not be given back, or that its record could not be written and
// why.
QString systemProxyNotSetText(platform::SystemProxyStart why);

class ProxyManager {
public:
    // Told why (any answer but set).
    using StartFailed = std::function<void(platform::SystemProxyStart)>;
    // Told what the failed give-back left in force.
    using GiveBackFailed = std::function<void(const platform::SystemProxyGiveBack&)>;
    // `onStartFailed` tells the user that the desktop's setting was not changed, `onGiveBackFailed`
    // that a stop, or the launch's give-back of an earlier run's take-over, could not give it back
    // in full.
    ProxyManager(state::Root& root, platform::Proxy& proxy, StartFailed onStartFailed = {},
                 GiveBackFailed onGiveBackFailed = {});
    ~ProxyManager() { *m_alive = false; }
    bool idle() const { return m_runner.idle(); }

private:
    platform::Proxy& m_proxy;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    LatestJobRunner m_runner{QStringLiteral("system proxy")};
    std::vector<state::Subscription> m_subscriptions;
};

// The application's lifecycle, the system's appearance and pointer hover, and the reactions that
// keep settings saved, groups fresh and the public address checked.
class AppStateManager {
public:
    AppStateManager(AppController& controller, state::Root& root);
    // "resumed", "inactive", "hidden", "paused" (Qt's application states map onto them).
    void onLifecycleState(const QString& state);
    void onBrightnessChanged();
    void onPointerHover();

private:
    AppController& m_controller;
    state::Root& m_root;
    std::vector<state::Subscription> m_subscriptions;
};

// A change of the machine's connections: the local address read again and, unless a VPN appeared or
// went away (the public address is settling then), a new public-address check.
class ConnectivityManager {
public:
    explicit ConnectivityManager(AppController& controller);
    void onConnectivityChanged(const QStringList& types);

private:
    AppController& m_controller;
    bool m_lastVpnPresent = false;
};

} // namespace varnel
