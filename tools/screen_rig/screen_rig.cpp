#include "screen_rig.h"

#include "free_port.h"
#include "taken_names.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QImage>
#include <QJSEngine>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <deque>
#include <exception>
#include <map>

#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include "app/composition_root.h"
#include "app/detached.h"
#include "auth/auth_storage.h"
#include "auth/http_client.h"
#include "auth/session_state.h"
#include "bridge/core_controller.h"
#include "bridge/core_event_manager.h"
#include "bridge/core_service.h"
#include "bridge/profile/profile_files.h"
#include "common/ordered_file_writer.h"
#include "l10n/app_localizations.h"
#include "l10n/message_table.h"
#include "platform/connectivity.h"
#include "platform/hotkeys.h"
#include "platform/incoming_links.h"
#include "platform/link_manager.h"
#include "platform/method_channel.h"
#include "platform/picker.h"
#include "platform/secret/data_protection.h"
#include "platform/service/helper_service.h"
#include "platform/system_proxy.h"
#include "platform/window.h"
#include "state/containers/derived.h"
#include "state/containers/network_detection.h"
#include "state/containers/runtime.h"
#include "state/containers/settings.h"
#include "storage/database/database.h"
#include "storage/managed/managed_profiles.h"
#include "storage/migration/migration.h"
#include "storage/prefs/preferences.h"
#include "storage/prefs/protected_secret_store.h"
#include "theme/theme.h"
#include "ui/shell/screen_pages.h"
#include "ui/shell/shell_host.h"
#include "varnel_wait_scale.h"

