#pragma once
// The desktop implementation of the core protocol: a loopback listener, the one core connection, the
// pending calls by request id, and the core process (a child, or started by the helper service).
//
// A control connection is accepted only while a core start waits for one, and only one: any other
// connection is closed at once, so another local program cannot take the core's place.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "bridge/control_connection.h"
#include "bridge/core_handler_interface.h"
#include "bridge/helper_client.h"
#include "bridge/json_decode.h"
#include "bridge/line_splitter.h"
#include "bridge/slot.h"

class QTcpServer;
class QTcpSocket;
class QProcess;

namespace varnel {

class CoreEventManager;
class HelperService;

// Raised by start when the core did not connect back in time or ended before connecting; preload
// answers its text.
class CoreConnectError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The crash event's text when the core's connection ends (the core closed it, or its process ended).
inline constexpr const char* kConnectionEndedText = "socket done";

struct CoreServiceOptions {
    QHostAddress listenAddress = QHostAddress(QHostAddress::LocalHost);
    std::function<QString()> corePath; // default: appPath().corePath()
    quint16 helperPort = HelperServiceClient::kDefaultPort;
    HelperService* helperService = nullptr;   // default: the platform's
    CoreEventManager* eventManager = nullptr; // default: coreEventManager()
    // A longer line from the core is dropped (logged) and the connection read on.
    qsizetype maxLineBytes = bridge::LineSplitter::kMaxLineBytes;
};

class CoreService : public QObject, public CoreHandlerInterface {
    Q_OBJECT
public:
    explicit CoreService(CoreServiceOptions options = {}, QObject* parent = nullptr);
    ~CoreService() override;

    // The expected SHA-256 of the core (lower-case hex) that the helper service must report; only a
    // core with exactly this digest is started through the helper.
    void setExpectedCoreDigest(const QString& digest) { m_expectedDigest = digest.toLower(); }
    QString expectedCoreDigest() const { return m_expectedDigest; }

    // ---- protocol ----
    bool isConnected() const override { return m_connection.isResolved(); }
    // The core is known to be gone: it ended, closed its connection, or did not connect when started.
    // Until the next start every call answers none at once instead of waiting for a connection.
    bool isCoreGone() const { return m_gone.isResolved(); }
    // Waits for the current connection (without a bound) and writes the text and a line feed.
    QCoro::Task<void> sendMessage(QByteArray line);
    void handleResult(ActionResult result);
    // The port the listener is bound to; 0 before it is bound.
    quint16 listenerPort() const;
    int pendingCallCount() const { return static_cast<int>(m_pending.size()); }

    // ---- process ----
    // Starts the core; the empty text on success, else the reason it did not connect back. A core
    // that cannot be launched at all raises.
    QCoro::Task<QString> preload();
    QCoro::Task<void> start();
    // False when there was nothing to stop.
    QCoro::Task<bool> shutdown(bool wait);
    // Stops the core and closes the listener for good.
    QCoro::Task<bool> destroy();

    HelperServiceClient& helperClient() { return m_helper; }
    bool hasCoreProcess() const { return m_process != nullptr; }

protected:
    QCoro::Task<bool> waitForConnection(Millis limit) override;
    QCoro::Task<std::optional<ActionResult>> invoke(ActionMethod method, Json data, Millis timeout) override;
    // Its reply, when read on a worker, is read into the proxies record there.
    QCoro::Task<std::optional<ProxiesData>> invokeProxies(Millis timeout) override;

private:
    // A reply is handed to its one waiting call through a shared pointer, which the call empties:
    // a large reply is neither copied on the UI thread nor kept until the entry's clean-up.
    using SharedReply = std::shared_ptr<bridge::DecodedReply>;
    struct PendingCall {
        bridge::Slot<SharedReply> slot; // resolved with nullptr: no reply
        ReplyShape shape = ReplyShape::any;
        bool wantsProxies = false; // a getProxies call that takes the reply read ahead as its record
    };

    QCoro::Task<void> _initServer();
    void onNewConnection();
    void _attachSocket(QTcpSocket* socket);
    void _destroySocket();
    void _clearCompleter();
    void _handleInvokeCrashEvent();
    // Fails every pending call now and makes later calls fail at once (see isCoreGone).
    void coreGone(const QString& reason);
    void _deleteSocketFile() {}
    void handleReply(bridge::DecodedReply reply);
    // The input of the current connection ended: published once per connection. An end the core
    // caused (the connection was still current) makes the core gone.
    void connectionInputEnded();
    void forgetProxiesCall(const QString& id);
    QCoro::Task<SharedReply> request(ActionMethod method, Json data, Millis timeout, bool wantsProxies);
    // The helper service runs and answers, and this build knows the digest it must report.
    QCoro::Task<bool> mayStartThroughHelper();
    void launchChild(const QString& corePath, const QString& arg);
    void killProcess();
    CoreEventManager& events();
    HelperService& helper();

    CoreServiceOptions m_options;
    HelperServiceClient m_helper;
    QString m_expectedDigest;

    // The ids of the getProxies calls waiting now; the reader thread reads their replies ahead into
    // the proxies record.
    struct ProxiesCalls {
        QMutex mutex;
        QSet<QString> ids;
    };

    bridge::Slot<QTcpServer*> m_listener;
    // The connection is read on a thread of its own (ControlConnection); this object stays here.
    bridge::Slot<QPointer<bridge::ControlConnection>> m_connection;
    bridge::Slot<bool> m_connectionEnded;
    bridge::Slot<bool> m_gone;
    // The next change a call waiting for the connection needs: true once connected, false once gone.
    // Replaced by the next waiter once resolved while neither holds any more.
    bridge::Slot<bool> m_connectionOrGone;
    // Set while a start waits for the core to connect back; cleared by the one accepted connection.
    bool m_acceptConnection = false;
    QHash<QString, PendingCall> m_pending;
    std::shared_ptr<ProxiesCalls> m_proxiesCalls = std::make_shared<ProxiesCalls>();
    QProcess* m_process = nullptr;
    bool m_destroyed = false;
};

// The process-wide instance, created (and its listener bound) on first use.
CoreService& coreService();

} // namespace varnel
