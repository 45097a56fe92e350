#pragma once
// The application controller: every user action runs through one of its operations. It holds the
// start-up steps that run once the root view exists, the core lifecycle (connect, initialise, restart,
// TUN rights, start and stop, exit), the configuration setup and the core's reactions to changed
// settings, the profile, proxy, system, mode and log operations, backup and restore, the runtime update
// tasks and getters, and the failure wrappers. Screens reach everything here and in the containers.
//
// Core restarts, connects and shutdowns run one at a time (lifecycle lock), so two restarts never
// start two cores; full setups and live updates reach the core in the order their values were read
// (config lock), so a setup built from older settings never lands after a newer live update.

#include <QByteArray>
#include <QElapsedTimer>
#include <QSet>
#include <QSizeF>
#include <QString>

#include <QCoro/QCoroTask>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

#include "app/app_ports.h"
#include "app/app_store.h"
#include "app/failure_text.h"
#include "app/global_state.h"
#include "app/loading.h"
#include "auth/auth_service.h"
#include "auth/rule_override.h"
#include "bridge/diagnostic/diagnostic.h"
#include "common/async_mutex.h"
#include "common/exit_watchdog.h"
#include "common/owner_guard.h"
#include "common/print.h"
#include "common/user_notices.h"
#include "models/core/core_params.h"
#include "models/reported.h"
#include "platform/tray.h"
#include "state/containers/runtime.h"

namespace varnel {

class CoreController;
class Database;
class KeyValueStore;
class Preferences;

struct ControllerServices {
    CoreController& core;
    GlobalState& globalState;
    AppStore& store;
    DesktopPort& desktop;
    SetupHooks hooks;
    QString configFilePath; // "config.yaml" in the home directory
    QString profilesPath;
    QString scriptsPath;
    // The settings store (start-up check, managed-profile records); default the process-wide one.
    Preferences* preferences = nullptr;
    StartupErrorReporter* startupErrors = nullptr; // default: headless
    AccountHooks account = defaultAccountHooks();
};

struct RunOptions {
    bool silence = true;
    std::optional<QString> title;
    std::function<void()> onStart;
    std::function<void()> onEnd;
    std::optional<DiagnosticContext> diagnosticContext;
};

// Raised into an operation that resumes after its controller has gone (the process is ending); the
// operation ends there without touching anything. Operations await through `whileAlive(alive, ...)`
// (common/owner_guard.h), which raises it at the resume itself.
using ControllerGone = OwnerGone;

inline void requireAlive(const std::shared_ptr<bool>& alive) {
    requireOwnerAlive(alive);
}

// SetupStateExt.needSetup: whether anything that matters changed since the last setup.
bool needSetup(const SetupState& next, const std::optional<SetupState>& last);

class AppController {
public:
    explicit AppController(ControllerServices services);
    ~AppController();

    // ---- start-up ----
    bool attached() const { return m_attached; }
    // Sets the attached flag once (a second call is an error), hands application log lines to the log
    // list and runs the start-up steps; completes when they have ended. A step that fails is logged
    // at error level, reported to the user and raised: the later steps do not run.
    QCoro::Task<void> attach();
    // The start-up sequence: tray, first profile update pass, autostart entry, window, then the
    // named steps one after the other, then the start-up finished flag.
    QCoro::Task<void> init();
    QCoro::Task<void> runInitStep(QString name, std::function<QCoro::Task<void>()> step);
    // An unreadable settings store: the user may delete it; the client exits either way.
    QCoro::Task<void> handleFailedPreference();
    // Incoming install links: each asks the user (showing the host it reaches first) before importing,
    // one dialog at a time; a link already shown or waiting is dropped.
    void initLink();
    void queueInstallLink(QString link);
    void stopLink();

    // ---- core lifecycle ----
    QCoro::Task<void> connectCore();
    QCoro::Task<void> initCore();
    QCoro::Task<void> restartCore(bool start = false);
    QCoro::Task<bool> tryStartCore();
    QCoro::Task<Result<bool>> requestAdmin(bool wantTun);
    QCoro::Task<void> updateStatus(bool isStart, bool isInit = false);
    // A shutdown of the core in the same one-at-a-time order as restarts and connects.
    QCoro::Task<void> shutdownCore(bool wait);
    // The back action's way out: nothing while a back block is held, else as handleCloseOrExit.
    QCoro::Task<void> handleBackOrExit();
    // The window's close (its button, its close request, Ctrl+W): minimise, hide to the tray or exit
    // as the settings say, whatever back block is held (a block holds back only).
    QCoro::Task<void> handleCloseOrExit();
    QCoro::Task<void> handleExit();
    // The exit has been asked for: from here the process ends within the exit's limit whatever holds
    // the UI thread, and the disk waits of the exit last no longer. The first call sets the deadline
    // (the system's request to end may have set it already); answers it.
    QDeadlineTimer armExitLimit();
    // The start-up status step: start when the proxy was running or auto-run is on, else apply.
    QCoro::Task<void> initStatus();