namespace varnel::screens {

namespace {

// The panel session of the demo account a signed-in home holds (the rig's stand-in panel is told it).
const QString kSeededSessionToken = QStringLiteral("rig-session-of-the-demo-account");

// The rig's limits are the everyday build's; a slower build (the sanitizer build) stretches them by
// the factor its CTest limits have.
int scaledMs(int timeoutMs) {
    // With a scale of 3 a limit of 10000 ms becomes 30000 ms. The product is an int, so the limits
    // given here have to stay well below the point where it would overflow.
    return timeoutMs * VARNEL_WAIT_SCALE;
}

// Runs the event loop until the task is done or the time is up; false on time-out or failure.
bool runSync(QCoro::Task<void> task, int timeoutMs) {
    // The flags are shared with the coroutine because a time-out does not cancel it: it may finish
    // long after this function has returned, and must still have somewhere to write.
    auto done = std::make_shared<bool>(false);
    auto ok = std::make_shared<bool>(false);
    // The lambda has no captures, and what it needs comes in as parameters. A coroutine copies its
    // parameters into its frame, while captures would live in the closure, a temporary that is
    // gone once this statement ends.
    runDetached(
        [](QCoro::Task<void> t, std::shared_ptr<bool> d, std::shared_ptr<bool> k) -> QCoro::Task<void> {
            try {
                co_await std::move(t);
                *k = true;
            } catch (const std::exception& e) {
                // A thrown exception is logged and ends here. `done` is still set below while `ok`
                // stays false, so the wait stops at once with a failure and does not run to its
                // limit.
                qWarning("screen rig: %s", e.what());
            }
            *d = true;
        }(std::move(task), done, ok),
        QStringLiteral("screen rig"));
    QElapsedTimer timer;
    timer.start();
    // This is a nested event loop: timers, sockets and other coroutines of the client run while it
    // spins. A caller must expect that the rig's state has changed by the time the call returns.
    while (!*done && timer.elapsed() < scaledMs(timeoutMs)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return *done && *ok;
}

// Variant for a task with a result: it wraps the task in one that stores the value, then uses the
// plain runSync. After a failure or time-out `out` is set to an empty optional, so a caller never
// reads a value left from before.
template <typename T> bool runSync(QCoro::Task<T> task, int timeoutMs, std::optional<T>* out) {
    auto value = std::make_shared<std::optional<T>>();
    auto wrapped = [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> v) -> QCoro::Task<void> {
        *v = co_await std::move(t);
    };
    const bool ok = runSync(wrapped(std::move(task), value), timeoutMs);
    // A null `out` means that the caller wants the wait but not the result, as in stop() for the
    // account's requests.
    if (out) {
        *out = std::move(*value);
    }
    return ok;
}

// The condition is tested before any event runs, so one that already holds returns at once. It is
// asked again after the loop, so one that came true in the last slice still counts as met. The
// predicate therefore runs once more after it first succeeds and has to bear that, as the one in
// holdConnection() that appends to a buffer does.
bool spinUntil(const std::function<bool()>& pred, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!pred() && timer.elapsed() < scaledMs(timeoutMs)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return pred();
}

// The smallest useful plan: two nodes, a select and a url-test group, and one rule that sends
// everything to the select group. Seeded profiles get it unless another seed asks for a special
// plan, and addProfile() falls back to it when it is given no text.
const QByteArray kPlan = "proxies:\n"
                         "  - {name: Tokyo 01, type: http, server: 127.0.0.1, port: 1}\n"
                         "  - {name: Singapore 02, type: http, server: 127.0.0.1, port: 2}\n"
                         "proxy-groups:\n"
                         "  - name: Proxy\n    type: select\n    proxies: [Tokyo 01, Singapore 02, DIRECT]\n"
                         "  - name: Auto\n    type: url-test\n    proxies: [Tokyo 01, Singapore 02]\n"
                         "rules:\n  - MATCH,Proxy\n";

// The current profile of the "proxyGroups" seed (%1 quick upstream, %2 slow one, %3 closed port).
const char* const kGroupsPlan =
    "proxies:\n"
    "  - {name: \"\U0001F1EF\U0001F1F5 Tokyo 01\", type: http, server: 127.0.0.1, port: %1}\n"
    "  - {name: \"\U0001F1F8\U0001F1EC Singapore 02\", type: http, server: 127.0.0.1, port: %2}\n"
    "  - {name: \"\U0001F1FA\U0001F1F8 Los Angeles 03\", type: http, server: 127.0.0.1, port: %3}\n"
    "  - {name: \"\U0001F1ED\U0001F1F0 Hong Kong 04\", type: http, server: 127.0.0.1, port: %1}\n"
    "  - {name: \"\U0001F1E9\U0001F1EA Frankfurt 05\", type: socks5, server: 127.0.0.1, port: %3}\n"
    "  - {name: Seoul 06 with a rather long name for one card, type: http, server: 127.0.0.1, port: %1}\n"
    "proxy-groups:\n"
    "  - name: Proxy\n    type: select\n"
    "    proxies: [Auto, Backup, \"\U0001F1EF\U0001F1F5 Tokyo 01\", \"\U0001F1F8\U0001F1EC Singapore 02\","
    " \"\U0001F1FA\U0001F1F8 Los Angeles 03\", \"\U0001F1ED\U0001F1F0 Hong Kong 04\", DIRECT]\n"
    "  - name: Auto\n    type: url-test\n    url: http://127.0.0.1:%1/auto_204\n    interval: 300\n"
    "    proxies: [\"\U0001F1EF\U0001F1F5 Tokyo 01\", \"\U0001F1F8\U0001F1EC Singapore 02\","
    " \"\U0001F1ED\U0001F1F0 Hong Kong 04\", Seoul 06 with a rather long name for one card]\n"
    "  - name: Backup\n    type: fallback\n"
    "    proxies: [\"\U0001F1FA\U0001F1F8 Los Angeles 03\", \"\U0001F1E9\U0001F1EA Frankfurt 05\","
    " \"\U0001F1EF\U0001F1F5 Tokyo 01\"]\n"
    "  - name: Balance\n    type: load-balance\n"
    "    proxies: [\"\U0001F1EF\U0001F1F5 Tokyo 01\", \"\U0001F1ED\U0001F1F0 Hong Kong 04\"]\n"
    "proxy-providers:\n"
    "  remote: {type: http, url: 'http://127.0.0.1:%1/nodes', interval: 3600}\n"
    "rule-providers:\n"
    "  rules: {type: file, behavior: domain, path: ./profiles/providers/manual/rules.yaml}\n"
    "rules:\n  - MATCH,Proxy\n";

// The current profile of the "emojiNames" seed: the first group chooses the second, whose current
// member is the flag node. Nothing listens on the ports: no delay test is run on it.
QByteArray emojiPlan() {
    // Three code points held together by U+200D are drawn as one glyph. Code that cuts or measures
    // names by code point would split it, which makes it a useful part of a name.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    const QString flagNode = QStringLiteral("\U0001F1ED\U0001F1F0 Hong Kong 01");
    const QString keycapNode = QStringLiteral("1\uFE0F\u20E3 keycap node");
    const QString familyNode = family + QStringLiteral(" family");
    // This name ends in a flag, which is itself two code points, so where the text is shortened
    // matters as much as that it is.
    const QString longNode =
        QStringLiteral("\U0001F1EF\U0001F1F5 Tokyo 02 ") + family +
        QStringLiteral(" with a name too long for two lines of one card \U0001F1F8\U0001F1EC");
    const QString outer = QStringLiteral("\U0001F680 Select 1\uFE0F\u20E3");
    const QString inner = family + QStringLiteral(" Family \U0001F1ED\U0001F1F0");
    QString plan = QStringLiteral("proxies:\n");
    for (const QString& name : {flagNode, keycapNode, familyNode, longNode}) {
        plan += QStringLiteral("  - {name: \"%1\", type: http, server: 127.0.0.1, port: 1}\n").arg(name);
    }
    // All six names go into one arg() call, which fills the markers in a single pass, so nothing
    // inside a name is taken for a marker. %2 appears twice on purpose: as the first member of the
    // outer group and as the name of the inner one, which is what nests them.
    plan += QStringLiteral("proxy-groups:\n"
                           "  - {name: \"%1\", type: select, proxies: [\"%2\", \"%3\"]}\n"
                           "  - {name: \"%2\", type: select, proxies: [\"%4\", \"%3\", \"%5\", \"%6\"]}\n"
                           "rules:\n  - \"MATCH,%1\"\n")
                .arg(outer, inner, keycapNode, flagNode, familyNode, longNode);
    return plan.toUtf8();
}

// An HTTP proxy on loopback that answers every request itself: CONNECT is granted, and any request
// gets "204 No Content" after `delayMs`.
std::unique_ptr<QTcpServer> makeUpstream(int delayMs) {
    auto server = std::make_unique<QTcpServer>();
    server->listen(QHostAddress::LocalHost, 0);
    QTcpServer* raw = server.get();
    QObject::connect(raw, &QTcpServer::newConnection, raw, [raw, delayMs] {
        while (QTcpSocket* socket = raw->nextPendingConnection()) {
            // One buffer for each connection, owned by the closure below, because a request head
            // may arrive in several pieces.
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, buffer, delayMs] {
                *buffer += socket->readAll();
                // Several heads can arrive in one read, so the loop takes them one at a time and
                // leaves an incomplete tail for the next read. The end is the blank line only: a
                // request body is not skipped, so this suits requests without one.
                while (buffer->contains("\r\n\r\n")) {
                    const qsizetype end = buffer->indexOf("\r\n\r\n") + 4;
                    const bool connectRequest = buffer->startsWith("CONNECT ");
                    buffer->remove(0, end);
                    // After the grant the same socket carries the tunnelled request, and the loop
                    // answers that too. A delay test through CONNECT thus gets its 204 from here
                    // and no target host is ever contacted.
                    if (connectRequest) {
                        socket->write("HTTP/1.1 200 Connection established\r\n\r\n");
                        continue;
                    }
                    // The socket is the timer's context, so an answer that is still waiting is
                    // dropped when the peer has gone and the socket was deleted. With a delay of
                    // 650 the reply comes 650 ms after the head was complete.
                    QTimer::singleShot(delayMs, socket, [socket] {
                        socket->write("HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n");
                    });
                }
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    return server;
}

} // namespace

// ---- fakes ----------------------------------------------------------------------------------------

class NoHelperService : public HelperService {
public:
    // Reports that no helper service is there and refuses to register or run one, so the client
    // has to start the core by itself.
    QCoro::Task<WindowsHelperServiceStatus> checkService() override {
        co_return WindowsHelperServiceStatus::none;
    }
    QCoro::Task<bool> registerService() override { co_return false; }
    bool runas(const QString&, const QString&) override { return false; }
};

// A window that exists only as a few fields. Calls that change what a user would see are noted in
// `calls` in the order they came and take effect at once, so the client reads back the state it
// asked for. Calls such as setSize, center or setPreventClose leave no entry; a case that needs
// them must add one.
class RecordingWindowService : public platform::WindowService {
public:
    QStringList calls;
    bool maximized = false, minimized = false, visible = true;
    QSize windowSize{1000, 700};

    void ensureInitialized() override {}
    void setTitleBarHidden(bool) override {}
    void setMaximizable(bool) override {}
    void center(QSize) override {}
    void setPosition(QPoint) override {}
    QCoro::Task<void> waitUntilReadyToShow(QSize, QSize) override { co_return; }
    bool isFullScreen() override { return false; }
    void setFullScreen(bool) override {}
    bool isMaximized() override { return maximized; }
    void unmaximize() override {
        calls << QStringLiteral("unmaximize");
        maximized = false;
    }
    bool isMinimized() override { return minimized; }
    void restore() override {
        calls << QStringLiteral("restore");
        minimized = false;
    }
    void setSize(QSize s) override { windowSize = s; }
    void setMinimumSize(QSize) override {}
    void setPreventClose(bool) override {}
    void show() override {
        calls << QStringLiteral("show");
        visible = true;
    }
    void hide() override {
        calls << QStringLiteral("hide");
        visible = false;
    }
    void focus() override { calls << QStringLiteral("focus"); }
    // The flag is formatted as a number, so the entry reads setSkipTaskbar(1) or
    // setSkipTaskbar(0).
    void setSkipTaskbar(bool skip) override { calls << QStringLiteral("setSkipTaskbar(%1)").arg(skip); }
    void close() override { calls << QStringLiteral("close"); }
    bool isVisible() override { return visible; }
    void minimize() override {
        calls << QStringLiteral("minimize");
        minimized = true;
    }
    void maximize() override {
        calls << QStringLiteral("maximize");
        maximized = true;
    }
    void startDragging() override { calls << QStringLiteral("startDragging"); }
    QSize size() override { return windowSize; }
    QPoint position() override { return {}; }
};

// Keeps the callbacks in the order of registration, which is the index pressHotKey() takes.
// unregisterAll empties the callbacks, so the indexes start again from 0, while the call list goes
// on growing until clearCalls().
class RecordingHotKeys : public platform::HotKeyService {
public:
    QStringList calls;
    std::vector<std::function<void()>> handlers;
    QCoro::Task<void> unregisterAll() override {
        calls << QStringLiteral("unregisterAll");
        handlers.clear();
        co_return;
    }
    QCoro::Task<bool> registerHotKey(platform::HotKeySpec spec, std::function<void()> onPressed) override {
        QStringList mods;
        for (KeyboardModifier m : spec.modifiers) {
            mods << enumNameQ(m);
        }
        // Sorting makes the entry independent of the order in which the modifiers are stored. The
        // usage is padded to eight hex digits: 0x70004 without modifiers gives "register
        // 0x00070004 ", with the trailing space.
        mods.sort();
        calls << QStringLiteral("register 0x%1 %2")
                     .arg(spec.usage, 8, 16, QLatin1Char('0'))
                     .arg(mods.join(u'+'));
        handlers.push_back(std::move(onPressed));
        co_return true;
    }
};

// The "proxy" channel with a pretend desktop behind it: what the client asked and what the system
// proxy now is.
class FakeSystemProxy {
public:
    // The channel is declared before the proxy because the proxy is built on it; swapping the two
    // would hand the proxy a channel that is not constructed yet.
    platform::MethodChannel channel{QStringLiteral("proxy")};
    platform::Proxy proxy{channel};
    QStringList calls;
    platform::SystemProxyState state;
    // A start is answered as the native side answers it on a full disk: the record could not be
    // written, and the desktop is left as it is.
    bool recordNoRoom = false;

    FakeSystemProxy() {
        // The handler holds `this`, so the object must stay where it was built. The rig keeps it
        // behind a unique_ptr for that reason.
        channel.setPlatformHandler([this](platform::MethodCall call) -> QCoro::Task<QVariant> {
            const QVariantMap args = call.arguments.toMap();
            if (call.method == QLatin1String("StartProxy")) {
                const int port = args.value(QStringLiteral("port")).toInt();
                calls << QStringLiteral("StartProxy %1").arg(port);
                // The attempt is already in `calls` here, but `state` is untouched, so a later
                // query still reports the desktop as it was before.
                if (recordNoRoom) {
                    co_return QVariant(QVariantMap{{QStringLiteral("recordNotWritten"), true},
                                                   {QStringLiteral("reason"), QStringLiteral("noSpace")}});
                }
                state = platform::SystemProxyState{true, QStringLiteral("127.0.0.1"), port};
                co_return QVariant(true);
            }
            if (call.method == QLatin1String("StopProxy")) {
                calls << QStringLiteral("StopProxy");
                // Just the flag is cleared; the host and port of the last start stay in `state`.
                state.enabled = false;
                co_return QVariant(true);
            }
            if (call.method == QLatin1String("QueryProxy")) {
                calls << QStringLiteral("QueryProxy");
                co_return QVariant(platform::systemProxyStateToVariant(state));
            }
            // A method the pretend desktop does not know gets an invalid variant.
            co_return QVariant();
        });
    }
};

// The file dialogs of the rig's desktop: each answers the next choice queued for its kind, else none
// (a cancelled dialog).
class ScriptedDialogs : public platform::FileDialogs {
public:
    // Choices by kind of dialog, where the kinds in use are "open", "save" and "image". Each kind
    // has its own queue, so the order between different kinds does not matter.
    std::map<QString, std::deque<QString>> queued;
    QString lastSuggested;

    std::optional<QString> next(const QString& kind) {
        std::deque<QString>& q = queued[kind];
        if (q.empty()) {
            return std::nullopt;
        }
        const QString path = q.front();
        q.pop_front();
        // An empty path in the queue stands for a cancelled dialog, which lets a script put a
        // cancel between two choices: "a", "", "b" answers a, cancelled, b. Without it a cancel
        // could come only at the end of the queue.
        return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
    }
    QCoro::Task<std::optional<QString>> openFile(QString) override { co_return next(QStringLiteral("open")); }
    QCoro::Task<std::optional<QString>> saveFile(QString suggestedName, QString) override {
        lastSuggested = suggestedName;
        co_return next(QStringLiteral("save"));
    }
    QCoro::Task<std::optional<QString>> openImage(QString) override {
        co_return next(QStringLiteral("image"));
    }
};

// Subscriptions on loopback: each name answers its body and headers, or 404.
class RigSubscriptions {
public:
    // What one name answers. The status travels with the body, so a failing server can still send
    // text and headers.
    struct Answer {
        QByteArray body;
        QVariantMap headers;
        int status = 200;
    };
    RigSubscriptions() {
        // The name is looked up when a request arrives, so serve() and stop() take effect from the
        // next request on and need no new route or port.
        m_server.route(QStringLiteral("/<arg>"), [this](const QString& name) {
            const auto it = m_answers.find(name);
            if (it == m_answers.end()) {
                return QHttpServerResponse(QHttpServerResponder::StatusCode::NotFound);
            }
            // A content-type among the headers replaces the plain text one, not added beside it.
            QByteArray type = QByteArrayLiteral("text/plain");
            // A copy, since the content type is taken out of it below and the stored answer must
            // stay whole for the next request.
            QVariantMap headers = it->second.headers;
            for (auto h = headers.begin(); h != headers.end(); ++h) {
                if (h.key().compare(QLatin1String("content-type"), Qt::CaseInsensitive) == 0) {
                    type = h.value().toString().toUtf8();
                    // Erasing ends the life of the iterator, so the loop has to be left right
                    // after it. The type was read from the entry first.
                    headers.erase(h);
                    break;
                }
            }
            QHttpServerResponse response(type, it->second.body,
                                         static_cast<QHttpServerResponder::StatusCode>(it->second.status));
            for (auto h = headers.cbegin(); h != headers.cend(); ++h) {
                response.addHeader(h.key().toUtf8(), h.value().toString().toUtf8());
            }
            return response;
        });
        m_port = m_server.listen(QHostAddress::LocalHost);
    }
    // Serving a name again replaces its answer while the URL stays the same, which is how a case
    // changes a subscription between two updates. The name goes into the URL as it is, so it
    // should be one plain path segment.
    QString serve(const QString& name, Answer answer) {
        m_answers[name] = std::move(answer);
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(name);
    }
    void stop(const QString& name) { m_answers.erase(name); }

private:
    QHttpServer m_server;
    quint16 m_port = 0;
    std::map<QString, Answer> m_answers;
};

class RigDesktop : public DesktopPort {
public:
    // linkSocket: the name of this home's link listener (IncomingLinks::serverNameFor).
    RigDesktop(FakeSystemProxy& proxy, RecordingWindowService& window, Preferences& prefs, QString linkSocket)
        : links(std::move(linkSocket)), m_proxy(proxy), m_window(window), m_prefs(prefs) {}
    // Counts hides to the tray. A hideWindow() also hides the window but is not counted here.
    int hides = 0;
    // The exit watchdog counts from its own thread.
    std::atomic<int> exits = 0;

    QCoro::Task<void> stopSystemProxy() override { co_await m_proxy.proxy.stopOwnProxy(); }
    QCoro::Task<void> destroyTray() override { co_return; }
    QCoro::Task<void> hideToTray() override {
        ++hides;
        m_window.hide();
        co_return;
    }
    // The rig's desktop has a tray icon on show.
    bool trayIconShown() const override { return true; }
    QCoro::Task<void> minimizeWindow() override {
        m_window.minimize();
        co_return;
    }
    // Leaving is counted and the process goes on, so a case can ask exits() afterwards. Code that
    // follows an exit in the client does run here.
    void exitProcess() override { ++exits; }
    void exitProcessFromWatchdog() override { ++exits; }
    QCoro::Task<bool> saveConfig(Config config) override { co_return m_prefs.saveConfig(config); }
    // One wired interface with a private address, so the local-address tile has something to show.
    std::vector<NetworkInterfaceInfo> networkInterfaces() override {
        return {NetworkInterfaceInfo{QStringLiteral("eth0"), false, {QStringLiteral("192.168.1.23")}}};
    }
    Brightness systemBrightness() override { return Brightness::light; }
    QCoro::Task<void> showWindow() override {
        m_window.show();
        co_return;
    }
    QCoro::Task<void> hideWindow() override {
        m_window.hide();
        co_return;
    }
    QCoro::Task<std::optional<bool>> isWindowVisible() override { co_return m_window.visible; }
    // Install links reach the controller as the client's own do: a later instance hands its link over
    // this home's link socket (ScreenRig.handOverLinks plays that instance), the listener passes it
    // on, and the link manager gives the controller the profile URL of each install link.
    void listenLinks(std::function<void(QString)> onInstall) override {
        // The listener lives in `linkManager` and passes on the URL it gets; stopLinks() ends it.
        // handOverLinks() refuses to work until this has been called.
        linkManager.initAppLinksListen(
            [onInstall = std::move(onInstall)](const QString& url) { onInstall(url); });
    }
    void stopLinks() override { linkManager.destroy(); }
    platform::IncomingLinks links;
    // Built on `links`, so it has to be declared after it. In the same way `picker` below comes
    // after `dialogs`.
    platform::LinkManager linkManager{links};
    // Two ways to answer the file dialogs: a fixed answer (setFileDialogs / setPickedFile) or, when none
    // is set, the platform's picker over scripted dialogs (queueFileChoice), which reads files and
    // decodes QR codes as the client does.
    QCoro::Task<std::optional<platform::PickedFile>> pickFile(bool withData) override {
        // An empty path means that no fixed answer is set, and the scripted dialogs decide.
        if (pickedFile.isEmpty()) {
            co_return co_await picker.pickerFile(withData);
        }
        platform::PickedFile file{
            QFileInfo(pickedFile).fileName(), pickedFile, QFileInfo(pickedFile).size(), {}};
        // The bytes are read only when the caller asks for them. If the file cannot be opened, the
        // answer still has its name and path but no bytes.
        if (withData) {
            QFile in(pickedFile);
            if (in.open(QIODevice::ReadOnly)) {
                file.bytes = in.readAll();
            }
        }
        co_return file;
    }
    // There is no fixed answer for this one: it goes through the picker whatever setFileDialogs()
    // was given, so the image has to be queued.
    QCoro::Task<std::optional<QString>> pickQrCodeText() override {
        co_return co_await picker.pickerConfigQRCode();
    }
    // As the real save dialog: the offered file goes away whatever the answer.
    QCoro::Task<std::optional<QString>> saveFileWithPath(QString suggestedName, QString path) override {
        if (saveTarget.isEmpty()) {
            co_return co_await picker.saveFileWithPath(suggestedName, path);
        }
        std::optional<QString> chosen;
        // QFile::copy does not overwrite, so a target left from an earlier save has to go first or
        // the second save would fail.
        QFile::remove(saveTarget);
        if (QFile::copy(path, saveTarget)) {
            chosen = saveTarget;
        }
        // This runs after the copy and also when the copy failed. In that case the caller gets an
        // empty answer, as after a cancelled dialog.
        QFile::remove(path);
        co_return chosen;
    }
    QString saveTarget;
    QString pickedFile;
    ScriptedDialogs dialogs;
    platform::Picker picker{dialogs, [] { return QString(); }};

private:
    FakeSystemProxy& m_proxy;
    RecordingWindowService& m_window;
    Preferences& m_prefs;
};

// ---- the rig ----------------------------------------------------------------------------------------

ScreenRig& ScreenRig::instance() {
    // The rig is made on first use and is not destroyed with the other statics, when the
    // application object may already be gone. The temporary home is therefore removed by stop(),
    // not by the end of the process.
    static ScreenRig* rig = new ScreenRig();
    return *rig;
}

// The QML engine's way to the singleton. Without C++ ownership the engine would delete the rig
// when it goes down, while C++ code and later engines still use the same object.
ScreenRig* ScreenRigForeign::create(QQmlEngine*, QJSEngine*) {
    ScreenRig* rig = &ScreenRig::instance();
    QJSEngine::setObjectOwnership(rig, QJSEngine::CppOwnership);
    return rig;
}

ScreenRig::ScreenRig(QObject* parent) : QObject(parent) {}

ScreenRig::~ScreenRig() {
    stop();
}

// Sets both fixed answers at once, so an empty string puts that dialog back to the scripted
// choices. They belong to the current desktop: set them after start(), and again after the next
// one.
void ScreenRig::setFileDialogs(const QString& saveTarget, const QString& pickedFile) {
    if (m_desktop) {
        m_desktop->saveTarget = saveTarget;
        m_desktop->pickedFile = pickedFile;
    }
}

QString ScreenRig::home() const {
    return m_home ? m_home->path() : QString();
}

// Writes settings, profiles and secrets into a new home as an earlier run of the client would have
// left them. It needs the database and preferences to be open, and runs before the core and the
// controller exist, so the launch finds all of it as stored data. A step that fails is at most
// logged, and the start goes on.
void ScreenRig::seedHome(const QStringList& seeds) {
    Config config;
    // The port is remembered in the rig as well as in the settings. stop() leaves it alone,
    // because a reused home is not seeded again and its saved settings still name this port.
    m_mixedPort = test::freePort();
    config.patchKestrixConfig.mixedPort = m_mixedPort;
    config.appSettingProps.autoCheckUpdate = false;
    if (seeds.contains(QStringLiteral("systemProxy"))) {
        config.networkProps = config.networkProps.copyWith({.systemProxy = true});
    } else {
        config.networkProps = config.networkProps.copyWith({.systemProxy = false});
    }
    // The modes are tried in this order, so if a case names several the last in the list wins:
    // "light" with "dark" gives dark.
    for (const char* mode : {"light", "dark", "system"}) {
        if (seeds.contains(QLatin1String(mode))) {
            config.themeProps = config.themeProps.copyWith({.themeMode = *enumFromName<ThemeMode>(mode)});
        }
    }
    for (const char* language : {"en", "ja", "ru", "zh_CN"}) {
        if (seeds.contains(QLatin1String(language))) {
            config.appSettingProps.locale = QString::fromLatin1(language);
        }
    }
    if (seeds.contains(QStringLiteral("subscriptions"))) {
        struct Seed {
            qint64 id;
            const char* label;
            const char* url;
            qint64 used;
            qint64 total;
            qint64 expireDays;
            qint64 updatedMinutesAgo;
        };
        // A 64-bit product: 200 of these units are far beyond what an int can hold.
        const qint64 gb = 1024LL * 1024 * 1024;
        const Seed seeded[] = {
            {424301, "Varnel | 一区", "https://panel.example.net/api/v1/client/subscribe?token=1", 12 * gb,
             200 * gb, 240, 30},
            {424302, "Tokyo subscription", "https://sub.example.net/tokyo", 41 * gb, 100 * gb, 75, 120},
            {424303, "Backup nodes", "https://mirror.example.org/backup.yaml", 47 * gb, 50 * gb, 3,
             60 * 24 * 5},
            {424304, "Home lab", "", 0, 0, 0, 60 * 24 * 40},
        };
        std::vector<db::Companion> rows;
        qint64 order = 0;
        const QDateTime now = QDateTime::currentDateTime();
        for (const Seed& seed : seeded) {
            Profile p;
            p.id = seed.id;
            p.label = QString::fromUtf8(seed.label);
            p.url = QString::fromUtf8(seed.url);
            p.autoUpdateDuration = std::chrono::hours(24);
            p.lastUpdateDate = now.addSecs(-60 * seed.updatedMinutesAgo);
            // A seed with a total of 0 has no subscription data at all, as a profile from a local
            // file. "Home lab" is such a row, and its URL is empty too.
            if (seed.total > 0) {
                p.subscriptionInfo =
                    SubscriptionInfo{.upload = seed.used / 10,
                                     .download = seed.used - seed.used / 10,
                                     .total = seed.total,
                                     .expire = now.addDays(seed.expireDays).toSecsSinceEpoch()};
            }
            // The counter gives the rows their order, so the list shows them as they stand in the
            // table above.
            rows.push_back(ProfilesDao::toCompanion(p, order++));
            QDir().mkpath(m_home->filePath(QStringLiteral("profiles")));
            QFile file(m_home->filePath(QStringLiteral("profiles/%1.yaml").arg(seed.id)));
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                file.write(kPlan);
            }
        }
        runSync(m_database->profilesDao().putAll(rows), 10000);
        try {
            // The first subscription is marked as managed by the account, in the store and not in
            // the profile row. A failure here is logged and leaves it an ordinary profile.
            managed::ManagedProfileState(m_preferences->store())
                .saveManagedProfile(seeded[0].id, QStringLiteral("zone1"));
        } catch (const std::exception& e) {
            qWarning("screen rig: %s", e.what());
        }
        // The second one is current, so the managed profile is not the selected one. If the
        // "profiles" seed is given too, it sets its own current profile further down and wins.
        config.currentProfileId = seeded[1].id;
    }
    if (seeds.contains(QStringLiteral("profiles"))) {
        std::vector<db::Companion> rows;
        const std::pair<qint64, const char*> profiles[] = {{424201, "Tokyo subscription"},
                                                           {424202, "Home lab"}};
        qint64 order = 0;
        for (const auto& [id, label] : profiles) {
            Profile p;
            p.id = id;
            p.label = QString::fromUtf8(label);
            p.lastUpdateDate = QDateTime::currentDateTime();
            rows.push_back(ProfilesDao::toCompanion(p, order++));
            QDir().mkpath(m_home->filePath(QStringLiteral("profiles")));
            QFile file(m_home->filePath(QStringLiteral("profiles/%1.yaml").arg(id)));
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                // The special plans go to the first profile, which becomes the current one; the
                // second keeps the plain plan. With both seeds present "proxyGroups" is taken and
                // "emojiNames" has no effect.
                if (id == profiles[0].first && seeds.contains(QStringLiteral("proxyGroups"))) {
                    // stop() has emptied the list before seeding, so the two servers are at index
                    // 0 (answers at once) and 1 (answers after 650 ms). startUpstream() adds later
                    // ones behind them.
                    m_upstreams.push_back(makeUpstream(0));
                    m_upstreams.push_back(makeUpstream(650));
                    // A port that was free when asked, with nothing put on it: nodes with this
                    // port show how a failed connection looks.
                    const int closed = test::freePort();
                    file.write(QString::fromUtf8(kGroupsPlan)
                                   .arg(m_upstreams[0]->serverPort())
                                   .arg(m_upstreams[1]->serverPort())
                                   .arg(closed)
                                   .toUtf8());
                    // The delay test must ask the quick upstream as well, so that a test run stays
                    // on loopback.
                    config.appSettingProps.testUrl =
                        QStringLiteral("http://127.0.0.1:%1/generate_204").arg(m_upstreams[0]->serverPort());
                } else if (id == profiles[0].first && seeds.contains(QStringLiteral("emojiNames"))) {
                    file.write(emojiPlan());
                } else {
                    file.write(kPlan);
                }
            }
        }
        runSync(m_database->profilesDao().putAll(rows), 10000);
        config.currentProfileId = profiles[0].first;
    }
    m_preferences->saveConfig(config);
    m_preferences->setVersion();
    const QString key = m_home->filePath(QStringLiteral("secret.key"));
    // Signed in unless the case starts signed out, as a sign-in leaves the home: the draft, the flag and
    // the panel's session token, protected with the home's key (the stand-in panel of startPanel knows
    // the token). It is protected through a store of its own over the same settings: the client's own
    // protection then reads the key at its start as the seeds below leave it.
    if (!seeds.contains(QStringLiteral("signedOut"))) {
        // Everything that follows works on the preferences the client itself will get, so what is
        // saved here is already in its store when it starts.
        Preferences* prefs = m_preferences.get();
        ProtectedSecretStore secrets(prefs->store(), std::make_shared<KeyFileDataProtection>(key));
        AuthStorage storage([prefs] { return prefs->store(); }, [&secrets] { return &secrets; });
        storage.saveDraft(AuthDraft{AuthSite::zone1, QStringLiteral("demo@varnel.test"), QString(), false});
        storage.saveSessionAuthToken(kSeededSessionToken);
        storage.setAuthenticated(true);
        const QString tokenKey = QString::fromLatin1(auth::kSessionAuthTokenKey);
        if (seeds.contains(QStringLiteral("sessionTokenDamaged"))) {
            // One bit of the protected token flipped: it no longer opens with the key.
            QByteArray bytes =
                QByteArray::fromBase64(prefs->store()->getString(tokenKey).value_or(QString()).toLatin1());
            if (bytes.size() > 20) {
                // The flip is done on the decoded bytes and the result encoded again. The stored
                // text is still proper base64, so it is the opening with the key that fails and
                // not the decoding. The size check above guarantees that index 20 exists.
                bytes[20] = char(bytes[20] ^ 0x01);
                prefs->store()->setString(tokenKey, QString::fromLatin1(bytes.toBase64()));
            } else {
                qWarning("screen rig: there was no protected token to damage");
            }
        }
    }
    // The key of the secrets as a crash leaves it (empty), or one that can be neither used nor kept
    // aside (a link at its path, in place of the key a signed-in home's token was protected with, and
    // every name it could go to taken): the launch meets it.
    if (seeds.contains(QStringLiteral("secretKeyEmpty")) && !QFile(key).open(QIODevice::WriteOnly)) {
        qWarning("screen rig: the empty secret key could not be made");
    }
    // The steps depend on each other and stop at the first that fails: the old key is removed,
    // since a link cannot be made over an existing file; the link is planted; then the names
    // beside it are taken. Any failure ends in the warning, and the launch then meets some other
    // state than the case wanted.
    if (seeds.contains(QStringLiteral("secretKeyUnobtainable")) &&
        !((!QFileInfo::exists(key) || QFile::remove(key)) &&
          QFile::link(m_home->filePath(QStringLiteral("elsewhere")), key) &&
          test::takeEveryAsideName(key + QStringLiteral(".not-a-file")))) {
        qWarning("screen rig: the secret key that cannot be had could not be planted");
    }
}

// Builds one run of the client from `options`: seeds, timeScale, environment and reuseHome. It
// returns false when the start-up before the first frame fails, after taking everything down
// again. Other troubles, such as a link listener that does not start, are logged and let the run
// go on. attach() has to follow before the core is up.
bool ScreenRig::start(const QVariantMap& options) {
    // The kept home is taken out before stop(), because stop() without keepHome deletes a home
    // that is still kept.
    std::unique_ptr<QTemporaryDir> kept =
        options.value(QStringLiteral("reuseHome")).toBool() ? std::move(m_keptHome) : nullptr;
    // Also puts back the paths, timings and environment of the run before. Otherwise the values
    // saved below would be those of that run, and the real ones would be lost.
    stop();
    const double scale = options.value(QStringLiteral("timeScale"), 1.0).toDouble();
    m_savedTimings = timings();
    // A scale of 0 or below is ignored. With 0.1 a wait of 5 s becomes 0.5 s, except for the
    // limits put back below.
    if (scale != 1.0 && scale > 0) {
        timings() = timings().scaled(scale);
        // Limits on an answer the cases wait for stay the client's own: cut to a tenth they are a few
        // dozen milliseconds (or a core's start-up of 1.5 s, its reading of a profile in 2 s), which a
        // busy machine overruns, and no case is about them running out.
        timings().coreVersionQuery = m_savedTimings->coreVersionQuery;
        timings().profileValidation = m_savedTimings->profileValidation;
        timings().linkHandOver = m_savedTimings->linkHandOver;
        timings().coreStartWait = m_savedTimings->coreStartWait;
        timings().coreConnectionWait = m_savedTimings->coreConnectionWait;
    }
    m_seeds = options.value(QStringLiteral("seeds")).toStringList();
    // With reuseHome but no home kept, a new directory is made and stays unseeded, since seeding
    // depends on the option and not on whether a home was found.
    m_home = kept ? std::move(kept) : std::make_unique<QTemporaryDir>();
    const QString dir = m_home->path();
    // The stand-in core started for this home logs every request it receives.
    m_requestLog = m_home->filePath(QStringLiteral("core-requests.log"));
    // Set before the core is started, because a child process gets the environment as it is at
    // that moment.
    qputenv("STANDIN_REQUEST_LOG", m_requestLog.toUtf8());
    m_savedPath = appPath();
    // From here on every path the client derives leads into the temporary directory. This has to
    // come before the lock file path is asked for below, and the cache of managed profiles is
    // emptied because it is shared by the whole process and may hold the last home's entries.
    appPath() = AppPath(KnownFolders{[dir]() -> std::optional<QString> { return dir; }, {}, {}}, dir);
    managed::managedProfilesCache().clear();

    m_preferences = std::make_unique<Preferences>(
        m_home->filePath(QStringLiteral("shared_preferences.json")),
        std::make_shared<KeyFileDataProtection>(m_home->filePath(QStringLiteral("secret.key"))));
    m_database = std::make_unique<Database>(m_home->filePath(QStringLiteral("database.sqlite")));
    if (!options.value(QStringLiteral("reuseHome")).toBool()) {
        seedHome(m_seeds);
    }
    // {home} in a value becomes the path of this home, which a case cannot know in advance:
    // "{home}/bin" turns into a folder inside it.
    const QVariantMap environment = options.value(QStringLiteral("environment")).toMap();
    for (auto it = environment.cbegin(); it != environment.cend(); ++it) {
        const QByteArray name = it.key().toUtf8();
        // The old value is noted first. An empty optional records that the variable did not exist,
        // which is not the same as an empty one, and stop() tells the two apart.
        m_savedEnvironment.emplace_back(name, qEnvironmentVariableIsSet(name.constData())
                                                  ? std::optional<QByteArray>(qgetenv(name.constData()))
                                                  : std::nullopt);
        qputenv(name.constData(), it.value().toString().replace(QStringLiteral("{home}"), dir).toUtf8());
    }

    m_helper = std::make_unique<NoHelperService>();
    m_events = std::make_unique<CoreEventManager>();
    CoreServiceOptions coreOptions;
    coreOptions.corePath = [] { return QStringLiteral(VARNEL_BIN_DIR "/OrvaneCore"); };
    coreOptions.helperService = m_helper.get();
    coreOptions.eventManager = m_events.get();
    coreOptions.helperPort = 1;
    m_service = std::make_unique<CoreService>(coreOptions);
    m_core = std::make_unique<CoreController>(*m_service);
    CoreController* core = m_core.get();
    // These hooks belong to the whole process, so every start points them at its own core. Profile
    // checks and parsing then go through the core of this home.
    profileFileHooks().validate = [core](QString path) { return core->validateConfigReply(path); };
    profileFileHooks().parseConfig = [core](QString text) { return core->getConfigWithData(text); };

    m_window = std::make_unique<RecordingWindowService>();
    m_hotKeys = std::make_shared<RecordingHotKeys>();
    m_proxy = std::make_unique<FakeSystemProxy>();
    m_proxy->recordNoRoom = m_seeds.contains(QStringLiteral("systemProxyRecordNoRoom"));
    // The socket name comes from the lock file path, so it belongs to this home and does not meet
    // that of an installed client. handOverLinks() derives the same name to reach it.
    m_desktop =
        std::make_unique<RigDesktop>(*m_proxy, *m_window, *m_preferences,
                                     platform::IncomingLinks::serverNameFor(appPath().lockFilePath()));
    // The lock holder listens for the links of later instances before the controller exists.
    if (!m_desktop->links.listen()) {
        qWarning("screen rig: the link listener did not start");
    }

    // The root gets bare pointers and the rig stays the owner. That is why stop() lets the root go
    // before any of these objects.
    CompositionOptions composition;
    composition.core = m_core.get();
    composition.desktop = m_desktop.get();
    composition.events = m_events.get();
    composition.database = m_database.get();
    composition.preferences = m_preferences.get();
    StartupServices services;
    services.database = m_database.get();
    services.preferences = m_preferences.get();
    auto migration = std::make_shared<Migration>(*m_preferences);
    services.migration = migration.get();
    services.packageInfo = []() -> QCoro::Task<std::optional<PackageInfo>> {
        co_return PackageInfo{QStringLiteral("Varnel"), QStringLiteral("1.0.0"), QStringLiteral("1")};
    };
    std::optional<std::unique_ptr<CompositionRoot>> made;
    // Three ways to fail: the task threw or timed out, it gave no value, or it gave a null root.
    // stop() then undoes what was changed up to here.
    if (!runSync(CompositionRoot::init(0, composition, services), 30000, &made) || !made || !*made) {
        qWarning("screen rig: the start-up before the first frame failed");
        stop();
        return false;
    }
    m_root = std::move(*made);
    // The session container reads this home's store, not the process-wide one.
    m_root->controller().refreshAccountSession();
    // The public-address check answers from here: tests and screenshots never reach the internet.
    m_root->stateRoot().set(
        state::ipLookupProvider,
        state::IpLookup([](std::shared_ptr<CancelToken>) -> QCoro::Task<Result<IpInfo>> {
            co_return Result<IpInfo>::success(IpInfo{QStringLiteral("203.0.113.24"), QStringLiteral("JP")});
        }));

    // The shell's way out to the system, closed off: the tray menu and autostart do nothing, and
    // copied text goes to a list in place of the clipboard, so a case cannot disturb the machine
    // it runs on.
    ui::ShellPorts ports;
    ports.theme = Theme::instance();
    ports.window = m_window.get();
    ports.showWindow = [w = m_window.get()] { w->show(); };
    ports.popUpTrayMenu = [] {};
    ports.hotKeys = m_hotKeys;
    ports.proxy = &m_proxy->proxy;
    ports.autoLaunch = [](bool) -> QCoro::Task<void> { co_return; };
    ports.clipboard = [this](const QString& text) { m_copied.append(text); };
    ports.followApplication = false;
    // Reads which kinds of network the machine has; the addresses come from the fake desktop above.
    ports.connectivity = std::make_shared<platform::ConnectivityMonitor>();
    // Comes last since it is built on the root and the ports; the signal after it tells QML that
    // the rig can be used.
    m_shell = std::make_unique<ui::ShellHost>(*m_root, std::move(ports));
    emit startedChanged();
    return true;
}

// Reads the whole log again at each call, so the answer includes requests made since the last one.
// The result is the data of the matching requests, oldest first.
QVariantList ScreenRig::coreRequests(const QString& method) const {
    QVariantList out;
    QFile file(m_requestLog);
    if (m_requestLog.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        return out;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        // A line that is no JSON object, such as the empty one after the last line break, becomes
        // an empty object, and its method does not match.
        const QJsonObject request = QJsonDocument::fromJson(line).object();
        if (request.value(QStringLiteral("method")).toString() != method) {
            continue;
        }
        const QJsonValue data = request.value(QStringLiteral("data"));
        // The data usually is JSON text of its own.
        const QJsonDocument inner = QJsonDocument::fromJson(data.toString().toUtf8());
        // Text that holds an object or array is unpacked: "{\"id\":5}" comes back as a map with id
        // 5. Other text, "5" for example, is no JSON document to Qt and comes back as the string
        // it is.
        out.append(inner.isNull() ? data.toVariant() : inner.toVariant());
    }
    return out;
}

// Writes the text into the home's "picked" folder and makes that file the answer of the next open
// dialogs. Only the last part of `name` is used, so a name with folders still ends up there. An
// empty name takes the fixed answer away; a failed write leaves the one before in place.
void ScreenRig::setPickedFile(const QString& name, const QString& text) {
    if (!m_desktop || !m_home) {
        return;
    }
    if (name.isEmpty()) {
        m_desktop->pickedFile.clear();
        return;
    }
    const QString written = writeFile(QStringLiteral("picked/") + QFileInfo(name).fileName(), text);
    if (!written.isEmpty()) {
        m_desktop->pickedFile = written;
    }
}

// The second half of a launch, after start(). The "running" seed is handled here and not in
// seedHome(), because switching the proxy on needs a core that is attached.
bool ScreenRig::attach(int timeoutMs) {
    if (!m_root) {
        return false;
    }
    if (!runSync(m_root->startUp(), timeoutMs)) {
        return false;
    }
    // As the root view does once the attach has succeeded: from now on install links are asked about.
    m_root->controller().initLink();
    if (m_seeds.contains(QStringLiteral("running"))) {
        return setRunning(true);
    }
    return true;
}

// The window is remembered even when no shell exists, because the functions that look for items
// and texts use it on their own.
void ScreenRig::attachWindow(QQuickWindow* window) {
    m_attachedWindow = window;
    if (m_shell) {
        m_shell->attachWindow(window);
    }
}

// Takes the run down and puts the process back as it was. Each step checks whether its part
// exists, so it can be called twice, or after a start() that failed half-way. The order matters:
// first the work in flight ends, then the objects go, those that refer to others before the ones
// they refer to, then the process-wide values return.
void ScreenRig::stop(bool keepHome) {
    // Asked now, because the resets below change the answer.
    const bool wasStarted = started();
    // The account's requests, the core and the database end while the root still lives, so whatever
    // of it still waits on them has its answer (or its failure) with everything in place; once the
    // root is gone, no event runs here for it. The core is stopped the way the client stops it on
    // purpose, so its closed connection is no crash to react to.
    if (m_root) {
        runSync<bool>(AuthHttpClient::endAllRequests(), 10000, nullptr);
        m_root->globalState().stopUpdateTasks();
        runSync(m_root->controller().shutdownCore(true), 10000);
    }
    // The shell is built on the root and has to go before it.
    m_shell.reset();
    if (m_service) {
        // Done even when there is no root, as after a failed start-up, so that no core process is
        // left behind. The service comes in as a parameter for the same reason as in runSync():
        // the closure does not outlive the call.
        runSync([](CoreService* service) -> QCoro::Task<void> { co_await service->shutdown(true); }(
                                             m_service.get()),
                10000);
    }
    if (m_database) {
        runSync(m_database->close(), 10000);
    }
    // Any the shell's end or the core's stop started meanwhile.
    if (m_root) {
        runSync<bool>(AuthHttpClient::endAllRequests(), 10000, nullptr);
    }
    // The controller works on the service, and the service on the event manager and the helper, so
    // each goes before what it uses. The desktop follows before the preferences, proxy and window
    // it refers to.
    m_root.reset();
    m_core.reset();
    m_service.reset();
    m_events.reset();
    m_database.reset();
    m_desktop.reset();
    // What the settings store still writes is on disk before its home is used again or removed.
    fileWriter().waitUntilIdle(QDeadlineTimer(scaledMs(10000)));
    m_preferences.reset();
    m_proxy.reset();
    m_hotKeys.reset();
    m_window.reset();
    m_helper.reset();
    m_upstreams.clear();
    m_held.clear();
    m_counter.reset();
    m_counted.clear();
    // The mounts have to go before the home, whose directory could not be removed with a file
    // system mounted in it. MNT_DETACH takes them off even if some file there is still open, and
    // the exchange leaves the list empty for the next run.
    for (const QString& folder : std::exchange(m_fullFolders, {})) {
        ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
    }
    if (!m_requestLog.isEmpty()) {
        qunsetenv("STANDIN_REQUEST_LOG");
        m_requestLog.clear();
    }
    if (m_savedPath) {
        appPath() = *m_savedPath;
        m_savedPath.reset();
    }
    if (m_savedTimings) {
        timings() = *m_savedTimings;
        m_savedTimings.reset();
    }
    // Moving the home out makes the reset further down a no-op, so the directory stays on disk for
    // a start() with reuseHome. Without keepHome an older kept home is deleted here as well.
    if (keepHome && m_home) {
        m_keptHome = std::move(m_home);
    } else {
        m_keptHome.reset();
    }
    // A variable that did not exist before is removed and not set to an empty value, since a
    // program can tell the two apart.
    for (const auto& [name, value] : m_savedEnvironment) {
        if (value) {
            qputenv(name.constData(), *value);
        } else {
            qunsetenv(name.constData());
        }
    }
    m_savedEnvironment.clear();
    m_home.reset();
    m_subscriptions.reset();
    m_lastAnswer.clear();
    m_extraPressed.clear();
    m_copied.clear();
    // The panel's process ends with the run, also when start() calls this. A panel must therefore
    // be started after start(), not before it.
    if (m_panel) {
        m_panel->kill();
        m_panel->waitForFinished(3000);
        m_panel.reset();
    }
    if (m_savedBuiltins) {
        authBuiltinValues() = *m_savedBuiltins;
        m_savedBuiltins.reset();
    }
    m_panelUrl.clear();
    if (wasStarted) {
        emit startedChanged();
    }
}

bool ScreenRig::startPanel() {
    if (m_panel) {
        return true;
    }
    m_panel = std::make_unique<QProcess>();
    m_panel->setProgram(QStringLiteral(VARNEL_BIN_DIR "/standin_panel"));
    // The session a signed-in home holds is one the panel gave: it knows the token.
    const QString stateFile = m_home ? m_home->filePath(QStringLiteral("standin_panel.json")) : QString();
    // Port 0 leaves the choice to the panel, which prints the port it got; the loop below waits
    // for that line.
    QStringList arguments{QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                          QStringLiteral("0")};
    if (!stateFile.isEmpty()) {
        QFile state(stateFile);
        if (state.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            state.write(QJsonDocument(QJsonObject{{QStringLiteral("sessions"),
                                                   QJsonObject{{kSeededSessionToken,
                                                                QStringLiteral("demo@varnel.test")}}}})
                            .toJson());
            // Closed here so that the content is written out before the panel process opens the
            // file.
            state.close();
            arguments << QStringLiteral("--state-file") << stateFile;
        }
    }
    m_panel->setArguments(arguments);
    m_panel->start();
    QByteArray output;
    QElapsedTimer timer;
    timer.start();
    // Ends with the first whole line, when the process has died, or after 10 s. Reading in slices
    // of 100 ms lets a crash be noticed long before the limit.
    while (!output.contains('\n') && m_panel->state() != QProcess::NotRunning && timer.elapsed() < 10000) {
        m_panel->waitForReadyRead(100);
        output += m_panel->readAllStandardOutput();
    }
    // The port is what follows the last colon: output that ends in ":40123" gives 40123. With no
    // number there, as when the process died silently, the result is 0 and counts as a failed
    // start.
    const quint16 port = static_cast<quint16>(output.mid(output.lastIndexOf(':') + 1).trimmed().toUInt());
    if (port == 0) {
        m_panel->kill();
        m_panel->waitForFinished(3000);
        m_panel.reset();
        return false;
    }
    m_panelUrl = QStringLiteral("http://127.0.0.1:%1").arg(port);
    // The values are shared by the whole process, so they are saved for stop() before they change.
    // The fallback address and the bootstrap proxies are emptied below, which leaves the panel as
    // the one place configured here.
    m_savedBuiltins = authBuiltinValues();
    AuthBuiltinValues values = authBuiltinValues();
    values.primaryConfigUrl = m_panelUrl + QStringLiteral("/remote-config.json");
    values.fallbackConfigUrl = QString();
    values.zone1 = {m_panelUrl, QString(), m_panelUrl + QStringLiteral("/web/zone1")};
    values.zone2 = {m_panelUrl + QStringLiteral("/xboard"), QString(),
                    m_panelUrl + QStringLiteral("/web/zone2")};
    values.bootstrapProxies = {};
    authBuiltinValues() = values;
    return true;
}

QString ScreenRig::panelUrl() const {
    return m_panelUrl;
}

// Like the getters after it up to exits(), this answers empty, false or zero when no run is up, so
// a case can ask at any time.
QStringList ScreenRig::windowCalls() const {
    return m_window ? m_window->calls : QStringList();
}

bool ScreenRig::windowMaximized() const {
    return m_window && m_window->maximized;
}

QStringList ScreenRig::hotKeyCalls() const {
    return m_hotKeys ? m_hotKeys->calls : QStringList();
}

// Calls the callback directly, as if the key had been pressed. The index counts registrations
// since the last unregisterAll; one out of range gives false.
bool ScreenRig::pressHotKey(int index) {
    if (!m_hotKeys || index < 0 || index >= int(m_hotKeys->handlers.size())) {
        return false;
    }
    m_hotKeys->handlers.at(std::size_t(index))();
    return true;
}

QStringList ScreenRig::proxyCalls() const {
    return m_proxy ? m_proxy->calls : QStringList();
}

QVariantMap ScreenRig::systemProxy() const {
    return m_proxy ? platform::systemProxyStateToVariant(m_proxy->state) : QVariantMap();
}

// Changes the pretend desktop behind the client's back, as another program would. It leaves no
// entry in proxyCalls(), and the client learns of it when it next queries.
void ScreenRig::setSystemProxy(bool enabled, const QString& host, int port) {
    if (m_proxy) {
        m_proxy->state = platform::SystemProxyState{enabled, host, port};
    }
}

int ScreenRig::hides() const {
    return m_desktop ? m_desktop->hides : 0;
}

int ScreenRig::exits() const {
    return m_desktop ? m_desktop->exits.load() : 0;
}

// Empties the three call lists and nothing else: the counters behind hides() and exits() go on,
// and registered hot keys can still be pressed.
void ScreenRig::clearCalls() {
    if (m_window) {
        m_window->calls.clear();
    }
    if (m_hotKeys) {
        m_hotKeys->calls.clear();
    }
    if (m_proxy) {
        m_proxy->calls.clear();
    }
}

// Still answers after stop(), with the port of the last seeded home.
int ScreenRig::mixedPort() const {
    return m_mixedPort;
}

bool ScreenRig::isStart() const {
    return m_root && m_root->store().isStart();
}

// Does not wait for the controller's task but for the store to show the wanted state. If it
// already does, the call returns true at once, while the task may still be working.
bool ScreenRig::setRunning(bool running, int timeoutMs) {
    if (!m_root) {
        return false;
    }
    runDetached(m_root->controller().updateStatus(running), QStringLiteral("updateStatus"));
    // `m_root` is tested again at each turn because events run in between, and one of them may
    // have stopped the rig.
    return spinUntil([this, running] { return m_root && m_root->store().isStart() == running; }, timeoutMs);
}

// Ends the core without warning, as a crash would: SIGKILL cannot be caught, so the process closes
// nothing in order. Returns how many were killed; 0 means that none was running.
int ScreenRig::killCore() {
    // The stand-in cores among this process's children (the rig may run other helpers).
    int killed = 0;
    // Linux lists children under the thread that made them, so all threads of this process have to
    // be looked through.
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks.filePath(tid + QStringLiteral("/children")));
        if (!children.open(QIODevice::ReadOnly)) {
            continue;
        }
        for (const QByteArray& part : children.readAll().split(' ')) {
            bool ok = false;
            const int pid = part.trimmed().toInt(&ok);
            // The list ends in a space, and the empty part after it is no number.
            if (!ok) {
                continue;
            }
            // The name is checked so that the panel, also a child of this process, is left alone.
            // The kernel cuts this name at 15 characters; the 10 of the core's name fit.
            QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "OrvaneCore" &&
                ::kill(pid, SIGKILL) == 0) {
                ++killed;
            }
        }
    }
    return killed;
}

