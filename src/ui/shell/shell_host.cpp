/*
 * Runs the shell's wiring from construction to teardown. The constructor swaps in its own AppUi,
 * builds the managers from the given ports, then connects desktop signals to them and hands the
 * bridge its host last, when everything it points to exists. attachWindow comes later, once a
 * window is loaded, and marks the UI ready. Signals go straight to a manager, while appearance
 * changes come through eventFilter. The destructor undoes this in an order that matters, because
 * the bridge, the termination listener and the signal lambdas hold plain pointers or references
 * into the manager chain.
 */
#include "ui/shell/shell_host.h"

#include <QEvent>
#include <QGuiApplication>

#include "app/composition_root.h"
#include "l10n/app_localizations.h"
#include "platform/autolaunch.h"
#include "platform/connectivity.h"
#include "platform/hotkeys.h"
#include "platform/picker.h"
#include "platform/platform_services.h"
#include "platform/qt_services.h"
#include "platform/system_proxy.h"
#include "platform/tray.h"
#include "platform/window.h"
#include "state/containers/settings.h"
#include "theme/theme.h"
#include "ui/shell/frame_scheduler.h"
#include "ui/shell/shell_bridge.h"

namespace varnel::ui {

// Registered for exactly its own lifetime. It keeps references, so both the ext manager and the
// window manager must outlive it; the host's destructor therefore drops it before the managers.
class ShellHost::TerminationListener : public platform::WindowExtListener {
public:
    TerminationListener(platform::WindowExtManager& ext, WindowManager& window)
        : m_ext(ext), m_window(window) {
        m_ext.addListener(this);
    }
    ~TerminationListener() override { m_ext.removeListener(this); }
    void onShouldTerminate() override { m_window.onShouldTerminate(); }

private:
    platform::WindowExtManager& m_ext;
    WindowManager& m_window;
};

namespace {

// Translates Qt's state into the names onLifecycleState takes: a suspended application, for
// example, gives "paused". A value outside the four cases falls through to "inactive".
QString lifecycleName(Qt::ApplicationState state) {
    switch (state) {
    case Qt::ApplicationActive:
        return QStringLiteral("resumed");
    case Qt::ApplicationInactive:
        return QStringLiteral("inactive");
    case Qt::ApplicationHidden:
        return QStringLiteral("hidden");
    case Qt::ApplicationSuspended:
        return QStringLiteral("paused");
    }
    return QStringLiteral("inactive");
}

} // namespace

ShellHost::ShellHost(CompositionRoot& root, ShellPorts ports, QObject* parent)
    : QObject(parent), m_root(root), m_ports(std::move(ports)) {
    // Remembered before the swap, since the destructor puts it back; the earlier UI must therefore
    // outlive this host.
    m_previousUi = &root.globalState().ui();
    root.globalState().setUi(m_ui);

    ManagerPorts managerPorts;
    managerPorts.theme = m_ports.theme;
    managerPorts.window = m_ports.window;
    managerPorts.autoLaunch = m_ports.autoLaunch;
    managerPorts.showWindow = m_ports.showWindow;
    managerPorts.popUpTrayMenu = m_ports.popUpTrayMenu;
    // A plain pointer: m_ports keeps the shared ownership, so the service lives as long as the
    // managers that use it.
    managerPorts.hotKeys = m_ports.hotKeys.get();
    managerPorts.proxy = m_ports.proxy;
    m_managers = std::make_unique<ManagerChain>(root.controller(), root.stateRoot(), managerPorts);

    // The chain may have no window manager, and a caller may give no event source; either way
    // nothing is connected. With `this` as context, the connections end with the host.
    if (WindowManager* w = m_managers->window(); w && m_ports.windowEvents) {
        platform::QtWindowService* events = m_ports.windowEvents;
        connect(events, &platform::QtWindowService::moved, this, [w] { w->onWindowMoved(); });
        connect(events, &platform::QtWindowService::resized, this, [w] { w->onWindowResized(); });
        connect(events, &platform::QtWindowService::restored, this, [w] { w->onWindowRestore(); });
        connect(events, &platform::QtWindowService::minimized, this, [w] { w->onWindowMinimize(); });
        connect(events, &platform::QtWindowService::focused, this, [w] { w->onWindowFocus(); });
        connect(events, &platform::QtWindowService::closeRequested, this, [w] { w->onWindowClose(); });
    }
    if (WindowManager* w = m_managers->window(); w && m_ports.windowExt) {
        m_termination = std::make_unique<TerminationListener>(*m_ports.windowExt, *w);
    }
    if (TrayManager* t = m_managers->tray(); t && m_ports.trayEvents) {
        platform::QtTrayService* tray = m_ports.trayEvents;
        connect(tray, &platform::QtTrayService::leftClicked, this, [t] { t->onTrayIconMouseDown(); });
        connect(tray, &platform::QtTrayService::rightClicked, this, [t] { t->onTrayIconRightMouseDown(); });
        // The item's number is dropped: the manager learns only that some item was clicked.
        connect(tray, &platform::QtTrayService::menuItemTriggered, this,
                [t](int) { t->onTrayMenuItemClick(); });
    }
    if (m_ports.connectivity) {
        ConnectivityManager* c = &m_managers->connectivity();
        connect(m_ports.connectivity.get(), &platform::ConnectivityMonitor::changed, this,
                [c](const QStringList& types) { c->onConnectivityChanged(types); });
        // The state at launch counts as the first change: the local address is read once at start,
        // not only after the network changes.
        c->onConnectivityChanged(m_ports.connectivity->current());
    }
    if (m_ports.followApplication && qGuiApp) {
        AppStateManager* a = &m_managers->appState();
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                [a](Qt::ApplicationState state) { a->onLifecycleState(lifecycleName(state)); });
        // The palette change is caught as an event, so the host must filter the application object
        // as well as the window.
        qGuiApp->installEventFilter(this);
    }