    // ---- configuration setup ----
    QCoro::Task<void> applyProfile(bool force = false, std::function<QCoro::Task<void>()> preloadInvoke = {},
                                   bool silence = false);
    void applyProfileDebounce(bool force = false);
    QCoro::Task<bool> needSetup();
    QCoro::Task<void> setupConfig(std::function<QCoro::Task<void>()> preloadInvoke);
    QCoro::Task<Json> getProfile(KestrixConfig config, SetupState state);
    // The final configuration of one profile, for a preview. A failure is logged and shown as a short
    // message, and answered as an error with the words shown (never as an empty configuration).
    QCoro::Task<Result<Json>> getProfileWithId(qint64 profileId);
    SetupParams setupParams() const;
    // The live update of the core's configuration (debounced by updateConfigDebounce).
    QCoro::Task<void> updateConfig();
    void updateConfigDebounce();
    // Another profile became current: the core is set up again in full (once start-up has finished).
    void fullSetup();
    // After the current frame, applies the current profile when its setup state changed.
    void autoApplyProfile();

    // ---- profiles ----
    // The stored profile, none when the import failed (the failure is shown in a dialog).
    QCoro::Task<std::optional<Profile>> addProfileFormURL(QString url);
    QCoro::Task<std::optional<Profile>> addProfileFromText(QString text);
    QCoro::Task<std::optional<Profile>> addProfileFormFile();
    QCoro::Task<void> addProfileFormQrCode();
    // Stores the profile; it becomes current when none is.
    void putProfile(const Profile& profile);
    void reorder(const QList<Profile>& profiles);
    QCoro::Task<void> deleteProfile(qint64 id);
    // One automatic update pass over the profiles whose interval has passed.
    QCoro::Task<void> autoUpdateProfiles();
    QCoro::Task<std::optional<Profile>> findReusableImportedSingleNodeProfile(Json config);
    void toProfiles() { toPage(PageLabel::profiles); }
    void selectProfileAndAutoApply(const Profile& profile);
    // The managed profile of a zone from the bytes the service account downloaded.
    QCoro::Task<Profile>
    importProfileFromSubscriptionBytes(QByteArray bytes, std::optional<QString> disposition, QString label,
                                       QString zone, std::optional<SubscriptionInfo> info, QString url);
    QCoro::Task<Profile> saveManagedPlaceholderProfile(QString label, QString zone,
                                                       std::optional<SubscriptionInfo> info, QString url);
    QCoro::Task<void> purgeManagedProfilesForSite(QString zone);
    // Removes the profile's file and has the core remove its providers' folder.
    QCoro::Task<void> clearEffect(qint64 id);
    QCoro::Task<ProfileSyncResult> updateProfile(Profile profile, bool showLoading = false,
                                                 bool allowManagedAccountRefresh = false);
    // The zone recorded for the profile, else the one its label or URL names; none for none.
    std::optional<QString> managedZoneForProfile(const Profile& profile) const;

    // ---- profiles screen ----
    // The profile becomes the current one; the core follows through the setup state.
    void selectProfile(qint64 id);
    // Updates every profile that has a URL, a few at a time in list order (each with its spinner while
    // it runs); once all have ended, one dialog lists the failures (label and error) in list order, if
    // any. Answers the failures.
    QCoro::Task<QList<UpdatingMessage>> updateProfiles(QList<Profile> profiles);
    // A card's Sync: the update with the page's busy bar and the card's spinner; a failure is shown in
    // a dialog with the diagnostics. True when it succeeded.
    QCoro::Task<bool> syncProfile(qint64 id);
    // The profile file offered to the save dialog under a name every file system takes; true when the
    // user saved it (a failure is a short message).
    QCoro::Task<bool> exportProfile(qint64 id);
    // The subscription URL to the clipboard; false for a profile without one.
    bool copyProfileLink(qint64 id);
    // Asks first; true when the user confirmed and the profile was deleted.
    QCoro::Task<bool> confirmDeleteProfile(qint64 id);
    // The final configuration of the profile as YAML, or the failure's words when it could not be
    // built (also shown as a short message).
    QCoro::Task<Result<QString>> profilePreviewText(qint64 id);
    // The stored text of the profile file; none when it does not exist.
    QCoro::Task<std::optional<QString>> readProfileText(qint64 id);
    // The core's verdict on an edited text: its message (a "not running" message when no core
    // answered), or none when the text is valid or the check itself failed (shown in a dialog).
    QCoro::Task<std::optional<QString>> validateProfileText(QString text);
    // A file for the profile text or the editor; none when cancelled (a failure is a short message).
    QCoro::Task<std::optional<platform::PickedFile>> pickProfileFile();
    // A text downloaded for the editor; none when the download failed (shown as a short message).
    QCoro::Task<std::optional<QString>> downloadEditorText(QString url);
    // The edit sheet's Save. Without new text a changed URL is downloaded shortly after (the sheet
    // closes at once; when the download fails, the other edits are kept under the old URL and a short
    // message says so), else the record is stored. With new text the user may first switch the
    // automatic update off; the text is validated and written, and a failure is shown in a dialog.
    // True when the sheet may close.
    QCoro::Task<bool> saveProfileEdit(Profile original, Profile edited,
                                      std::optional<QByteArray> pendingBytes);