// Fetches `bytes` bytes from a server of its own through the client's mixed port, so that traffic
// counters have something to count. It returns true only if the full length came back, and needs a
// client that is running.
bool ScreenRig::sendThroughProxy(int bytes, int timeoutMs) {
    if (!m_root || bytes < 0) {
        return false;
    }
    // Declared before the server because the server's handlers refer to it and may run until the
    // server is gone.
    const QByteArray body(bytes, 'v');
    QTcpServer server;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server, &body] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &body] {
                if (!socket->readAll().contains("\r\n\r\n")) {
                    return;
                }
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) +
                              "\r\nConnection: close\r\n\r\n" + body);
                // Closes after the data still waiting has been sent, so a large body is not cut
                // short.
                socket->disconnectFromHost();
            });
        }
    });
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        return false;
    }
    QNetworkAccessManager manager;
    manager.setProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), quint16(m_mixedPort)));
    QNetworkReply* reply = manager.get(
        QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/data").arg(server.serverPort()))));
    const bool finished = spinUntil([reply] { return reply->isFinished(); }, timeoutMs);
    // Comparing the size also catches an error page from the proxy, which would finish normally
    // but with another length.
    const bool whole = finished && reply->readAll().size() == bytes;
    if (!whole) {
        qWarning().noquote() << "sendThroughProxy:"
                             << (finished ? reply->errorString() : QStringLiteral("timed out"));
    }
    reply->deleteLater();
    return whole;
}

