#pragma once
// What the controller needs from outside its layer, each behind a small interface so that tests
// replace it and the QML shell implements the visible parts later: dialogs and URL opening (AppUi),
// the desktop steps of leaving and what the desktop reports (DesktopPort), the report of a failed
// start-up (StartupErrorReporter), the hooks of the configuration setup whose real owners sit elsewhere
// (TUN rights, the service account's rule override, profile refresh) and the service account's part in
// the profile operations (AccountHooks).

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "common/enums.h"
#include "common/exit_watchdog.h"
#include "common/utils.h"
#include "models/config.h"
#include "models/json.h"
#include "models/profile.h"
#include "models/view_state.h"
#include "platform/picker.h"
#include "platform/tray.h"

namespace varnel {

struct DialogAction {
    QString label;
    std::function<void()> onPressed; // the dialog stays open
};

// A piece of a dialog's message in one of the type scale's styles; a link is drawn on one line,
// underlined in the primary colour and elided in the middle.
enum class MessageTextStyle { bodyMedium, headlineSmall, link };
struct MessageTextSpan {
    QString text;
    MessageTextStyle style = MessageTextStyle::bodyMedium;
};

struct MessageDialog {
    QString title;
    QString message; // selectable text
    // When not empty: the message in styled pieces (their texts joined are the message). Shown as
    // plain text either way.
    QList<MessageTextSpan> styledMessage;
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
    // Closes every page, sheet and dialog over the home shell (an import shows its progress there).
    virtual void popToFirstRoute() {}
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
    // Ends the process with exit code 0 from the exit's watchdog, on a thread of its own while the UI
    // thread may be held: what exitProcess does, with the window and every other object of the UI
    // thread left alone (the process's end takes the window with it).
    virtual void exitProcessFromWatchdog() = 0;
    // The process's own exit watchdog when this desktop ends the real process: the system's request to
    // end arms it where it arrives (the client's SIGTERM is read on a thread of its own), before the exit
    // runs on the UI thread, and the exit then keeps that deadline. None: the controller keeps one.
    virtual ExitWatchdog* processExitWatchdog() { return nullptr; }
    virtual QCoro::Task<bool> saveConfig(Config config) = 0;
    // What the desktop reports: its network interfaces and its light or dark appearance.
    virtual std::vector<NetworkInterfaceInfo> networkInterfaces() = 0;
    virtual Brightness systemBrightness() = 0;

    // The desktop services below do nothing unless overridden (the platform's desktop does), so a
    // desktop that lacks one simply goes without it.
    // The autostart entry follows the setting.
    virtual QCoro::Task<void> updateAutoLaunch(bool enabled);
    virtual QCoro::Task<void> showWindow();
    virtual QCoro::Task<void> hideWindow();
    // None when the window cannot tell.
    virtual QCoro::Task<std::optional<bool>> isWindowVisible();
    virtual bool hasTray() const { return false; }
    // A tray icon is on show now, through which a hidden window comes back.
    virtual bool trayIconShown() const { return hasTray(); }
    // The window goes to the task bar (minimised, still listed).
    virtual QCoro::Task<void> minimizeWindow();
    // The tray's icon and menu rebuilt from the state; the menu's items act through actions.
    virtual QCoro::Task<void> updateTray(TrayState state, platform::TrayActions* actions);
    // Incoming install links: onInstall receives the profile URL of each one (replacing an earlier
    // listener) until stopLinks.
    virtual void listenLinks(std::function<void(QString url)> onInstall);
    virtual void stopLinks();
    // The file the user picks (its bytes read with withData); none when cancelled.
    virtual QCoro::Task<std::optional<platform::PickedFile>> pickFile(bool withData);
    // The text of the QR code in an image the user picks; none when no image was chosen; raises a
    // platform::MessageError when the image holds no usable code.
    virtual QCoro::Task<std::optional<QString>> pickQrCodeText();
    // Offers the file at path under the suggested name; answers the chosen place, none when cancelled.
    // The file at path is gone afterwards in either case.
    virtual QCoro::Task<std::optional<QString>> saveFileWithPath(QString suggestedName, QString path);
};

// The platform services of this desktop.
std::unique_ptr<DesktopPort> makePlatformDesktop();

// A start-up that failed: before the first frame (the client cannot start) or at one of the steps
// that run once the root view exists.
struct StartupFailure {
    QString step;  // "init" before the first frame, else the name of the start-up step
    QString error; // the failure's own words (what()), for the log and the report
    // What the user is told of the failure, made where it was caught so that a failure the catalogue
    // can tell reads as its sentence (failureText after the first frame, startupFailureText before
    // it, on the error screen); empty: made from `error`.
    QString shown;
    QString report; // the diagnostic report the user can copy
    bool beforeFirstFrame = false;
};

// Reports a failed start-up to the user; the shell implements it.
class StartupErrorReporter {
public:
    virtual ~StartupErrorReporter() = default;
    // Before the first frame the shell shows its start-up error screen instead of the client and
    // answers true (the process keeps running for it); false: nothing could be shown and the process
    // ends. Once the root view exists, a dialog with the error and a diagnostics copy (the answer does
    // not matter then).
    virtual bool reportStartupFailure(const StartupFailure& failure) = 0;
};

// Until the shell installs its own: the report goes to standard error and nothing is shown.
class HeadlessStartupErrors : public StartupErrorReporter {
public:
    bool reportStartupFailure(const StartupFailure& failure) override;
};

// The state of a zone's subscription after a managed profile's sync.
enum class ManagedSubscriptionState { active, missing, expired };

struct ProfileSyncResult {
    std::optional<Profile> profile;
    ManagedSubscriptionState state = ManagedSubscriptionState::active;
    std::optional<QDateTime> expiry;

    // The subscription itself was fetched (what the account page's sync action answers).
    bool didSyncSubscription() const { return state == ManagedSubscriptionState::active; }
};

// What the profile operations need of the service account. Zones are passed by their stored names
// ("zone1", "zone2"); which profiles a zone keeps is recorded by the operations themselves.
struct AccountHooks {
    // The zone recognised from the profile's label or the host of its URL alone; none when neither
    // names one.
    std::function<std::optional<QString>(const Profile& profile)> guessZone;
    // The sync of a zone's profile: the full one (current subscription, then a fresh sign-in) with
    // allowRefresh, else the current subscription only. Raises the account's failure.
    std::function<QCoro::Task<ProfileSyncResult>(Profile profile, bool allowRefresh)> syncManagedProfile;
    // The notice a sync result's status gives the user; empty for an active subscription.
    std::function<QString(const ProfileSyncResult& result)> statusNotice;
    // Sees every failure of a managed sync before it reaches the caller (an expired sign-in makes the
    // account layer refresh its state).
    std::function<void(std::exception_ptr failure)> onSyncFailure;
    // Sign-out: the account's work in flight (its syncs) ends at once and stores nothing more.
    std::function<void()> endAccountWork;
};

// Without the account layer (tests of the controller alone): no zone is recognised by label or host,
// and a zone's profile cannot be synced. The composition root installs the account's own
// (makeAccountHooks, account_wiring.h).
AccountHooks defaultAccountHooks();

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

// The production hooks: helper service, profile files, client user agent, script engine, and the
// service account's rule override of managed profiles.
SetupHooks defaultSetupHooks();

} // namespace varnel