    // ---- overrides screen ----
    // The profile's override type, written even when it is the current one.
    void setOverwriteType(qint64 profileId, OverwriteType type);
    // The profile runs that script; choosing its chosen script again clears the choice.
    void toggleProfileScript(qint64 profileId, qint64 scriptId);
    // One rule list: the global rules (no profile id) or the rules added to one profile. A new rule goes
    // first, an edited one keeps its place. A line whose fields hold a comma or a line break is refused
    // with a short message (false).
    bool putRule(std::optional<qint64> profileId, const Rule& rule);
    // Asks first; true when the rules were deleted.
    QCoro::Task<bool> confirmDeleteRules(std::optional<qint64> profileId, QSet<qint64> ids);
    // A dragged row; false (the list as it was) when no order key fits between its new neighbours.
    bool orderRule(std::optional<qint64> profileId, int oldIndex, int newIndex);
    // A global rule switched off (or on again) for one profile only.
    void setGlobalRuleEnabled(qint64 profileId, qint64 ruleId, bool enabled);
    // The script's text; none when its file is missing or unreadable.
    std::optional<QString> scriptText(qint64 id) const;
    bool scriptLabelExists(const QString& label);
    // Writes the script's text, then stores the record (saved now). A write failure is shown in a
    // dialog and stores nothing; true when stored.
    QCoro::Task<bool> saveScript(Script script, QString text);
    // Asks first; on Confirm the record and then its file go. True when deleted.
    QCoro::Task<bool> confirmDeleteScript(qint64 id);

    // ---- proxies, groups and providers ----
    void updateCurrentSelectedMap(const QString& groupName, const QString& proxyName);
    // Hands the choice to the core after a quiet period; a later call (any group) replaces it.
    void changeProxyDebounce(const QString& groupName, const QString& proxyName);
    QCoro::Task<void> changeProxy(QString groupName, QString proxyName);
    void updateCurrentUnfoldSet(const QSet<QString>& names);
    QList<Group> getCurrentGroups() const;
    // Reads the groups (three attempts while the core reports none); a failure gives an empty list.
    QCoro::Task<void> updateGroups();
    QCoro::Task<void> updateProviders();
    void updateGroupsDebounce();
    void updateCurrentGroupName(const QString& name);
    // Empty on success, else the core's error text.
    QCoro::Task<QString> updateProvider(ExternalProvider provider);
    void setProvider(const std::optional<ExternalProvider>& provider);
    int addSortNum();
    // True when the user saved the log file.
    QCoro::Task<bool> exportLogs();

    // ---- proxies screen ----
    // A press on a member's card. In Selector, URLTest and Fallback groups the choice is remembered in
    // the current profile and handed to the core after the quiet period; pressing the member a
    // URLTest or Fallback group has pinned removes the pin (the core chooses again). Other group
    // types cannot be chosen in: a short message says so.
    void pickProxy(const QString& groupName, GroupType groupType, const QString& proxyName);
    // Tests the proxy that the member really uses: its delay turns 0 (under way) at once, then takes
    // the core's answer; a call that fails stores -1 (timeout) for that proxy.
    QCoro::Task<void> proxyDelayTest(QString proxyName, std::optional<QString> testUrl);
    // Tests every named member (each name once) at the same time and waits for the answers in slices
    // of 100. The sort counter is bumped once at the end, whatever happened to the tests.
    QCoro::Task<void> delayTest(QStringList proxyNames, std::optional<QString> testUrl);
    // Tests the members the proxies page shows of the group (none when it is not shown: only the
    // sort counter moves). The busy flag `isUpdatingProvider(busyKey)` is on meanwhile and cleared
    // in every outcome; a call while it is on does nothing.
    QCoro::Task<void> delayTestShownGroup(QString groupName, QString busyKey);
    // The search text of the proxies page.
    void setProxiesQuery(const QString& text);
    void setProxiesStyle(const ProxiesStyleProps& style);
    // Folds an unfolded group of the list view, unfolds a folded one (kept in the current profile).
    void toggleUnfold(const QString& groupName);
    // Refreshes one provider, its row's busy flag on meanwhile; a refusal is shown in a dialog. The
    // groups are read again afterwards in every case.
    QCoro::Task<void> refreshProvider(QString providerName);
    // Refreshes every provider at once; the refusals are shown together.
    QCoro::Task<void> refreshAllProviders();
    // Replaces a provider's content by a file the user picks: the bytes must be UTF-8 text the core
    // accepts, and they are written only to a file inside the providers folder of the home directory.
    QCoro::Task<void> sideLoadProvider(QString providerName);