// Like the setters after it, this changes one field through the state root, so whatever watches
// the provider reacts; the file in the home is not touched directly. Before start() it does
// nothing.
void ScreenRig::setSystemProxySetting(bool on) {
    if (m_root) {
        m_root->stateRoot().update<NetworkProps>(state::networkSettingProvider, [on](const NetworkProps& p) {
            return std::optional<NetworkProps>(p.copyWith({.systemProxy = on}));
        });
    }
}

void ScreenRig::setMinimizeOnExit(bool on) {
    if (m_root) {
        m_root->stateRoot().update<AppSettingProps>(
            state::appSettingProvider, [on](const AppSettingProps& p) {
                return std::optional<AppSettingProps>(p.copyWith({.minimizeOnExit = on}));
            });
    }
}

void ScreenRig::setOpenLogs(bool on) {
    if (m_root) {
        m_root->stateRoot().update<AppSettingProps>(
            state::appSettingProvider, [on](const AppSettingProps& p) {
                return std::optional<AppSettingProps>(p.copyWith({.openLogs = on}));
            });
    }
}

// Replaces the whole list of bindings. Each entry is a map with `action`, `key` and `modifiers`;
// names that are not known are skipped, and a missing or null key leaves the action without one,
// which is how a case takes a binding away.
void ScreenRig::setHotKeys(const QVariantList& bindings) {
    if (!m_root) {
        return;
    }
    QList<HotKeyAction> actions;
    for (const QVariant& b : bindings) {
        const QVariantMap map = b.toMap();
        HotKeyAction a;
        if (const auto action = enumFromName<HotAction>(map.value(QStringLiteral("action")).toString())) {
            a.action = *action;
        }
        if (map.contains(QStringLiteral("key")) && !map.value(QStringLiteral("key")).isNull()) {
            a.key = map.value(QStringLiteral("key")).toLongLong();
        }
        for (const QString& m : map.value(QStringLiteral("modifiers")).toStringList()) {
            if (const auto modifier = enumFromName<KeyboardModifier>(m)) {
                a.modifiers.insert(*modifier);
            }
        }
        actions.append(a);
    }
    m_root->stateRoot().set(state::hotKeyActionsProvider, actions);
}