    // The view tree's language: the setting's locale, else the system's preferred locales resolved to
    // a supported one. Start-up loaded the system's first locale as it is, which reaches no table on a
    // zh_TW, zh_HK or bare zh system (the window would speak English with a few Chinese words); the
    // view tree loads the resolved one now, before the window is made, and again at every change.
    AppLocalizations::applyLanguageSetting(root.stateRoot().read(state::appSettingProvider).locale);
    // The handle is kept in m_subscriptions, which the destructor clears, so the listener lasts as
    // long as the host.
    m_subscriptions.push_back(root.stateRoot().listenSelect<AppSettingProps>(
        state::appSettingProvider, [](const AppSettingProps& p) { return p.locale; },
        std::function<void(const std::optional<QString>*, const std::optional<QString>&)>(
            [](const std::optional<QString>*, const std::optional<QString>& locale) {
                AppLocalizations::applyLanguageSetting(locale);
            })));

    ShellBridge::Host host;
    host.controller = &root.controller();
    host.window = m_ports.window;
    host.messages = &root.messages();
    AppStateManager* appState = &m_managers->appState();
    host.pointerHover = [appState] { appState->onPointerHover(); };
    host.clipboard = m_ports.clipboard;
    ShellBridge::instance().setHost(std::move(host));
}

ShellHost::~ShellHost() {
    if (qGuiApp) {
        // Without followApplication no filter was installed on the application; Qt ignores the
        // removal of one that is not there.
        qGuiApp->removeEventFilter(this);
    }
    // First of the links to go: the bridge's pointerHover holds a plain pointer to the app state
    // manager, which must not be called once the chain is gone.
    ShellBridge::instance().setHost({});
    m_ui.setRootReady(false);
    m_termination.reset();
    m_subscriptions.clear();
    // The shell's UI is still the installed one while the managers are torn down; only afterwards
    // does the global state get its earlier UI back, before m_ui is destroyed.
    m_managers.reset();
    if (m_previousUi) {
        m_root.globalState().setUi(*m_previousUi);
    }
}

void installCatalogueTextHooks() {
    // Asks the catalogue at each call and keeps no text, so a change of language needs no second
    // installation.
    auto lookup = [](const QString& key) { return AppLocalizations::instance().text(key); };
    platform::tray().setTextLookup(lookup);
    platform::picker().setTextLookup(lookup);
}

// The hotkey service and the monitor are owned by the returned ports; the other pointers refer to
// shared services. windowExt and clipboard stay unset, so no termination listener is made.
ShellPorts ShellHost::desktopPorts() {
    platform::PlatformServices& services = platform::platformServices();
    ShellPorts ports;
    ports.theme = Theme::instance();
    ports.window = &services.windowService();
    ports.windowEvents = &services.windowService();
    ports.trayEvents = &services.trayService();
    ports.showWindow = [] {
        // The window is passed as a parameter, not captured: the lambda object dies at the end of
        // this statement, while the coroutine may still be suspended in show(). The task is
        // dropped, so nobody waits for it.
        [](platform::Window& w) -> QCoro::Task<void> { co_await w.show(); }(platform::window());
    };
    ports.popUpTrayMenu = [] { platform::platformServices().trayService().popUpContextMenu(); };
    ports.hotKeys = platform::makeSystemHotKeys();
    ports.proxy = &platform::proxy();
    ports.autoLaunch = [](bool enabled) -> QCoro::Task<void> {
        co_await platform::autoLaunch().updateStatus(enabled);
    };
    ports.connectivity = std::make_shared<platform::ConnectivityMonitor>();
    return ports;
}

void ShellHost::attachWindow(QQuickWindow* window) {
    // m_window is a QPointer, so a window already destroyed reads as null here and is skipped.
    if (m_window) {
        m_window->removeEventFilter(this);
    }
    m_window = window;
    m_ui.setWindow(window);
    // Passing null detaches: the UI then counts as not ready until another window is attached.
    m_ui.setRootReady(window != nullptr);
    if (window) {
        window->installEventFilter(this);
        installRender(std::make_unique<QuickFrameScheduler>(window));
    }
    ShellBridge::instance().refreshMaximized();
}

// A filter on the application object is handed the events of other objects too, hence the check of
// `watched` beside the type. The event is only observed: the base class returns false, so it goes
// on to its receiver.
bool ShellHost::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((watched == qGuiApp && type == QEvent::ApplicationPaletteChange) ||
        (watched == m_window && type == QEvent::ThemeChange)) {
        m_managers->appState().onBrightnessChanged();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace varnel::ui