    // ---- system and mode ----
    void updateAutoLaunch();
    void updateSystemProxy();
    void updateTun();
    void updateTray();
    QCoro::Task<void> updateVisible();
    void updateViewSize(QSizeF size);
    void changeMode(Mode mode);
    void updateMode();
    void updateStart();
    void backBlock();
    void unBackBlock();

    // ---- backup and restore ----
    // Answers the written archive's path.
    QCoro::Task<QString> backup();
    // Restores "backup.zip" of the home directory; raises on failure. The archive and the unpacked
    // folder are gone afterwards either way.
    QCoro::Task<void> restore(RestoreOption option);
    // The local backup: the archive offered to the save dialog; true when the user saved it.
    QCoro::Task<bool> backupToFile();
    // The archive at path restored (copied to "backup.zip" first).
    QCoro::Task<void> restoreFromFile(QString path, RestoreOption option);
    // The archive uploaded to the WebDAV account of the settings.
    QCoro::Task<bool> backupOnWebDAV();
    QCoro::Task<void> restoreOnWebDAV(RestoreOption option);

    // ---- tools screen ----
    // The application settings' switches by field name (minimizeOnExit, autoLaunch, silentLaunch,
    // autoRun, isAnimateToPage, openLogs, closeConnections, onlyStatisticsProxy, autoCheckUpdate),
    // each written as a copy of the record with only that field changed. False for another name.
    bool setAppSettingSwitch(const QString& field, bool value);
    // The theme settings, one field at a time.
    void setThemeMode(ThemeMode mode);
    // None: the system's colour.
    void setPrimaryColor(std::optional<quint32> color);
    void setSchemeVariant(SchemeVariant variant);
    void setPureBlack(bool on);
    void setTextScaleEnabled(bool on);
    // Held within 0.8 to 1.4, the range the slider offers.
    void setTextScale(double scale);
    // Appends a colour to the user's list; one already there adds nothing and says so in a short
    // message. The selected colour stays as it is.
    void addPrimaryColor(quint32 color);
    // Asks first; on Confirm removes the colour, and when it was the selected one selects the first
    // preset colour if still listed, else the system's colour. True when it was removed.
    QCoro::Task<bool> deletePrimaryColor(quint32 color);
    // Asks first; on Confirm the colours, their selection and the variant are the defaults again.
    QCoro::Task<bool> resetThemeColors();
    enum class HotKeyConfirm { stored, unchanged, incomplete, conflict };
    // Stores a recorded binding in place of its action's (appended when the action has none). A
    // binding without key or modifier, or one another action already uses, is refused with a message;
    // the action's own unchanged binding is left as it is.
    HotKeyConfirm confirmHotKey(const HotKeyAction& binding);
    // The action's binding becomes one without key and modifiers (added when the action had none).
    void removeHotKey(HotAction action);
    // The backup page's actions, each under the page's busy flag, a failure shown in a dialog titled
    // with the action and success in a message. A cancelled choice (save place, file, dialog) ends
    // quietly.
    QCoro::Task<void> runLocalBackup();
    QCoro::Task<void> runWebDavBackup();
    QCoro::Task<void> runLocalRestore(RestoreOption option);
    QCoro::Task<void> runWebDavRestore(RestoreOption option);
    // The WebDAV account from the form; the file name goes back to "backup.zip".
    void saveDavSettings(const QString& uri, const QString& user, const QString& password);
    // Asks first; on Confirm the account is forgotten (password included). True when it was.
    QCoro::Task<bool> deleteDavSettings();
    // The remote file name; an empty one means "backup.zip", one that would leave the backup
    // folder is refused with a message (false).
    bool setDavFileName(const QString& name);
    static QString davFileNameRefusedText();
    void setRestoreStrategy(RestoreStrategy strategy);
    // Starts the loopback exemption tool beside the executable, elevated, where the system has one;
    // nothing is shown either way. True when the system accepted the start.
    bool runLoopbackTool();

