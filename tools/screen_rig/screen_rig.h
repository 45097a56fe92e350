#pragma once
// The screen rig: the real controller layer and shell in a temporary home of their own (settings
// store, database, profile files) against the stand-in core, with the desktop replaced by recording
// fakes (window service, system-wide hotkeys, the system proxy's channel, tray, autostart), so that a
// test or a screenshot never touches the machine's settings. QML reaches it as the singleton
// `ScreenRig` (import Varnel.ScreenTest); the screen tests (tests/screens) and the screenshot tool
// (tools/screen_shots) both use it.
//
// Seeds (start({seeds: [...]})) prepare the home before the start-up reads it:
//   "profiles"  two profiles with files, the first current (proxies and profile screens have data)
//   "running"   the proxy is started once the start-up has finished (the dashboard shows traffic)
//   "systemProxy" the system-proxy setting on
//   "systemProxyRecordNoRoom" a start of the system proxy is answered as on a full disk: the record of
//               the desktop's setting could not be written, no room (the desktop is left as it is)
//   "light" / "dark" the theme mode; "zh_CN", "ja", "ru", "en" the language setting
//   "proxyGroups" with "profiles": the current profile holds a selector, a URLTest, a Fallback and a
//               load-balance group over loopback upstreams the rig runs (one quick, one answering after
//               650 ms, one whose port is closed), a proxy and a rule provider, and the delay-test URL
//               points at the quick upstream, so delay tests measure real delays
//   "emojiNames" with "profiles": the current profile's groups and proxies are named with a keycap, a
//               flag and a family joined by zero-width joiners (one name long enough to be cut)
//   "subscriptions" four profiles: three subscriptions with usage (one of them managed by zone 1) and
//               a file profile, the first current
//   "secretKeyEmpty" the key of the secrets is an empty file (kept aside and replaced at the start)
//   "secretKeyUnobtainable" no key of the secrets can be had (a link at its path that cannot be kept
//               aside)
//   "sessionTokenDamaged" the signed-in home's stored session token cannot be decrypted (one bit of it
//               flipped)
// Unless the seeds hold "signedOut", the home is signed in to zone 1 as the demo account, as a sign-in
// leaves it: the draft, the flag and the panel's session token protected with the home's key.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QSize>
#include <QStringList>
#include <QTemporaryDir>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

#include "auth/builtin_values.h"
#include "common/app_path.h"
#include "common/timings.h"

#include <QJSEngine>
#include <QQmlEngine>

class QQuickItem;
class QQuickWindow;
class QTcpServer;
class QTcpSocket;

namespace varnel {
class CompositionRoot;
class CoreController;
class CoreEventManager;
class CoreService;
class Database;
class Preferences;
namespace ui {
class ShellHost;
}
} // namespace varnel

namespace varnel::screens {

class RigDesktop;
class RigSubscriptions;
class RecordingWindowService;
class RecordingHotKeys;
class FakeSystemProxy;
class NoHelperService;

class ScreenRig : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool started READ started NOTIFY startedChanged)
    Q_PROPERTY(QString home READ home NOTIFY startedChanged)
