#pragma once
// What the controller needs from outside its layer, each behind a small interface so that tests
// replace it and the QML shell implements the visible parts later: dialogs and URL opening (AppUi),
// the desktop steps of leaving and what the desktop reports (DesktopPort), and the hooks of the configuration
// setup whose real owners sit elsewhere (TUN rights, the service account's rule override, profile refresh).

#include <QList>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "common/enums.h"
#include "common/utils.h"
#include "models/config.h"
#include "models/json.h"
#include "models/profile.h"
#include "models/view_state.h"

namespace varnel {

struct DialogAction {
    QString label;
    std::function<void()> onPressed; // the dialog stays open
};

struct MessageDialog {
    QString title;
    QString message; // selectable text
    bool cancelable = true;
    QString cancelText;
    QString confirmText;
    QList<DialogAction> extraActions; // shown before Cancel and Confirm
};

class AppUi {
public:
    virtual ~AppUi() = default;
    // False while no root view exists (nothing can be shown then).
    virtual bool hasRootView() const = 0;
    // The window is in the foreground (the application's lifecycle state is resumed).
    virtual bool isForeground() const = 0;
    // true: Confirm, false: Cancel, none: dismissed otherwise.
    virtual QCoro::Task<std::optional<bool>> showMessage(MessageDialog dialog) = 0;
    virtual QCoro::Task<std::optional<bool>> showUpdatingMessages(QList<UpdatingMessage> messages) = 0;
    virtual void openUrl(const QUrl& url) = 0;
    virtual void copyText(const QString& text) = 0;
    // Runs fn once the next frame has been drawn; without a view, on the next pass of the event loop.
    virtual void afterNextFrame(std::function<void()> fn);
};

// Until the shell installs its own: no view, nothing shown, links opened by the desktop.
class HeadlessUi : public AppUi {
public:
    bool hasRootView() const override { return false; }
    bool isForeground() const override { return false; }
    QCoro::Task<std::optional<bool>> showMessage(MessageDialog dialog) override;
    QCoro::Task<std::optional<bool>> showUpdatingMessages(QList<UpdatingMessage> messages) override;
    void openUrl(const QUrl& url) override;
    void copyText(const QString& text) override;
};

class DesktopPort {
public:
    virtual ~DesktopPort() = default;
    virtual QCoro::Task<void> stopSystemProxy() = 0;
    virtual QCoro::Task<void> destroyTray() = 0;
    // The window goes to the tray; the process keeps running.
    virtual QCoro::Task<void> hideToTray() = 0;
    // Closes the window and ends the process with exit code 0.
    virtual void exitProcess() = 0;
    virtual QCoro::Task<bool> saveConfig(Config config) = 0;
    // What the desktop reports: its network interfaces and its light or dark appearance.
    virtual std::vector<NetworkInterfaceInfo> networkInterfaces() = 0;
    virtual Brightness systemBrightness() = 0;
};

// The platform services of this desktop.
std::unique_ptr<DesktopPort> makePlatformDesktop();

struct SetupHooks {
    // The helper service's answer to a TUN request.
    std::function<QCoro::Task<AuthorizeCode>()> authorizeCore;
    // The service account's rule override of a managed profile; the stand-in leaves the map as it is.
    std::function<QCoro::Task<Json>(Profile profile, Json config)> applyManagedRuleOverride;
    // The profile downloaded again when its file is missing and it has a URL; none otherwise.
    std::function<QCoro::Task<std::optional<Profile>>(Profile profile)> checkAndUpdateAndCopy;
    // The client's own user agent.
    std::function<QString()> userAgent;
    // Runs the override script (GlobalState.handleEvaluate by default).
    std::function<QCoro::Task<Json>(QString script, Json config)> evaluateScript;
};

// The production hooks: helper service, profile files, client user agent, script engine.
SetupHooks defaultSetupHooks();

} // namespace varnel