    // ---- configuration screens ----
    // The settings records a screen edits, replaced by what fn makes of the current one (nothing when
    // fn gives none). Saving the document and passing the change on to the core follow from the
    // containers.
    void updatePatchConfig(const std::function<std::optional<KestrixConfig>(const KestrixConfig&)>& fn);
    void updateAppSetting(const std::function<std::optional<AppSettingProps>(const AppSettingProps&)>& fn);
    void updateNetworkSetting(const std::function<std::optional<NetworkProps>(const NetworkProps&)>& fn);
    void setOverrideDns(bool value);
    // Asks first; only Confirm puts the DNS section back to its defaults (the override flag stays).
    QCoro::Task<void> resetDns();
    // Has the core update one geo file; raises its refusal, and raises as well when no core answered:
    // a missing answer is no success.
    QCoro::Task<void> updateGeoDataItem(QString label, QString fileName);
    // Every geo file in turn, ending at the first failure (label, ": ", the reason, a blank line and the
    // hint), shown in a dialog that can copy diagnostics. Busy flag config_screens::geoUpdateAllKey();
    // a call while it is on does nothing.
    QCoro::Task<void> updateAllGeoData();
    // One geo file of the resources page (busy flag config_screens::geoFileKey(label)); a failure is
    // shown in a dialog.
    QCoro::Task<void> updateGeoFile(QString label, QString fileName);
    // A new download address for the geo file of `key`: nothing when unchanged, the catalogue's
    // invalidUrl ("Invalid URL") in a dialog titled with the label when it is not a URL.
    QCoro::Task<void> changeGeoUrl(QString label, QString key, QString url);
    // The resources page's core actions (busy flag config_screens::coreRuntimeKey()), each failure in
    // a dialog titled with the action. Installing asks for the executable first.
    QCoro::Task<void> installCoreFromPicker();
    QCoro::Task<void> installCore(QString path);
    QCoro::Task<void> restartCoreFromResources();
    // Asks first: the user's core file is deleted only on Confirm.
    QCoro::Task<void> useBundledCore();

    // ---- runtime values ----
    void updateRunTime();
    QCoro::Task<void> updateTraffic();
    // The local address is none while it is read again, then the preferred interface's ("" for none).
    QCoro::Task<void> updateLocalIp();
    // Reads the desktop's brightness once the next frame has been drawn.
    void updateBrightness();
    void addCheckIp();
    // Asks for an IP lookup unless one is running or its answer is shown.
    void tryCheckIp();
    void savePreferencesDebounce();
    // Writes the settings document: the store takes it at once and writes its file on a worker; the
    // task ends once the file holds it. One that could not be written is told to the user by what they
    // know of it (the mode they chose, else the changed settings), in force for this run but not kept,
    // and why: the next write of the store carries them. The same refusal is told once until a write
    // ends well again. Answers whether it was written.
    QCoro::Task<bool> saveSettings(Config config);
    // Tells the user a notice of the launch or of a layer below (common/user_notices.h) in the
    // interface language: a short message, or a dialog that stays until closed.
    void tellNotice(const UserNotice& notice);
    QList<UpdateTask> updateTasks();

    // ---- connections screen ----
    // The core's live connections in its order; none while no core is connected or when its reply
    // could not be read (the page keeps what it shows then).
    QCoro::Task<std::optional<QList<TrackerInfo>>> getConnections();
    // Ask the core to close one connection or all of them; the reply is not awaited.
    void closeConnection(const QString& id);
    void closeConnections();
    // The logs page's export: the save dialog for every entry of the log list, then "Export Success"
    // when the file was saved; nothing more when the dialog was cancelled; a failure is logged and
    // shown as a short message.
    QCoro::Task<void> handleExportLogs();

