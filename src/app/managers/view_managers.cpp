#include "app/managers/view_managers.h"

#include <QColor>
#include <QUuid>

#include <algorithm>
#include <iterator>

#include "app/app_controller.h"
#include "app/detached.h"
#include "app/failure_text.h"
#include "common/function.h"
#include "common/print.h"
#include "common/render.h"
#include "l10n/app_localizations.h"
#include "platform/hotkeys.h"
#include "platform/system_proxy.h"
#include "platform/window.h"
#include "state/containers/derived.h"
#include "state/containers/network_detection.h"
#include "state/containers/runtime.h"
#include "state/containers/settings.h"
#include "theme/scheme.h"
#include "theme/theme.h"

namespace varnel {

// ---------------------------------------------------------------- ThemeManager

ThemeManager::ThemeManager(state::Root& root, Theme& theme, double systemTextScale)
    : m_root(root), m_theme(theme), m_systemTextScale(systemTextScale) {
    auto reapply = [this](const auto*, const auto&) { apply(); };
    m_subscriptions.push_back(root.listen<ThemeProps>(state::themeSettingProvider, reapply));
    m_subscriptions.push_back(root.listen<Brightness>(state::systemBrightnessProvider, reapply));
    m_subscriptions.push_back(root.listen<state::SystemColors>(state::systemColorsProvider, reapply));
    apply();
}

void ThemeManager::apply() {
    const ThemeProps props = m_root.read(state::themeSettingProvider);
    const Brightness system = m_root.read(state::systemBrightnessProvider);
    const bool dark = props.themeMode == ThemeMode::system ? system == Brightness::dark
                                                           : props.themeMode == ThemeMode::dark;
    const state::ColorSchemeKey key{dark ? Brightness::dark : Brightness::light, std::nullopt, false};
    const quint32 seed = state::seedColor(key, props.primaryColor, m_root.read(state::systemColorsProvider));
    const auto name = enumName(props.schemeVariant);
    const theme::Variant variant =
        theme::variantFromName(QString::fromLatin1(name.data(), qsizetype(name.size())))
            .value_or(theme::Variant::tonalSpot);
    const double scale = props.textScale.enable ? props.textScale.scale : m_systemTextScale;
    m_theme.apply(QColor::fromRgba(seed), QColor::fromRgba(seed), variant, dark, props.pureBlack, scale);
}

// ---------------------------------------------------------------- WindowManager

WindowManager::WindowManager(AppController& controller, state::Root& root, platform::WindowService& window,
                             AutoLaunchUpdate autoLaunch)
    : m_controller(controller), m_root(root), m_window(window) {
    m_subscriptions.push_back(root.listenSelect<AppSettingProps>(
        state::appSettingProvider, [](const AppSettingProps& p) { return p.autoLaunch; },
        std::function<void(const bool*, const bool&)>([autoLaunch](const bool*, const bool& enabled) {
            // Switching back and forth within the quiet period touches the entry once, for the last value.
            debouncer().call(FunctionTag::autoLaunch, [autoLaunch, enabled] {
                if (autoLaunch) {
                    runDetached(autoLaunch(enabled), QStringLiteral("autoLaunch"));
                }
            });
        })));
}

WindowManager::~WindowManager() = default;

void WindowManager::onWindowMoved() {
    // Stored at every move, so that a window system that reports no moves at the end still leaves
    // the last one. A minimised or hidden window's position is the system's (Windows parks it far
    // off screen), not the user's.
    if (m_window.isMinimized() || !m_window.isVisible()) {
        return;
    }
    const QPoint position = m_window.position();
    m_root.update<WindowProps>(state::windowSettingProvider, [position](const WindowProps& p) {
        return std::optional<WindowProps>(
            p.copyWith({.top = double(position.y()), .left = double(position.x())}));
    });
}

void WindowManager::onWindowResized() {
    const QSize size = m_window.size();
    if (size.isEmpty()) {
        return;
    }
    m_root.update<WindowProps>(state::windowSettingProvider, [size](const WindowProps& p) {
        return std::optional<WindowProps>(
            p.copyWith({.width = double(size.width()), .height = double(size.height())}));
    });
}

void WindowManager::onWindowRestore() {
    commonPrint().log(QStringLiteral("restore"));
    if (Render* r = render()) {
        r->resume();
    }
}

void WindowManager::onWindowMinimize() {
    m_controller.savePreferencesDebounce();
    commonPrint().log(QStringLiteral("minimize"));
    if (Render* r = render()) {
        r->pause();
    }
}

void WindowManager::onWindowFocus() {
    commonPrint().log(QStringLiteral("focus"));
    if (Render* r = render()) {
        r->resume();
    }
}

void WindowManager::onWindowClose() {
    runDetached(m_controller.handleCloseOrExit(), QStringLiteral("handleCloseOrExit"));
}

void WindowManager::onShouldTerminate() {
    runDetached(m_controller.handleExit(), QStringLiteral("handleExit"));
}

// ---------------------------------------------------------------- TrayManager

TrayManager::TrayManager(AppController& controller, state::Root& root, std::function<void()> showWindow,
                         std::function<void()> popUpMenu)
    : m_controller(controller), m_showWindow(std::move(showWindow)), m_popUpMenu(std::move(popUpMenu)) {
    AppController* c = &controller;
    m_subscriptions.push_back(root.listen<TrayState>(state::trayStateProvider,
                                                     [c](const TrayState* previous, const TrayState& next) {
                                                         if (previous && *previous != next) {
                                                             c->updateTray();
                                                         }
                                                     }));
}

void TrayManager::onTrayIconMouseDown() {
    if (m_showWindow) {
        m_showWindow();
    }
}

void TrayManager::onTrayIconRightMouseDown() {
    if (m_popUpMenu) {
        m_popUpMenu();
    }
}

void TrayManager::onTrayMenuItemClick() {
    if (Render* r = render()) {
        r->active();
    }
}

// ---------------------------------------------------------------- HotKeyManager

HotKeyManager::HotKeyManager(AppController& controller, state::Root& root, platform::HotKeyService& hotKeys)
    : m_controller(controller), m_root(root), m_hotKeys(hotKeys) {
    // Off while a new hotkey is recorded, back with the bindings of that moment afterwards.
    m_suspension = QObject::connect(
        &platform::HotKeySuspension::instance(), &platform::HotKeySuspension::changed, [this](bool) {
            const QList<HotKeyAction> actions = m_root.read(state::hotKeyActionsProvider);
            m_runner.request([this, actions]() { return update(actions); });
        });
    m_subscriptions.push_back(root.listen<QList<HotKeyAction>>(
        state::hotKeyActionsProvider,
        [this](const QList<HotKeyAction>* previous, const QList<HotKeyAction>& next) {
            if (previous && *previous == next) {
                return;
            }
            m_runner.request([this, next]() { return update(next); });
        },
        true));
}

HotKeyManager::~HotKeyManager() {
    QObject::disconnect(m_suspension);
}

QList<HotKeyAction> HotKeyManager::registrable(const QList<HotKeyAction>& actions) {
    QList<HotKeyAction> out;
    for (const HotKeyAction& a : actions) {
        // Left out: an incomplete binding, or a modifier other than Shift as the key (an older recorder
        // stored those).
        if (platform::isRegistrableHotKey(a.key, a.modifiers)) {
            out.append(a);
        }
    }
    return out;
}

QCoro::Task<void> HotKeyManager::update(QList<HotKeyAction> actions) {
    auto alive = m_alive;
    co_await m_hotKeys.unregisterAll();
    if (platform::HotKeySuspension::instance().suspended()) {
        co_return;
    }
    const QList<HotKeyAction> wanted = registrable(actions);
    int registered = 0;
    for (const HotKeyAction& a : wanted) {
        if (!*alive) {
            co_return;
        }
        platform::HotKeySpec spec{QUuid::createUuid().toString(QUuid::WithoutBraces), std::uint32_t(*a.key),
                                  a.modifiers};
        const HotAction action = a.action;
        // Named first: a lambda made inside the co_await expression would be destroyed twice (g++ 12).
        std::function<void()> onPressed = [this, alive, action] {
            if (*alive) {
                handle(action);
            }
        };
        const bool taken = co_await m_hotKeys.registerHotKey(spec, std::move(onPressed));
        registered += taken ? 1 : 0;
    }
    // Said once the keys take presses: from here on a press of one is handled (also what a test
    // driving the client by its hotkeys waits for before its first press).
    if (*alive && !wanted.isEmpty()) {
        commonPrint().log(QStringLiteral("hotkeys: %1 of %2 registered").arg(registered).arg(wanted.size()));
    }
}

void HotKeyManager::handle(HotAction action) {
    // A press that was on its way when the recorder opened.
    if (platform::HotKeySuspension::instance().suspended()) {
        return;
    }
    switch (action) {
    case HotAction::start:
        m_controller.updateStart();
        break;
    case HotAction::view:
        runDetached(m_controller.updateVisible(), QStringLiteral("updateVisible"));
        break;
    case HotAction::mode:
        m_controller.updateMode();
        break;
    case HotAction::proxy:
        m_controller.updateSystemProxy();
        break;
    case HotAction::tun:
        m_controller.updateTun();
        break;
    }
}

// ---------------------------------------------------------------- ProxyManager

QString systemProxyNotGivenBackText(const platform::SystemProxyGiveBack& outcome) {
    const AppLocalizations& texts = appLocalizations();
    if (outcome.unsettled) {
        return texts.systemProxyNotSettled();
    }
    if (!outcome.inForce) {
        return texts.systemProxyNotGivenBackUnread();
    }
    QString text;
    if (!outcome.inForce->enabled) {
        // Off, or an automatic configuration: no manual proxy is used, but an automatic one may be.
        text = outcome.automatic ? texts.systemProxyNotGivenBackAuto() : texts.systemProxyNotGivenBackOff();
    } else {
        auto address = [](QString host, int port) {
            if (host.contains(u':') && !host.startsWith(u'[')) {
                host = u'[' + host + u']';
            }
            return host + u':' + QString::number(port);
        };
        // Each kind in force, so that one still on the client is named whichever it is; kinds at one
        // address are named together ("HTTP/HTTPS/SOCKS 127.0.0.1:7890"), so the usual case, every
        // kind still on the client, leaves room for the rest of the notice.
        QList<QPair<QString, QStringList>> byAddress;
        for (const platform::SystemProxyServer& server : outcome.servers) {
            const QString at = address(server.host, server.port);
            auto same = std::find_if(byAddress.begin(), byAddress.end(),
                                     [&at](const auto& entry) { return entry.first == at; });
            if (same == byAddress.end()) {
                byAddress.append({at, {}});
                same = std::prev(byAddress.end());
            }
            if (!server.kind.isEmpty()) {
                same->second.append(server.kind);
            }
        }
        QStringList servers;
        for (const auto& [at, kinds] : byAddress) {
            servers.append((kinds.isEmpty() ? QString() : kinds.join(u'/') + u' ') + at);
        }
        if (servers.isEmpty()) {
            servers.append(address(outcome.inForce->host, outcome.inForce->port));
        }
        const QString lead = texts.systemProxyNotGivenBack();
        // A full-width colon carries its own space, and its language ends a sentence in a full-width
        // full stop; the list ends its sentence, so that what follows it is not read as part of it.
        const bool fullWidth = lead.endsWith(QChar(0xff1a));
        text = lead + (fullWidth ? QString() : QStringLiteral(" ")) + servers.join(QStringLiteral(", ")) +
               (fullWidth ? QString(QChar(0x3002)) : QStringLiteral("."));
    }
    if (outcome.bypassOurs) {
        // A full stop of Chinese or Japanese carries its own space.
        text += (text.endsWith(QChar(0x3002)) ? QString() : QStringLiteral(" ")) +
                texts.systemProxyBypassStillOurs();
    }
    return text;
}

QString systemProxyNotSetText(platform::SystemProxyStart why) {
    if (why == platform::SystemProxyStart::valueTooLong) {
        return appLocalizations().systemProxyNotSetTooLong();
    }
    // A record that could not be written is no fault of the desktop's: its own words, and why, as
    // every file the client could not write is told.
    if (const std::optional<FileError::Reason> reason = platform::recordFailureOf(why)) {
        QStringList keys{QStringLiteral("systemProxyNotSetRecordNotWritten")};
        if (const std::optional<QString> reasonKey = fileFailureReasonKey(*reason)) {
            keys << *reasonKey;
        }
        return sentencesWithDetail(keys, {});
    }
    return appLocalizations().systemProxyNotSet();
}

ProxyManager::ProxyManager(state::Root& root, platform::Proxy& proxy, StartFailed onStartFailed,
                           GiveBackFailed onGiveBackFailed)
    : m_proxy(proxy) {
    // The first job first puts back a setting an earlier run took over and never gave back.
    auto leftOver = std::make_shared<bool>(true);
    m_subscriptions.push_back(root.listen<ProxyState>(
        state::proxyStateProvider,
        [this, leftOver, onStartFailed, onGiveBackFailed](const ProxyState*, const ProxyState& state) {
            platform::Proxy* p = &m_proxy;
            auto alive = m_alive;
            m_runner.request(
                [p, state, leftOver, alive, onStartFailed, onGiveBackFailed]() -> QCoro::Task<void> {
                    // Told once a job: the launch's stop after a restore that failed fails the same way.
                    bool told = false;
                    if (std::exchange(*leftOver, false)) {
                        const platform::SystemProxyGiveBack restored = co_await p->restoreLeftOver();
                        if (restored.failed && *alive && onGiveBackFailed) {
                            onGiveBackFailed(restored);
                            told = true;
                        }
                    }
                    if (state.isStart && state.systemProxy) {
                        const std::optional<platform::SystemProxyStart> done =
                            co_await p->startProxy(int(state.port), state.bassDomain);
                        // None is a desktop without the setting, where there is nothing to tell.
                        if (done && *done != platform::SystemProxyStart::set && *alive && onStartFailed) {
                            onStartFailed(*done);
                        }
                    } else {
                        const platform::SystemProxyGiveBack outcome =
                            co_await p->stopProxyIfPointsAt(int(state.port));
                        // The desktop may still send every program to a port where nothing listens.
                        if (outcome.failed && !told && *alive && onGiveBackFailed) {
                            onGiveBackFailed(outcome);
                        }
                    }
                });
        },
        true));
}

// ---------------------------------------------------------------- AppStateManager

AppStateManager::AppStateManager(AppController& controller, state::Root& root)
    : m_controller(controller), m_root(root) {
    AppController* c = &controller;
    state::Root* r = &root;
    m_subscriptions.push_back(root.listen<VM3<bool, qint64, bool>>(
        state::checkIpProvider,
        [r](const VM3<bool, qint64, bool>* previous, const VM3<bool, qint64, bool>& next) {
            if (previous && *previous == next) {
                return;
            }
            if (next.a && next.c) {
                state::NetworkDetection{*r}.startCheck();
            }
        }));
    m_subscriptions.push_back(
        root.listen<Config>(state::configProvider, [c](const Config* previous, const Config& next) {
            if (previous && *previous != next) {
                c->savePreferencesDebounce();
            }
        }));
    m_subscriptions.push_back(root.listen<VM3<bool, qint64, ProxiesSortType>>(
        state::needUpdateGroupsProvider, [c](const VM3<bool, qint64, ProxiesSortType>* previous,
                                             const VM3<bool, qint64, ProxiesSortType>& next) {
            if (previous && *previous != next) {
                c->updateGroupsDebounce();
            }
        }));
    // Kept alive for the life of the view tree; a change does nothing on this platform.
    m_subscriptions.push_back(
        root.listen<VM2<bool, bool>>(state::autoSetSystemDnsStateProvider, [](const auto*, const auto&) {}));
}

void AppStateManager::onLifecycleState(const QString& lifecycle) {
    commonPrint().log(QStringLiteral("AppLifecycleState.") + lifecycle);
    if (lifecycle != QLatin1String("resumed")) {
        return;
    }
    if (Render* r = render()) {
        r->resume();
    }
    AppController* c = &m_controller;
    m_controller.globalState().ui().afterNextFrame([c] { c->tryCheckIp(); });
}

void AppStateManager::onBrightnessChanged() {
    m_controller.updateBrightness();
}

void AppStateManager::onPointerHover() {
    if (Render* r = render()) {
        r->resume();
    }
}

// ---------------------------------------------------------------- ConnectivityManager

ConnectivityManager::ConnectivityManager(AppController& controller) : m_controller(controller) {}

void ConnectivityManager::onConnectivityChanged(const QStringList& types) {
    commonPrint().log(QStringLiteral("connectivityChanged [") + types.join(QStringLiteral(", ")) + u']');
    runDetached(m_controller.updateLocalIp(), QStringLiteral("updateLocalIp"));
    const bool vpn = types.contains(QStringLiteral("vpn"));
    if (vpn == m_lastVpnPresent) {
        m_controller.addCheckIp();
    }
    m_lastVpnPresent = vpn;
}

} // namespace varnel