public:
    static ScreenRig& instance();
    ~ScreenRig() override;

    bool started() const { return m_root != nullptr; }
    QString home() const;

    // Builds everything in a new temporary home. options: seeds (list), timeScale (number, all
    // durations multiplied by it; default 1), windowSize ({width, height}) is the tools' business;
    // reuseHome (bool): start again in the home the last stop(true) kept, as it was left (no seeds);
    // environment ({NAME: value}, "{home}" in a value standing for the home) set before the core
    // starts and restored by stop().
    Q_INVOKABLE bool start(const QVariantMap& options = {});
    // The start-up steps the root view runs after its first frame (attach, core connection, setup);
    // waits until they have finished (false after timeoutMs).
    Q_INVOKABLE bool attach(int timeoutMs = 30000);
    // keepHome: the home stays for a start with reuseHome (a restart of the client).
    Q_INVOKABLE void stop(bool keepHome = false);

    // ---- what the fakes saw ----
    Q_INVOKABLE QStringList windowCalls() const;
    Q_INVOKABLE bool windowMaximized() const;
    Q_INVOKABLE QStringList hotKeyCalls() const;
    // Presses the registered hotkey at that position of the last registration.
    Q_INVOKABLE bool pressHotKey(int index);
    Q_INVOKABLE QStringList proxyCalls() const;
    // The system proxy as the fake desktop holds it: {enabled, host, port}.
    Q_INVOKABLE QVariantMap systemProxy() const;
    Q_INVOKABLE void setSystemProxy(bool enabled, const QString& host, int port);
    Q_INVOKABLE int hides() const;
    Q_INVOKABLE int exits() const;
    Q_INVOKABLE void clearCalls();

    // ---- acting as the controller's callers would ----
    Q_INVOKABLE int mixedPort() const;
    Q_INVOKABLE bool isStart() const;
    // Starts or stops the proxy and waits for the run-time to follow (false on time-out).
    Q_INVOKABLE bool setRunning(bool running, int timeoutMs = 20000);
    // Ends the stand-in core with SIGKILL, as a crash would; answers how many such processes it hit.
    Q_INVOKABLE int killCore();
    // Fetches a body of that many bytes from a loopback server through the mixed port (the running
    // proxy counts it as traffic); false when it did not arrive whole within the time.
    Q_INVOKABLE bool sendThroughProxy(int bytes, int timeoutMs = 10000);
    Q_INVOKABLE void setSystemProxySetting(bool on);
    Q_INVOKABLE void setMinimizeOnExit(bool on);
    // The setting that streams the core's log lines into the log list.
    Q_INVOKABLE void setOpenLogs(bool on);
    // bindings: [{action: "start", key: 0x00070004, modifiers: ["control", "alt"]}, ...]
    Q_INVOKABLE void setHotKeys(const QVariantList& bindings);
    Q_INVOKABLE void setThemeMode(const QString& mode);
    // "" follows the system.
    Q_INVOKABLE void setLanguage(const QString& language);
    Q_INVOKABLE void toPage(const QString& label);
    Q_INVOKABLE void showMessage(const QString& text);
    // Tells the notice of that catalogue key (and label) as a layer below notes one of something of
    // the user's lost or not kept: composed and shown by the controller, as at the launch, but every
    // time (the launch tells each notice once a process).
    Q_INVOKABLE void tellLastingNotice(const QString& key, const QString& label = QString());
    // How long a short message stays, until stop() (the frame's time scale makes it brief: a case that
    // looks for a message on screen keeps it long enough to be seen on a busy machine).
    Q_INVOKABLE void setMessageTime(int ms);
    // Opens the controller's message dialog; its answer lands in lastDialogAnswer() ("true",
    // "false", "none", "" while open).
    Q_INVOKABLE void showDialog(const QString& title, const QString& text,
                                const QStringList& extraActions = {});
    Q_INVOKABLE QString lastDialogAnswer() const { return m_lastAnswer; }
    Q_INVOKABLE QStringList extraActionsPressed() const { return m_extraPressed; }
    Q_INVOKABLE QString pageUrl(const QString& label) const;
    // What the file dialogs answer: the save dialog the place to copy the offered file to, the open
    // dialog the file chosen; an empty text cancels that dialog (the default).
    Q_INVOKABLE void setFileDialogs(const QString& saveTarget, const QString& pickedFile);

    // ---- the service account ----
    // The home starts signed in to zone 1 as the demo account unless the seeds hold "signedOut".
    // startPanel (after start) runs the stand-in panel (with its demo account, knowing the seeded
    // session's token) and points the built-in zones at it until stop(); false when it did not come up.
    Q_INVOKABLE bool startPanel();
    Q_INVOKABLE QString panelUrl() const;
    // Every text the client put on the clipboard, oldest first.
    Q_INVOKABLE QStringList copiedTexts() const { return m_copied; }
    // The requests of one method the stand-in core received, in order, each the JSON data it carried.
    Q_INVOKABLE QVariantList coreRequests(const QString& method) const;
    // The file the next open dialog answers, written into the home as picked/<name> with this content
    // (UTF-8); an empty name cancels.
    Q_INVOKABLE void setPickedFile(const QString& name, const QString& text);

    // ---- files, dialogs and subscriptions (profile screens) ----
    // The next file dialog of a kind ("open", "image", "save") answers this path ("" cancels it).
    Q_INVOKABLE void queueFileChoice(const QString& kind, const QString& path);
    // The file name the last save dialog proposed.
    Q_INVOKABLE QString lastSuggestedName() const;
    // A subscription on loopback: the URL that answers the body with the headers (name -> value) and
    // the status (a server's failure with its error page, say); stopServing makes it answer 404.
    Q_INVOKABLE QString serveSubscription(const QString& name, const QString& body,
                                          const QVariantMap& headers, int status = 200);
    Q_INVOKABLE void stopServing(const QString& name);
    // Files in the temporary home (their absolute paths); a binary file takes one byte per character.
    Q_INVOKABLE QString homeFile(const QString& name) const;
    Q_INVOKABLE QString writeBinaryFile(const QString& name, const QString& latin1);
    // A PNG of a QR code of the text.
    Q_INVOKABLE QString writeQrImage(const QString& name, const QString& text);
    // A stored profile: {label, url, text, upload, download, total, expire (Unix seconds), zone (its
    // managed record, as the account's sync leaves it)}; answers its id as text.
    Q_INVOKABLE QString addProfile(const QVariantMap& profile);
    // A folder of the home (say "profiles") on a file system of its own with no room left, until the
    // rig stops: what was in it is hidden meanwhile, and any write there finds a full disk. False where
    // this process may not mount one (not root); nothing changes then.
    Q_INVOKABLE bool fillFolder(const QString& path);
    // The last shown item of that objectName in the attached window, found in C++ (walking a large
    // item tree from JavaScript churns the engine's heap).
    Q_INVOKABLE QQuickItem* findShown(const QString& name) const;
    // How many shown items of that objectName the attached window holds.
    Q_INVOKABLE int countShown(const QString& name) const;
    // Hands the profile URLs over as install links, each as a later instance started by the desktop
    // would: through this home's link socket, one hand-over after another (each acknowledged before
    // the next). False while the controller does not listen or a hand-over was not acknowledged.
    Q_INVOKABLE bool handOverLinks(const QStringList& links);
    // Every text the attached window shows now: texts, text edits and fields that are visible, not
    // transparent and inside the window (icon glyph names left out), in item order; with an item, only
    // those of that item and the items below it.
    Q_INVOKABLE QStringList shownTexts(QQuickItem* under = nullptr) const;
    // The shown texts that belong to another language than the interface's: in Chinese, a text that
    // is an English catalogue message (whose Chinese differs) or holds an English word of status and
    // error texts ("timeout", "failed", ...); in any other language, a text with Chinese or Japanese
    // characters. Texts in `allowed` (names and data of the test's own) are left out.
    Q_INVOKABLE QStringList foreignTexts(const QStringList& allowed = {}) const;

    // ---- files of the temporary home (paths relative to it; folders made as needed) ----
    // writeFile answers the file's absolute path, "" when it could not be written; readFile also
    // takes an absolute path (as homeFile gives it).
    Q_INVOKABLE QString writeFile(const QString& path, const QString& text);
    Q_INVOKABLE QString readFile(const QString& path) const;
    Q_INVOKABLE bool fileExists(const QString& path) const;
    Q_INVOKABLE bool removeFile(const QString& path);
    // Pushes the page of that QML file (a module's page that is no destination, e.g.
    // "qrc:/qt/qml/Varnel/Config/DnsView.qml") onto the navigator, made by the navigator's own engine
    // (screenshot cases live in an engine of their own). False when the file does not load.
    Q_INVOKABLE bool pushPage(QQuickItem* navigator, const QString& url, const QVariantMap& properties = {});

    // ---- outside names (a hostile profile, proxy or panel) ----
    // A loopback HTTP server that answers every request with 404 and counts the requests by path;
    // answers its port. Started once per run; stop() ends it.
    Q_INVOKABLE int startCountingServer();
    // How many requests for that path (e.g. "/x") the counting server has received.
    Q_INVOKABLE int countedRequests(const QString& path) const;
    // A loopback HTTP proxy that grants CONNECT and answers other requests itself; answers its port
    // (for a profile's proxy of type http).
    Q_INVOKABLE int startUpstream();
    // Opens a connection through the mixed port (HTTP CONNECT to 127.0.0.1:9) and keeps it open, so
    // that the core lists it as live; false when the tunnel was not granted within the time.
    Q_INVOKABLE bool holdConnection(int timeoutMs = 10000);
    // Closes the connections holdConnection opened (the core then reports them as requests).
    Q_INVOKABLE void releaseConnections();

    // The shell's view of the window, for "after the next frame" and dialogs.
    Q_INVOKABLE void attachWindow(QQuickWindow* window);
    CompositionRoot* root() const { return m_root.get(); }
    ui::ShellHost* shell() const { return m_shell.get(); }