    // ---- dashboard screen ----
    // Stores the dashboard's tiles in the given order; tiles this platform does not offer are left out.
    void saveDashboardWidgets(const QList<DashboardWidget>& widgets);
    // The start button's call: starts or stops the proxy (as the first start of the session while
    // start-up has not finished). A failure is shown as a short message, never raised.
    QCoro::Task<void> switchStart(bool start);
    // The title bar's core status control: asks first (a force restart while connected), restarts the
    // core on Confirm; nothing while connecting or on any other answer.
    QCoro::Task<void> handleCoreConnection();
    // The note that the public address comes from outside services (a Confirm button only).
    QCoro::Task<void> showDetectionTip();
    // Each writes one setting in a copy of its section; everything else stays as it was.
    void setTunEnable(bool enable);
    void setTunStack(TunStack stack);
    void setSystemProxy(bool enable);
    void setBypassDomain(const QStringList& patterns);
    // The client's resident memory in bytes plus, while the core is connected, the core's (a failed or
    // empty answer of the core counts as 0).
    QCoro::Task<qint64> memoryInfo();
    // Asks the core to release memory; nothing while it is not connected.
    QCoro::Task<void> requestGc();

    // ---- account screens ---- (app_controller_account_screens.cpp)
    // The account services over this controller's settings store, as authServiceOptions: a request
    // that outlives the controller ends (OwnerGone) at its next look at the store.
    AuthServiceOptions accountScreenServiceOptions() const;
    // The session container read again from the settings store.
    void refreshAccountSession();
    // Signs in to the zone and imports its subscription, then refreshes the session container.
    // Raises the sign-in's failure.
    QCoro::Task<auth::ProfileSyncResult> signInAccount(QString email, QString password, bool remember,
                                                       AuthSite site);
    // No profile current, the account's syncs in flight ended, the session cleared (raises when the
    // store cannot be written); a running proxy is stopped without waiting, its failure only logged.
    void signOutAccount();
    // The account page's sync of the zone's managed profile (with the account refreshed): whether the
    // subscription itself was fetched; none when it failed, shown in the "Update" dialog with its
    // diagnostics. None, with nothing shown, once the account was signed out meanwhile.
    QCoro::Task<std::optional<bool>> syncAccountSubscription(Profile profile);
    // The announcement as plain text; "Open Details" (when it has a web address) opens it after the
    // user's confirmation. Completes when the dialog is closed.
    QCoro::Task<void> showAnnouncementDialog(AuthAnnouncement announcement);
    // Asks, then opens a web page; any other address is refused (logged, nothing opens).
    QCoro::Task<void> openAccountLink(QString url, QString display);

    // ---- getters ----
    CoreStatus coreStatus() const { return m_store.coreStatus(); }
    bool isReady() const { return m_attached && m_store.initialized(); }
    bool isCoreReady() const { return m_attached && m_store.coreStatus() == CoreStatus::connected; }
    bool isStart() const { return m_store.isStart(); }
    Config config() const { return m_store.config(); }
    QString ua() const;
    std::optional<Profile> currentProfile() const { return m_store.currentProfile(); }
    bool isMobile() const;
    QList<Group> groups() const { return m_store.groups(); }
    std::optional<QString> getCurrentGroupName() const;
    std::optional<QString> getSelectedProxyName(const QString& groupName) const;
    int getProxiesColumns() const;
    QString getRealTestUrl(const std::optional<QString>& url) const;

    // ---- service account: browser links, announcements, update check, rule override ----
    // (app_controller_account.cpp)
    // Hands the URL to the system's browser only when it is an http or https address with a host;
    // answers whether it did. Every link of the account opens through here.
    bool openWebUrl(const QString& url);
    // The options of the account services this controller makes (its settings store).
    AuthServiceOptions authServiceOptions() const;
    // The zone's links for the account screens; with withLiveAnnouncement and a signed-in user, the
    // live announcement merged over the zone's. Never fails.
    QCoro::Task<AuthLinks> loadAccountLinks(AuthSite site, bool withLiveAnnouncement = false);
    // A page of the zone's web front end, opened signed in when the panel gives a one-time sign-in
    // link (else as it is). Answers whether a browser was asked to open it.
    QCoro::Task<bool> openQuickAccessLink(QString url);
    // The support page, with the chat opened on arrival.
    QCoro::Task<bool> openSupportPage(QString url);
    // The user's personal invite link, copied to the clipboard (the zone's link when the panel gives
    // none); answers the link copied, "" when there is none.
    QCoro::Task<QString> copyInviteLink(QString inviteUrl);
    bool openAnnouncementDetails(const AuthAnnouncement& announcement);
    // Read marks of the announcement gate: one per zone.
    bool hasReadAnnouncement(AuthSite site, const AuthAnnouncement& announcement);
    void markAnnouncementRead(AuthSite site, const AuthAnnouncement& announcement);