void ScreenRig::setThemeMode(const QString& mode) {
    const auto value = enumFromName<ThemeMode>(mode);
    if (m_root && value) {
        m_root->stateRoot().update<ThemeProps>(
            state::themeSettingProvider, [v = *value](const ThemeProps& p) {
                return std::optional<ThemeProps>(p.copyWith({.themeMode = v}));
            });
    }
}

// An empty string is passed on as "no language set" and not as a language with an empty name.
void ScreenRig::setLanguage(const QString& language) {
    if (!m_root) {
        return;
    }
    const std::optional<QString> locale =
        language.isEmpty() ? std::nullopt : std::optional<QString>(language);
    m_root->stateRoot().update<AppSettingProps>(
        state::appSettingProvider, [locale](const AppSettingProps& p) {
            return std::optional<AppSettingProps>(p.copyWith({.locale = locale}));
        });
}

void ScreenRig::toPage(const QString& label) {
    const auto page = enumFromName<PageLabel>(label);
    if (m_root && page) {
        m_root->controller().toPage(*page);
    }
}

void ScreenRig::showMessage(const QString& text) {
    if (m_root) {
        m_root->globalState().showNotifier(text);
    }
}

void ScreenRig::tellLastingNotice(const QString& key, const QString& label) {
    if (m_root) {
        m_root->controller().tellNotice({key, label, NoticeStay::untilClosed});
    }
}