signals:
    void startedChanged();

private:
    // Every shown item of that objectName in the attached window, in tree order.
    QList<QQuickItem*> shownItems(const QString& name) const;
    explicit ScreenRig(QObject* parent = nullptr);
    void seedHome(const QStringList& seeds);

    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QTemporaryDir> m_keptHome;
    std::optional<AppPath> m_savedPath;
    std::optional<Timings> m_savedTimings;
    std::unique_ptr<NoHelperService> m_helper;
    std::unique_ptr<CoreEventManager> m_events;
    std::unique_ptr<CoreService> m_service;
    std::unique_ptr<CoreController> m_core;
    std::unique_ptr<RigDesktop> m_desktop;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<Database> m_database;
    std::unique_ptr<RecordingWindowService> m_window;
    std::shared_ptr<RecordingHotKeys> m_hotKeys;
    std::unique_ptr<FakeSystemProxy> m_proxy;
    std::unique_ptr<CompositionRoot> m_root;
    std::unique_ptr<ui::ShellHost> m_shell;
    QStringList m_seeds;
    int m_mixedPort = 0;
    std::vector<std::unique_ptr<QTcpServer>> m_upstreams;
    QString m_requestLog;
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> m_savedEnvironment;
    QString m_lastAnswer;
    QStringList m_extraPressed;
    std::unique_ptr<QProcess> m_panel;
    QString m_panelUrl;
    std::optional<AuthBuiltinValues> m_savedBuiltins;
    std::unique_ptr<RigSubscriptions> m_subscriptions;
    QPointer<QQuickWindow> m_attachedWindow;
    QStringList m_copied;
    std::unique_ptr<QTcpServer> m_counter;
    QHash<QString, int> m_counted;
    QStringList m_fullFolders; // mounted by fillFolder, unmounted by stop()
    std::vector<std::unique_ptr<QTcpSocket>> m_held;
};

// `ScreenRig` in QML: the one rig of the process.
struct ScreenRigForeign {
    Q_GADGET
    QML_FOREIGN(varnel::screens::ScreenRig)
    QML_NAMED_ELEMENT(ScreenRig)
    QML_SINGLETON
public:
    static ScreenRig* create(QQmlEngine*, QJSEngine*);
};

} // namespace varnel::screens