    // The automatic update check, armed once at start-up while automatic checks are on: it runs
    // after a fixed delay, once the controller is attached, for a signed-in user only.
    void scheduleAutoCheckUpdate();
    QCoro::Task<void> autoCheckUpdate();
    // The new version with its notes and the download offer; on an automatic check Cancel turns
    // automatic checks off. Without a manifest, a user's check says the client is up to date.
    QCoro::Task<void> checkUpdateResultHandle(std::optional<AuthUpdateManifest> manifest,
                                              bool isUser = false);
    // The check the user asks for (the panel is asked too).
    QCoro::Task<void> checkUpdate();

    // The managed-rule section: the zone's choice for a managed profile (none when no zone keeps
    // it), and storing a new one after validating it (raises the source's failure text; nothing is
    // stored then). A stored choice takes effect at the profile's next setup, started here when it is
    // the current profile.
    QCoro::Task<std::optional<AuthRuleOverrideSelection>> loadRuleOverrideSelection(qint64 profileId);
    QCoro::Task<void> saveRuleOverrideSelection(qint64 profileId, AuthRuleMode mode, QString customUrl);

    // ---- failure wrappers ----
    template <typename T>
    QCoro::Task<std::optional<T>> safeRun(std::function<QCoro::Task<T>()> action, RunOptions options = {});
    QCoro::Task<bool> safeRunVoid(std::function<QCoro::Task<void>()> action, RunOptions options = {});
    template <typename T>
    QCoro::Task<std::optional<T>> loadingRun(std::function<QCoro::Task<T>()> action,
                                             std::optional<LoadingTag> tag, RunOptions options = {});
    QCoro::Task<bool> loadingRunVoid(std::function<QCoro::Task<void>()> action, std::optional<LoadingTag> tag,
                                     RunOptions options = {});
    void toPage(PageLabel label) { m_store.setCurrentPageLabel(label); }
    Loading& loading(LoadingTag tag) { return m_loading[tag]; }

    AppStore& store() { return m_store; }
    GlobalState& globalState() { return m_gs; }
    CoreController& core() { return m_core; }

private:
    // Logs a failure (error, as raised) and shows it (shown: in the interface language, failureText);
    // rethrows when logging or the hand-over itself fails.
    void reportFailure(const QString& error, const QString& shown, const RunOptions& options);
    QCoro::Task<void> connectCoreLocked();
    // The core could not open its listeners: stopped as a stop would, and one lasting dialog says so.
    QCoro::Task<void> stopAfterListenerFailure();
    // The core refused a configuration (a setup or a live update): a running proxy whose listeners
    // it could not open is stopped as above; any other refusal is raised, the core's words after a
    // sentence of ours.
    QCoro::Task<void> handleCoreRefusal(QString answer);
    QCoro::Task<void> initCoreLocked();
    QCoro::Task<Profile> importProfileText(QString text);
    // Asks about the waiting install links one after the other.
    QCoro::Task<void> askInstallLinks();
    // disposition: none for a placeholder (its label never comes from a header).
    QCoro::Task<Profile> storeManagedProfile(QByteArray bytes, QString label, QString zone,
                                             std::optional<SubscriptionInfo> info, QString url,
                                             std::optional<std::optional<QString>> disposition);
    // The restore itself; the caller holds the backup lock. fetch, when given, first puts the archive
    // in place as "backup.zip" (a copy of the chosen file, a download). keepArchive: "backup.zip" is
    // the user's own file and stays. Whatever ends the restore (success, failure, the controller
    // going), the unpacked folder and the archive's copy are removed on a worker before it returns.
    QCoro::Task<void> restoreLocked(RestoreOption option, bool keepArchive = false,
                                    std::function<QCoro::Task<void>()> fetch = {});
    // Once the settings are written after a restore whose own write of them failed: its journal, kept
    // to save them at the next launch, goes (it would put back settings changed since). restoresBegun:
    // m_restoresBegun when the settings written were taken; a restore begun since keeps its journal.
    QCoro::Task<void> dropRestoredSettingsJournal(quint64 restoresBegun);
    // Removes a profile from the list and the database, its files and its zone record.
    QCoro::Task<void> removeProfileAndEffects(qint64 id);
    // After the current profile was removed: the first remaining one becomes current (applied at once
    // with applyNow once start-up has finished), else none and the proxy stops.
    void afterCurrentRemoved(bool applyNow);
    KeyValueStore* preferencesStore() const;
    // saveSettings of the settings now, nobody awaiting it (its failure is told).
    void saveSettingsDetached();
    // The notice of settings not kept, unless this refusal was told since the last write that ended
    // well (a resize on a full disk saves the window's size, and told the same refusal each time).
    void tellSettingsNotSaved(const QString& text);
    // The database behind the containers of the store's root.
    Database& stateDatabase() const;