// At least 1 ms, so 0 or a negative value gives the shortest message and not a timer without
// meaning. It holds until stop() restores the saved timings.
void ScreenRig::setMessageTime(int ms) {
    timings().statusMessage = std::chrono::milliseconds(std::max(ms, 1));
}

// Opens the dialog and returns without waiting. The answer arrives later as "true", "false" or
// "none" (closed without a choice). It is cleared first, so an empty answer means that the dialog
// is still open.
void ScreenRig::showDialog(const QString& title, const QString& text, const QStringList& extraActions) {
    if (!m_root) {
        return;
    }
    m_lastAnswer.clear();
    QList<DialogAction> actions;
    for (const QString& label : extraActions) {
        actions.append(DialogAction{label, [this, label] { m_extraPressed << label; }});
    }
    // The coroutine may end after the rig is gone; the guarded pointer keeps it from writing the
    // answer into a deleted object.
    QPointer<ScreenRig> self(this);
    runDetached(
        [](GlobalState& gs, QString t, QString m, QList<DialogAction> a,
           QPointer<ScreenRig> rig) -> QCoro::Task<void> {
            // No title: the dialog's own ("Tip").
            const std::optional<QString> title = t.isEmpty() ? std::nullopt : std::optional<QString>(t);
            const std::optional<bool> answer = co_await gs.showMessage(m, title, true, a);
            if (rig) {
                rig->m_lastAnswer = answer ? (*answer ? QStringLiteral("true") : QStringLiteral("false"))
                                           : QStringLiteral("none");
            }
        }(m_root->globalState(), title, text, actions, self),
        QStringLiteral("dialog"));
}

