#include "app/app_ports.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QTimer>

#include "bridge/http/version.h"
#include "bridge/profile/profile_files.h"
#include "platform/network_interface_ext.h"
#include "platform/platform_services.h"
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

namespace {

class PlatformDesktop : public DesktopPort {
public:
    QCoro::Task<void> stopSystemProxy() override { co_await platform::proxy().stopProxy(); }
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
    QCoro::Task<bool> saveConfig(Config config) override { co_return preferences().saveConfig(config); }
    std::vector<NetworkInterfaceInfo> networkInterfaces() override {
        return platform::listNetworkInterfaces();
    }
    Brightness systemBrightness() override { return platform::systemBrightness(); }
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
    hooks.applyManagedRuleOverride = [](Profile, Json config) -> QCoro::Task<Json> { co_return config; };
    hooks.checkAndUpdateAndCopy = [](Profile profile) -> QCoro::Task<std::optional<Profile>> {
        co_return co_await ProfileExtension::checkAndUpdateAndCopy(std::move(profile));
    };
    hooks.userAgent = [] { return ua(); };
    return hooks;
}

} // namespace varnel