    // The tray menu's actions.
    class TrayActionsAdapter : public platform::TrayActions {
    public:
        explicit TrayActionsAdapter(AppController& c) : m_c(c) {}
        void show() override;
        void updateStart() override { m_c.updateStart(); }
        void changeMode(Mode mode) override { m_c.changeMode(mode); }
        void updateTun() override { m_c.updateTun(); }
        void updateSystemProxy() override { m_c.updateSystemProxy(); }
        void updateAutoLaunch() override { m_c.updateAutoLaunch(); }
        void handleExit() override;

    private:
        AppController& m_c;
    };

    CoreController& m_core;
    GlobalState& m_gs;
    AppStore& m_store;
    DesktopPort& m_desktop;
    SetupHooks m_hooks;
    QString m_configFilePath;
    QString m_profilesPath;
    QString m_scriptsPath;
    Preferences* m_preferences;
    StartupErrorReporter* m_startupErrors;
    std::unique_ptr<StartupErrorReporter> m_ownStartupErrors;
    AccountHooks m_account;
    TrayActionsAdapter m_trayActions{*this};
    LoadingFlags m_loading;
    AsyncMutex m_lifecycle;
    AsyncMutex m_configSend;
    // Restores one at a time: they share "backup.zip" and the restore folder of the home directory.
    AsyncMutex m_backupLock;
    // A script's save (its file written on a worker, then its record) and its deletion, one at a time:
    // a deletion never falls between the two.
    AsyncMutex m_scriptFiles;
    // The last restore's settings could not be written: its journal keeps them for the next launch.
    bool m_restoredSettingsUnsaved = false;
    // The settings as the store's file holds them: as read at the start, then as last written. A
    // refused write is told by what differs from them.
    Config m_settingsOnDisk;
    // The refusals of the settings told since the last write that ended well.
    QStringList m_settingsRefusalsTold;
    quint64 m_restoresBegun = 0;
    bool m_attached = false;
    // The listener-failure dialog is open: a second failure meanwhile adds no second one.
    bool m_listenerFailureShown = false;
    // Counts sign-outs: an account operation that began before one shows nothing of its outcome.
    quint64 m_accountSignOuts = 0;
    // Install links handed over while a dialog is open, the one on screen, and whether they are asked.
    std::deque<QString> m_waitingInstallLinks;
    QString m_shownInstallLink;
    bool m_askingInstallLinks = false;
    // The busy keys of the proxies page's group delay tests now running.
    QSet<QString> m_delayTestsRunning;
    // Operations still waiting on the core when the controller goes away must not touch it afterwards.
    std::vector<state::Subscription> m_subscriptions;
    // The exit's watchdog: the process's own where the desktop keeps it, else m_exitWatchdog.
    ExitWatchdog& exitWatchdog();
    // Ends the process at the exit's limit if the exit has not by then (a desktop without one of the
    // process's own).
    ExitWatchdog m_exitWatchdog;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// ---- templates ----

template <typename T>
QCoro::Task<std::optional<T>> AppController::safeRun(std::function<QCoro::Task<T>()> action,
                                                     RunOptions options) {
    if (options.onStart) {
        options.onStart();
    }
    auto alive = m_alive;
    QString error;
    QString shown;
    try {
        T result = co_await action();
        if (!*alive) {
            co_return std::nullopt;
        }
        if (options.onEnd) {
            options.onEnd();
        }
        co_return std::optional<T>(std::move(result));
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
        shown = failureText(e);
    } catch (...) {
        error = QStringLiteral("unknown error");
        shown = failureText(QString());
    }
    // Nothing of a controller that went away meanwhile may be touched.
    if (!*alive) {
        co_return std::nullopt;
    }
    try {
        reportFailure(error, shown, options);
    } catch (...) {
        if (options.onEnd) {
            options.onEnd();
        }
        throw;
    }
    if (options.onEnd) {
        options.onEnd();
    }
    co_return std::nullopt;
}

template <typename T>
QCoro::Task<std::optional<T>> AppController::loadingRun(std::function<QCoro::Task<T>()> action,
                                                        std::optional<LoadingTag> tag, RunOptions options) {
    if (tag) {
        // The controller's own flag and the container screens bind to.
        Loading* flag = &m_loading[*tag];
        state::Root* root = &m_store.root();
        const LoadingTag key = *tag;
        options.onStart = [flag, root, key] {
            flag->start();
            state::Loading{*root, key}.start();
        };
        options.onEnd = [flag, root, key] {
            flag->stop();
            state::Loading{*root, key}.stop();
        };
    } else {
        options.onStart = nullptr;
        options.onEnd = nullptr;
    }
    co_return co_await safeRun<T>(std::move(action), std::move(options));
}

} // namespace varnel