QString ScreenRig::pageUrl(const QString& label) const {
    return ui::screenPageUrl(label);
}

// ---- files, dialogs and subscriptions -------------------------------------------------------------

void ScreenRig::queueFileChoice(const QString& kind, const QString& path) {
    // The choices are used up in the order they were queued, "open", "save" and "image" apart from
    // each other. An empty path plays a cancelled dialog.
    if (m_desktop) {
        m_desktop->dialogs.queued[kind].push_back(path);
    }
}

QString ScreenRig::lastSuggestedName() const {
    return m_desktop ? m_desktop->dialogs.lastSuggested : QString();
}

QString ScreenRig::serveSubscription(const QString& name, const QString& body, const QVariantMap& headers,
                                     int status) {
    // The server is made on first use and goes with stop(), so URLs from an earlier run lead
    // nowhere and must be asked for again.
    if (!m_subscriptions) {
        m_subscriptions = std::make_unique<RigSubscriptions>();
    }
    return m_subscriptions->serve(name, RigSubscriptions::Answer{body.toUtf8(), headers, status});
}

void ScreenRig::stopServing(const QString& name) {
    if (m_subscriptions) {
        m_subscriptions->stop(name);
    }
}

namespace {
// A path inside the home: relative, without ".." parts.
QString insideHome(const QTemporaryDir* home, const QString& path) {
    // The path is cleaned before the test, so "a/../b" passes as "b" while "a/../../b" becomes
    // "../b" and is refused. A name that merely begins with two dots is refused too. Refusal is an
    // empty string, which callers have to check.
    if (!home || path.isEmpty() || QDir::isAbsolutePath(path) ||
        QDir::cleanPath(path).startsWith(QStringLiteral(".."))) {
        return QString();
    }
    return QDir(home->path()).filePath(QDir::cleanPath(path));
}
} // namespace

QString ScreenRig::homeFile(const QString& name) const {
    return m_home ? m_home->filePath(name) : QString();
}

// Makes the folders on the way and returns the absolute path, or an empty string when the path
// leaves the home or not all bytes were taken.
QString ScreenRig::writeFile(const QString& path, const QString& text) {
    const QString file = insideHome(m_home.get(), path);
    if (file.isEmpty() || !QDir().mkpath(QFileInfo(file).absolutePath())) {
        return QString();
    }
    QFile out(file);
    const QByteArray bytes = text.toUtf8();
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size()
               ? file
               : QString();
}

QString ScreenRig::writeBinaryFile(const QString& name, const QString& latin1) {
    const QString path = homeFile(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(latin1.toLatin1());
    }
    return path;
}

