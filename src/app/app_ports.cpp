#include "app/app_ports.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QSystemTrayIcon>
#include <QTimer>

#include <stdexcept>

#include "app/account_hooks.h"
#include "bridge/http/version.h"
#include "bridge/profile/profile_files.h"
#include "common/console.h"
#include "common/errors.h"
#include "common/text.h"
#include "platform/autolaunch.h"
#include "platform/link_manager.h"
#include "platform/network_interface_ext.h"
#include "platform/platform_services.h"
#include "platform/qt_services.h"
#include "platform/service/helper_service.h"
#include "platform/system_proxy.h"
#include "platform/tray.h"
#include "platform/window.h"
#include "storage/prefs/preferences.h"

namespace varnel {

void AppUi::afterNextFrame(std::function<void()> fn) {
    QTimer::singleShot(0, QCoreApplication::instance(), std::move(fn));
}

QCoro::Task<std::optional<bool>> HeadlessUi::showMessage(MessageDialog) {
    co_return std::nullopt;
}

QCoro::Task<std::optional<bool>> HeadlessUi::showUpdatingMessages(QList<UpdatingMessage>) {
    co_return std::nullopt;
}

void HeadlessUi::openUrl(const QUrl& url) {
    QDesktopServices::openUrl(url);
}

void HeadlessUi::copyText(const QString&) {}

QCoro::Task<void> DesktopPort::updateAutoLaunch(bool) {
    co_return;
}
QCoro::Task<void> DesktopPort::showWindow() {
    co_return;
}
QCoro::Task<void> DesktopPort::hideWindow() {
    co_return;
}
QCoro::Task<std::optional<bool>> DesktopPort::isWindowVisible() {
    co_return std::nullopt;
}
QCoro::Task<void> DesktopPort::updateTray(TrayState, platform::TrayActions*) {
    co_return;
}
QCoro::Task<void> DesktopPort::minimizeWindow() {
    co_return;
}
void DesktopPort::listenLinks(std::function<void(QString)>) {}
void DesktopPort::stopLinks() {}
QCoro::Task<std::optional<platform::PickedFile>> DesktopPort::pickFile(bool) {
    co_return std::nullopt;
}
QCoro::Task<std::optional<QString>> DesktopPort::pickQrCodeText() {
    co_return std::nullopt;
}
QCoro::Task<std::optional<QString>> DesktopPort::saveFileWithPath(QString, QString path) {
    // Nobody can choose a place: the offered file is dropped as a cancelled dialog would.
    QFile::remove(path);
    co_return std::nullopt;
}

bool HeadlessStartupErrors::reportStartupFailure(const StartupFailure& failure) {
    console().write(escapedControls(failure.report).toLocal8Bit() + '\n');
    return false;
}

AccountHooks defaultAccountHooks() {
    AccountHooks hooks;
    hooks.guessZone = [](const Profile&) { return std::optional<QString>(); };
    hooks.syncManagedProfile = [](Profile, bool) -> QCoro::Task<ProfileSyncResult> {
        throw UserError::byKey(QStringLiteral("failureSignInToSync"));
        co_return ProfileSyncResult{};
    };
    hooks.statusNotice = [](const ProfileSyncResult&) { return QString(); };
    hooks.onSyncFailure = [](std::exception_ptr) {};
    hooks.endAccountWork = [] {};
    return hooks;
}

namespace {

class PlatformDesktop : public DesktopPort {
public:
    // Only a setting this process made: another program's proxy setting is never cleared.
    QCoro::Task<void> stopSystemProxy() override { co_await platform::proxy().stopOwnProxy(); }
    QCoro::Task<void> destroyTray() override {
        platform::tray().destroy();
        co_return;
    }
    QCoro::Task<void> hideToTray() override { co_await platform::systemBack(platform::window()); }
    void exitProcess() override {
        // systemExit closes the window and ends the process with code 0.
        [](platform::Window& window) -> QCoro::Task<void> {
            co_await platform::systemExit(window);
        }(platform::window());
    }
    void exitProcessFromWatchdog() override { platform::terminateProcessOffUiThread(0); }
    ExitWatchdog* processExitWatchdog() override { return &platform::exitWatchdog(); }
    QCoro::Task<bool> saveConfig(Config config) override { co_return preferences().saveConfig(config); }
    std::vector<NetworkInterfaceInfo> networkInterfaces() override {
        return platform::listNetworkInterfaces();
    }
    Brightness systemBrightness() override { return platform::systemBrightness(); }

    QCoro::Task<void> updateAutoLaunch(bool enabled) override {
        co_await platform::autoLaunch().updateStatus(enabled);
    }
    QCoro::Task<void> showWindow() override { co_await platform::window().show(); }
    QCoro::Task<void> hideWindow() override { co_await platform::window().hide(); }
    QCoro::Task<std::optional<bool>> isWindowVisible() override {
        co_return std::optional<bool>(co_await platform::window().isVisible());
    }
    bool hasTray() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }
    bool trayIconShown() const override {
        return hasTray() && platform::platformServices().trayService().isShown();
    }
    QCoro::Task<void> minimizeWindow() override { co_await platform::window().minimize(); }
    QCoro::Task<void> updateTray(TrayState state, platform::TrayActions* actions) override {
        platform::Tray& tray = platform::tray();
        tray.setActions(actions);
        platform::TrayMenuState menu;
        menu.mode = state.mode;
        menu.port = int(state.port);
        menu.autoLaunch = state.autoLaunch;
        menu.systemProxy = state.systemProxy;
        menu.tunEnable = state.tunEnable;
        menu.isStart = state.isStart;
        menu.showTrayTitle = state.showTrayTitle;
        co_await tray.update(menu);
    }
    void listenLinks(std::function<void(QString)> onInstall) override {
        platform::linkManager().initAppLinksListen(
            [onInstall = std::move(onInstall)](const QString& url) { onInstall(url); });
    }
    void stopLinks() override { platform::linkManager().destroy(); }
    QCoro::Task<std::optional<platform::PickedFile>> pickFile(bool withData) override {
        co_return co_await platform::picker().pickerFile(withData);
    }
    QCoro::Task<std::optional<QString>> pickQrCodeText() override {
        co_return co_await platform::picker().pickerConfigQRCode();
    }
    QCoro::Task<std::optional<QString>> saveFileWithPath(QString suggestedName, QString path) override {
        co_return co_await platform::picker().saveFileWithPath(std::move(suggestedName), std::move(path));
    }
};

} // namespace

std::unique_ptr<DesktopPort> makePlatformDesktop() {
    return std::make_unique<PlatformDesktop>();
}

SetupHooks defaultSetupHooks() {
    SetupHooks hooks;
    hooks.authorizeCore = []() -> QCoro::Task<AuthorizeCode> {
        co_return co_await helperService().authorizeCore();
    };
    hooks.applyManagedRuleOverride = managedRuleOverrideHook();
    hooks.checkAndUpdateAndCopy = [](Profile profile) -> QCoro::Task<std::optional<Profile>> {
        co_return co_await ProfileExtension::checkAndUpdateAndCopy(std::move(profile));
    };
    hooks.userAgent = [] { return ua(); };
    return hooks;
}

} // namespace varnel
