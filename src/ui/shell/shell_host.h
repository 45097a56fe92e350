#pragma once
// Connects the QML shell to the controller layer: installs the shell's AppUi, makes the managers in
// their order with the desktop's services, routes the desktop's events (window, tray, connectivity,
// application state, appearance) to them, applies the language setting live, and hands `Shell` its
// host. main() makes one for the client's root view; the screen harness makes one with fakes.

#include <QObject>
#include <QPointer>
#include <QQuickWindow>

#include <functional>
#include <memory>

#include "app/managers/manager_chain.h"
#include "state/framework/container.h"
#include "ui/shell/qml_app_ui.h"

namespace varnel {
class CompositionRoot;
class Theme;
namespace platform {
class ConnectivityMonitor;
class HotKeyService;
class Proxy;
class QtTrayService;
class QtWindowService;
class WindowExtManager;
class WindowService;
} // namespace platform
} // namespace varnel

namespace varnel::ui {

struct ShellPorts {
    Theme* theme = nullptr;
    platform::WindowService* window = nullptr;
    // The Qt window service whose signals are the window's events (moved, resized, close, ...).
    platform::QtWindowService* windowEvents = nullptr;
    platform::QtTrayService* trayEvents = nullptr;
    std::function<void()> showWindow;
    std::function<void()> popUpTrayMenu;
    std::shared_ptr<platform::HotKeyService> hotKeys;
    platform::Proxy* proxy = nullptr;
    WindowManager::AutoLaunchUpdate autoLaunch;
    std::shared_ptr<platform::ConnectivityMonitor> connectivity;
    // When given, the window manager hears the system's termination notice.
    platform::WindowExtManager* windowExt = nullptr;
    // Where copied text goes; none: the system clipboard.
    std::function<void(const QString&)> clipboard;
    // The application's lifecycle and the desktop's appearance changes reach the managers.
    bool followApplication = true;
};

// The tray menu's and the QR import's texts come from the message catalogue (the platform layer sits
// below it and knows only English).
void installCatalogueTextHooks();

class ShellHost : public QObject {
    Q_OBJECT
public:
    ShellHost(CompositionRoot& root, ShellPorts ports, QObject* parent = nullptr);
    ~ShellHost() override;

    // The desktop's own services (a hotkey service and a connectivity monitor are made for it).
    static ShellPorts desktopPorts();

    // The root view's window once loaded: dialogs and "after the next frame" follow it from then on.
    void attachWindow(QQuickWindow* window);
    QQuickWindow* window() const { return m_window; }

    ManagerChain& managers() { return *m_managers; }
    QmlAppUi& ui() { return m_ui; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class TerminationListener;

    CompositionRoot& m_root;
    ShellPorts m_ports;
    QmlAppUi m_ui;
    AppUi* m_previousUi = nullptr;
    std::unique_ptr<ManagerChain> m_managers;
    std::unique_ptr<TerminationListener> m_termination;
    std::vector<state::Subscription> m_subscriptions;
    QPointer<QQuickWindow> m_window;
};

} // namespace varnel::ui