// Makes an image for the client's QR reader to decode. The margin of 4 is the empty border, in
// modules, that the QR standard asks for, and the format of the file follows the ending of `name`.
QString ScreenRig::writeQrImage(const QString& name, const QString& text) {
    const ZXing::BitMatrix matrix = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                                        .setMargin(4)
                                        .encode(text.toStdWString(), 300, 300);
    // The size comes from the matrix and not from the 300 asked for, since the writer decides what
    // it returns.
    QImage image(matrix.width(), matrix.height(), QImage::Format_RGB32);
    for (int y = 0; y < matrix.height(); ++y) {
        for (int x = 0; x < matrix.width(); ++x) {
            image.setPixel(x, y, matrix.get(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        }
    }
    const QString path = homeFile(name);
    image.save(path);
    return path;
}

// A missing file, a refused path and an empty file all give an empty string; fileExists() tells
// them apart.
QString ScreenRig::readFile(const QString& path) const {
    // An absolute path as homeFile() gives it, or one relative to the home.
    QFile file(QDir::isAbsolutePath(path) ? path : insideHome(m_home.get(), path));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Walks the item tree of the attached window. isVisible() already includes the parents, so an item
// on a hidden page is not found. Opacity and position are not looked at: an item scrolled out of
// view still counts.
QList<QQuickItem*> ScreenRig::shownItems(const QString& name) const {
    QList<QQuickItem*> found;
    if (!m_attachedWindow) {
        return found;
    }
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (item->objectName() == name && item->isVisible()) {
            found.append(item);
        }
        for (QQuickItem* child : item->childItems()) {
            walk(child);
        }
    };
    walk(m_attachedWindow->contentItem());
    return found;
}

QQuickItem* ScreenRig::findShown(const QString& name) const {
    const QList<QQuickItem*> found = shownItems(name);
    // The last match in tree order: among siblings with the same z that is the one drawn on top,
    // so an opening page wins over the one below it.
    return found.isEmpty() ? nullptr : found.last();
}

int ScreenRig::countShown(const QString& name) const {
    return int(shownItems(name).size());
}

// Plays a second instance of the client that passes install links to this one. It returns false at
// the first link that is not taken, and the links after it are not tried.
bool ScreenRig::handOverLinks(const QStringList& links) {
    if (!m_desktop || !m_desktop->linkManager.isListening() || !m_desktop->links.isListening()) {
        return false;
    }
    const QString socket = platform::IncomingLinks::serverNameFor(appPath().lockFilePath());
    for (const QString& link : links) {
        // Each link as a desktop hands it to a new instance: the install link that carries it, which
        // that instance passes over the socket while this one's event loop runs.
        const QString installLink = QStringLiteral("kestrix://install-config?url=") +
                                    QString::fromLatin1(QUrl::toPercentEncoding(link));
        std::atomic<bool> done{false};
        bool handed = false;
        // The hand-over blocks until it is answered, and the answer comes from this thread's event
        // loop. Doing both on one thread would wait for itself, so the second instance gets its
        // own.
        std::unique_ptr<QThread> second(QThread::create([&] {
            platform::IncomingLinks instance(socket);
            instance.addLaunchLinks({installLink});
            handed = instance.handOver(timings().linkHandOver);
            done = true;
        }));
        second->start();
        spinUntil([&] { return done.load(); }, 30000);
        // The thread uses locals of this loop by reference, so it must have ended before they go.
        // The join also makes the plain `handed` readable here; `done` is atomic because it is
        // polled while the thread runs.
        second->wait();
        if (!handed) {
            return false;
        }
    }
    return true;
}

// Collects the texts a user could see now, in tree order, in the whole window or below one item.
// Opacity is multiplied on the way down, so a text at 1.0 inside a page at 0 is left out with all
// below it.
QStringList ScreenRig::shownTexts(QQuickItem* under) const {
    QStringList out;
    if (!m_attachedWindow) {
        return out;
    }
    const QRectF window(QPointF(0, 0), m_attachedWindow->size());
    const QString iconFamily = Theme::instance()->iconFamily();
    std::function<void(QQuickItem*, double)> walk = [&](QQuickItem* item, double opacity) {
        const double shown = opacity * item->opacity();
        if (!item->isVisible() || shown <= 0.0) {
            return;
        }
        // Compared by class name, because the QML text types are private to Qt and the last one is
        // the client's own.
        const bool text = item->inherits("QQuickText") || item->inherits("QQuickTextEdit") ||
                          item->inherits("QQuickTextInput") || item->inherits("varnel::ui::EmojiTextItem");
        // Texts without size or outside the window are passed over. Those in the icon font are
        // left out because their characters are glyph codes and no words.
        if (text && item->width() > 0 && item->height() > 0 &&
            item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).intersects(window) &&
            item->property("font").value<QFont>().family() != iconFamily) {
            const QString value = item->property("text").toString().trimmed();
            if (!value.isEmpty()) {
                out.append(value);
            }
        }
        // Children are visited even when the item itself gave no text, since a child may reach
        // into the window when its parent does not.
        for (QQuickItem* child : item->childItems()) {
            walk(child, shown);
        }
    };
    if (!under) {
        walk(m_attachedWindow->contentItem(), 1.0);
    } else if (under->window() == m_attachedWindow) {
        // The opacity of the items above it counts too.
        double opacity = 1.0;
        for (QQuickItem* above = under->parentItem(); above; above = above->parentItem()) {
            opacity *= above->opacity();
        }
        walk(under, opacity);
    }
    return out;
}

// Finds shown texts that are in the wrong language. With a Chinese interface these are catalogue
// texts left in English or typical English status words; with another one, texts with kana or Han
// characters. `allowed` must match the whole text, and a text shown twice is reported once.
QStringList ScreenRig::foreignTexts(const QStringList& allowed) const {
    const bool chinese = appLocalizations().localeName().startsWith(QLatin1String("zh"));
    static const QRegularExpression cjk(
        QStringLiteral("[\\x{3040}-\\x{30ff}\\x{3400}-\\x{4dbf}\\x{4e00}-\\x{9fff}]"));
    // Words of status and error texts that a Chinese interface never shows in English.
    static const QRegularExpression englishWords(
        QStringLiteral(
            "\\b(timeout|timed out|cannot|can't|failed|failure|error|loading|expires|expired|please|"
            "invalid|unknown|success|unable)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    QSet<QString> english;
    if (chinese) {
        const l10n::MessageTable* en = l10n::builtInTable(QStringLiteral("en"));
        const l10n::MessageTable* zh = l10n::builtInTable(QStringLiteral("zh_CN"));
        QSet<QString> chineseTexts;
        for (const QString& key : zh->keys()) {
            chineseTexts.insert(zh->find(key)->text);
        }
        for (const QString& key : en->keys()) {
            const l10n::Message* e = en->find(key);
            const l10n::Message* z = zh->find(key);
            // A message counts as English only when seeing it proves a missing translation: it has
            // no argument that would change the text, it has a Chinese text that differs, and no
            // other Chinese message reads the same. A word written alike in both languages is
            // therefore never reported.
            if (e->kind == l10n::ArgumentKind::none && z && e->text != z->text &&
                !chineseTexts.contains(e->text)) {
                english.insert(e->text);
            }
        }
    }
    QStringList out;
    for (const QString& text : shownTexts()) {
        if (allowed.contains(text)) {
            continue;
        }
        const bool foreign =
            chinese ? english.contains(text) || text.contains(englishWords) : text.contains(cjk);
        if (foreign && !out.contains(text)) {
            out.append(text);
        }
    }
    return out;
}

// Adds a profile to the running client and returns its id, or an empty string before start().
// `label`, `url`, `text` and `zone` are optional; usage data are set only if the map has `total`,
// and missing numbers then count as 0.
QString ScreenRig::addProfile(const QVariantMap& map) {
    if (!m_root) {
        return QString();
    }
    Profile p = Profile::normal(map.value(QStringLiteral("label")).toString(),
                                map.value(QStringLiteral("url")).toString());
    p.lastUpdateDate = QDateTime::currentDateTime();
    if (map.contains(QStringLiteral("total"))) {
        p.subscriptionInfo = SubscriptionInfo{.upload = map.value(QStringLiteral("upload")).toLongLong(),
                                              .download = map.value(QStringLiteral("download")).toLongLong(),
                                              .total = map.value(QStringLiteral("total")).toLongLong(),
                                              .expire = map.value(QStringLiteral("expire")).toLongLong()};
    }
    // The file is written before the controller hears of the profile, so it is there when
    // something reacts to the new entry.
    writeFile(QStringLiteral("profiles/%1.yaml").arg(p.id),
              map.value(QStringLiteral("text"), QString::fromUtf8(kPlan)).toString());
    m_root->controller().putProfile(p);
    const QString zone = map.value(QStringLiteral("zone")).toString();
    if (!zone.isEmpty()) {
        try {
            managed::ManagedProfileState(m_preferences->store()).saveManagedProfile(p.id, zone);
        } catch (const std::exception& e) {
            qWarning("screen rig: %s", e.what());
        }
        // The zone is kept in two places: the store above serves the next start, the provider here
        // the screens already open. The map is read, extended and set as a whole, so zones of
        // other profiles stay.
        QHash<qint64, QString> zones = m_root->stateRoot().read(state::managedProfileZonesProvider);
        zones.insert(p.id, zone);
        m_root->stateRoot().set(state::managedProfileZonesProvider, zones);
    }
    // Handed out as text, because a 64-bit id may be too large for a JavaScript number to hold
    // exactly.
    return QString::number(p.id);
}

// Gives a folder of the home a tiny file system and fills it, so that writes there fail for want
// of room. Mounting needs root; without it the answer is false and a case should skip. What was in
// the folder before is hidden until stop() unmounts it.
bool ScreenRig::fillFolder(const QString& path) {
    const QString folder = insideHome(m_home.get(), path);
    if (folder.isEmpty() || ::geteuid() != 0) {
        return false;
    }
    // A second call must not mount again: the new, empty file system would cover the full one.
    if (m_fullFolders.contains(folder)) {
        return true;
    }
    QDir().mkpath(folder);
    const QByteArray where = QFile::encodeName(folder);
    if (::mount("varnel-screen-rig", where.constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                "size=64k,mode=0700") != 0) {
        return false;
    }
    m_fullFolders.append(folder);
    // Whatever room the file system has goes to one file.
    QFile filler(folder + QStringLiteral("/filler"));
    if (filler.open(QIODevice::WriteOnly)) {
        // Each block is flushed, because QFile buffers and would report a write as done before the
        // system has refused it. 64k hold 16 blocks of 4096, so the loop ends after 16 rounds at
        // the most.
        while (filler.write(QByteArray(4096, 'f')) == 4096 && filler.flush()) {
        }
    }
    return true;
}

bool ScreenRig::fileExists(const QString& path) const {
    const QString file = insideHome(m_home.get(), path);
    return !file.isEmpty() && QFileInfo(file).isFile();
}

bool ScreenRig::removeFile(const QString& path) {
    const QString file = insideHome(m_home.get(), path);
    return !file.isEmpty() && QFile::remove(file);
}

// Loads a page from its URL and has the navigator show it. True means that the call reached the
// navigator's pushPage; what that returned is not passed on.
bool ScreenRig::pushPage(QQuickItem* navigator, const QString& url, const QVariantMap& properties) {
    QQmlEngine* engine = navigator ? qmlEngine(navigator) : nullptr;
    if (!engine) {
        return false;
    }
    // The navigator is the parent, so the component lives as long as the pages that may be made
    // from it, and goes with them.
    auto* component = new QQmlComponent(engine, QUrl(url), QQmlComponent::PreferSynchronous, navigator);
    if (!component->isReady()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(url), qPrintable(component->errorString()));
        component->deleteLater();
        return false;
    }
    QVariant route;
    return QMetaObject::invokeMethod(navigator, "pushPage", Q_RETURN_ARG(QVariant, route),
                                     Q_ARG(QVariant, QVariant::fromValue(component)),
                                     Q_ARG(QVariant, QVariant(properties)), Q_ARG(QVariant, QVariant()));
}

// ---- outside names --------------------------------------------------------------------------------

int ScreenRig::startCountingServer() {
    // A second call gives the same port and keeps the counts, so several steps of a case can share
    // one server. stop() drops both.
    if (m_counter) {
        return m_counter->serverPort();
    }
    m_counter = std::make_unique<QTcpServer>();
    if (!m_counter->listen(QHostAddress::LocalHost, 0)) {
        m_counter.reset();
        return 0;
    }
    QTcpServer* raw = m_counter.get();
    QObject::connect(raw, &QTcpServer::newConnection, raw, [this, raw] {
        while (QTcpSocket* socket = raw->nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                *buffer += socket->readAll();
                while (buffer->contains("\r\n\r\n")) {
                    const qsizetype end = buffer->indexOf("\r\n\r\n") + 4;
                    // Taken before the head is removed from the buffer. "GET /a?b=1 HTTP/1.1"
                    // splits into three parts, and the middle one, query included, is the key of
                    // the count.
                    const QList<QByteArray> requestLine = buffer->left(buffer->indexOf("\r\n")).split(' ');
                    buffer->remove(0, end);
                    if (requestLine.size() >= 2) {
                        ++m_counted[QString::fromLatin1(requestLine[1])];
                    }
                    // The same answer for whatever is asked: the case wants to know that a request
                    // came, and the client has to cope with a host that offers nothing.
                    socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
                }
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    return m_counter->serverPort();
}

// The path has to be written as it stood in the request line; one that was never asked for gives
// 0.
int ScreenRig::countedRequests(const QString& path) const {
    return m_counted.value(path);
}

// Another upstream that answers at once, for plans a case writes itself. It runs until stop().
int ScreenRig::startUpstream() {
    m_upstreams.push_back(makeUpstream(0));
    return m_upstreams.back()->serverPort();
}

// Opens a tunnel through the client's mixed port and keeps it, so that the client has a live
// connection to show or close. It returns false when the port does not answer or the tunnel is
// refused.
bool ScreenRig::holdConnection(int timeoutMs) {
    if (!m_root || m_mixedPort == 0) {
        return false;
    }
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, quint16(m_mixedPort));
    if (!spinUntil([&] { return socket->state() == QAbstractSocket::ConnectedState; }, timeoutMs)) {
        return false;
    }
    socket->write("CONNECT 127.0.0.1:9 HTTP/1.1\r\nHost: 127.0.0.1:9\r\n\r\n");
    QByteArray answer;
    const bool granted = spinUntil(
        [&] {
            // The answer may come in pieces, so each turn adds what has arrived and looks for the
            // end of the head.
            answer += socket->readAll();
            return answer.contains("\r\n\r\n");
        },
        timeoutMs);
    if (!granted || !answer.startsWith("HTTP/1.1 200")) {
        qWarning().noquote() << "holdConnection:" << QString::fromLatin1(answer.left(80));
        return false;
    }
    // Until here the socket belongs to this call and closes on each early return. Kept in the list
    // it stays open until releaseConnections() or stop().
    m_held.push_back(std::move(socket));
    return true;
}

void ScreenRig::releaseConnections() {
    m_held.clear();
}

} // namespace varnel::screens
