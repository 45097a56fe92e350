#include "bridge/core_service.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <chrono>

#include "bridge/core_event_manager.h"
#include "bridge/line_splitter.h"
#include "bridge/process_exit.h"
#include "common/app_path.h"
#include "common/function.h"
#include "common/print.h"
#include "common/timings.h"
#include "common/utils.h"
#include "platform/process_wait.h"
#include "platform/service/helper_service.h"
#include "platform/service/pinned_file.h"

namespace varnel {

namespace {

QString methodName(ActionMethod method) {
    return enumNameQ(method);
}

} // namespace

CoreService::CoreService(CoreServiceOptions options, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_helper(m_options.helperPort) {
    _initServer();
}

CoreService::~CoreService() {
    m_destroyed = true;
    killProcess();
    if (auto connection = m_connection.value(); connection && *connection) {
        delete connection->data();
    }
}

CoreEventManager& CoreService::events() {
    return m_options.eventManager ? *m_options.eventManager : coreEventManager();
}

HelperService& CoreService::helper() {
    return m_options.helperService ? *m_options.helperService : helperService();
}

quint16 CoreService::listenerPort() const {
    const auto& server = m_listener.value();
    return server && *server ? (*server)->serverPort() : 0;
}

// ---- listener and connection ---------------------------------------------------------------------

QCoro::Task<void> CoreService::_initServer() {
    QPointer<CoreService> self(this);
    auto attempt = [self]() -> QCoro::Task<QTcpServer*> {
        if (!self) {
            co_return nullptr;
        }
        self->_deleteSocketFile();
        auto* server = new QTcpServer(self);
        if (!server->listen(self->m_options.listenAddress, 0)) {
            delete server;
            co_return nullptr;
        }
        co_return server;
    };
    // Named locals, not temporaries inside the co_await expression (g++ 12 destroys those twice).
    auto unbound = [](QTcpServer* const& s) { return s == nullptr; };
    QCoro::Task<QTcpServer*> binding = retry<QTcpServer*>(attempt, unbound);
    QTcpServer* server = co_await std::move(binding);
    if (!self) {
        co_return;
    }
    if (!server) {
        // Without a listener the core can never connect: nothing of the client would work.
        exitProcess(1, QStringLiteral("Core listener could not be bound on %1; exiting")
                           .arg(m_options.listenAddress.toString()));
        co_return;
    }
    connect(server, &QTcpServer::newConnection, this, &CoreService::onNewConnection);
    m_listener.resolve(server);
}

void CoreService::onNewConnection() {
    auto* server = qobject_cast<QTcpServer*>(sender());
    while (server && server->hasPendingConnections()) {
        QTcpSocket* socket = server->nextPendingConnection();
        if (!m_acceptConnection) {
            // Nobody waits for a core: whatever connected is not the core we started.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        m_acceptConnection = false;
        _attachSocket(socket);
    }
}

void CoreService::_destroySocket() {
    if (!m_connection.isResolved()) {
        return;
    }
    QPointer<bridge::ControlConnection> old = *m_connection.value();
    m_connection = bridge::Slot<QPointer<bridge::ControlConnection>>();
    if (!old) {
        return;
    }
    if (old->inputEnded()) {
        // Its end was published and it delivers nothing more; this may run inside its own end
        // handler, so it goes once that has returned.
        old->deleteLater();
        return;
    }
    // Closed when this returns: the reader thread has let go of the socket.
    delete old.data();
    // Closing ends the old connection's input, which is published like any other end.
    connectionInputEnded();
}

void CoreService::_attachSocket(QTcpSocket* socket) {
    _destroySocket();
    bridge::ControlConnection::Handlers handlers;
    handlers.reply = [this](bridge::DecodedReply reply) {
        try {
            handleReply(std::move(reply));
        } catch (const std::exception&) {
            // An event that cannot be read is dropped like an undecodable line.
        }
    };
    handlers.ended = [this] { connectionInputEnded(); };
    handlers.dropped = [](int count, qsizetype limit) {
        commonPrint().log(
            QStringLiteral("[CORE] dropped %1 line(s) longer than %2 bytes").arg(count).arg(limit),
            LogLevel::warning);
    };
    // Asked on the reader thread for each getProxies reply.
    auto wantsProxies = [calls = m_proxiesCalls](const QString& id) {
        QMutexLocker lock(&calls->mutex);
        return calls->ids.contains(id);
    };
    auto* connection = new bridge::ControlConnection(socket, m_options.maxLineBytes, std::move(wantsProxies),
                                                     std::move(handlers), this);
    m_connection.resolve(QPointer<bridge::ControlConnection>(connection));
    m_connectionOrGone.resolve(true);
}

void CoreService::connectionInputEnded() {
    // Only the current connection's own end finds it still in the slot: one this side closes was taken
    // out first (_destroySocket). The core closed it, so nothing will answer any more.
    if (m_connection.isResolved()) {
        coreGone(QStringLiteral("the core closed its connection"));
    }
    _handleInvokeCrashEvent();
    m_connectionEnded.resolve(true);
}

void CoreService::coreGone(const QString& reason) {
    if (!m_gone.isResolved()) {
        commonPrint().log(QStringLiteral("[CORE] gone: ") + reason, LogLevel::warning);
        m_gone.resolve(true);
        m_connectionOrGone.resolve(false);
    }
    // When the process ended first, closing the connection now still publishes its end (the crash
    // event).
    _destroySocket();
    // Nothing will answer them: waiting out each call's limit would only hold its caller.
    _clearCompleter();
}

void CoreService::_handleInvokeCrashEvent() {
    events().sendEvent(CoreEvent{.type = CoreEventType::crash, .data = Json(kConnectionEndedText)});
}

void CoreService::_clearCompleter() {
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        it->slot.resolve(nullptr);
    }
}

// ---- replies ------------------------------------------------------------------------------------

void CoreService::forgetProxiesCall(const QString& id) {
    QMutexLocker lock(&m_proxiesCalls->mutex);
    m_proxiesCalls->ids.remove(id);
}

void CoreService::handleResult(ActionResult result) {
    handleReply(bridge::DecodedReply{std::move(result), std::nullopt});
}

void CoreService::handleReply(bridge::DecodedReply reply) {
    PendingCall* pending = nullptr;
    if (reply.result.id) {
        auto it = m_pending.find(*reply.result.id);
        if (it != m_pending.end()) {
            pending = &it.value();
        }
    }
    if (reply.request) {
        // Read on the reader thread as well: "close all" brings back thousands at once.
        events().sendRequest(std::move(*reply.request));
    } else if (reply.event) {
        // Read where the line was (the control connection's reader): hundreds a second under load,
        // each ended connection one. No call waits for an event line: calls have ids of their own.
        events().sendEvent(std::move(*reply.event));
    } else if (reply.result.isEvent()) {
        // Hundreds of events a second under load (each ended connection is one): the event takes the
        // decoded tree over unless a call waits for this line too.
        events().sendEvent(pending ? CoreEvent::fromJson(reply.result.data.json())
                                   : CoreEvent::fromJson(std::move(reply.result.data).take()));
    }
    if (pending && !pending->slot.isResolved()) {
        // A reply of the wrong JSON type leaves the call waiting until its limit.
        if (replyFits(pending->shape, reply.result.data.json())) {
            if (pending->wantsProxies) {
                forgetProxiesCall(*reply.result.id);
            }
            pending->slot.resolve(std::make_shared<bridge::DecodedReply>(std::move(reply)));
        }
    }
}

// ---- calls ---------------------------------------------------------------------------------------

QCoro::Task<bool> CoreService::waitForConnection(Millis limit) {
    if (m_connection.isResolved()) {
        co_return true;
    }
    if (m_gone.isResolved()) {
        co_return false;
    }
    // One wait for whichever comes first: the connection (true) or the news that the core is gone
    // (false). Nothing of it outlives the answer: no second wait is left running until its limit.
    if (m_connectionOrGone.isResolved()) {
        m_connectionOrGone = bridge::Slot<bool>();
    }
    auto gate = m_connectionOrGone;
    const auto outcome = co_await gate.wait(limit);
    co_return outcome.value_or(false);
}

QCoro::Task<void> CoreService::sendMessage(QByteArray line) {
    auto slot = m_connection;
    auto connection = co_await slot.wait();
    if (connection && *connection) {
        (*connection)->write(std::move(line));
    }
}

QCoro::Task<CoreService::SharedReply> CoreService::request(ActionMethod method, Json data, Millis timeout,
                                                           bool wantsProxies) {
    const QString id = methodName(method) + u'#' + utils().id();
    PendingCall call;
    call.shape = replyShape(method);
    call.wantsProxies = wantsProxies;
    auto slot = call.slot;
    m_pending.insert(id, call);
    if (wantsProxies) {
        QMutexLocker lock(&m_proxiesCalls->mutex);
        m_proxiesCalls->ids.insert(id);
    }
    // The entry stays until its limit plus the clean-up delay, answered or not; a late reply is
    // still decoded (and its event published) but its value is discarded.
    QPointer<CoreService> self(this);
    QTimer::singleShot(timeout + timings().timeoutCleanupDelay, this, [self, id]() {
        if (!self) {
            return;
        }
        auto it = self->m_pending.find(id);
        if (it != self->m_pending.end()) {
            it->slot.resolve(nullptr);
            self->m_pending.erase(it);
        }
        self->forgetProxiesCall(id);
    });
    const Action action{.method = method, .data = std::move(data), .id = id};
    sendMessage(QByteArray::fromStdString(action.toLine()));
    auto answer = co_await slot.wait(timeout);
    co_return answer ? *answer : nullptr;
}

QCoro::Task<std::optional<ActionResult>> CoreService::invoke(ActionMethod method, Json data, Millis timeout) {
    SharedReply reply = co_await request(method, std::move(data), timeout, false);
    if (!reply) {
        co_return std::nullopt;
    }
    co_return std::move(reply->result);
}

QCoro::Task<std::optional<ProxiesData>> CoreService::invokeProxies(Millis timeout) {
    SharedReply reply = co_await request(ActionMethod::getProxies, nullptr, timeout, true);
    if (!reply) {
        co_return std::nullopt;
    }
    if (reply->proxies) {
        co_return std::move(*reply->proxies);
    }
    co_return proxiesFromReply(std::move(reply->result));
}

// ---- process -------------------------------------------------------------------------------------

QCoro::Task<QString> CoreService::preload() {
    try {
        co_await start();
    } catch (const CoreConnectError& e) {
        co_return QString::fromStdString(e.what());
    }
    co_return QString();
}

QCoro::Task<bool> CoreService::mayStartThroughHelper() {
    if (m_expectedDigest.isEmpty()) {
        co_return false;
    }
    const bool helperRuns = co_await helper().checkIsAdmin();
    co_return helperRuns;
}

void CoreService::launchChild(const QString& corePath, const QString& arg) {
    auto* process = new QProcess(this);
    process->setProgram(corePath);
    process->setArguments({arg});
    process->setProcessChannelMode(QProcess::SeparateChannels);
    connect(process, &QProcess::readyReadStandardOutput, process,
            [process]() { process->readAllStandardOutput(); });
    connect(process, &QProcess::readyReadStandardError, process, [process]() {
        const QByteArray chunk = process->readAllStandardError();
        auto text = bridge::decodeUtf8Strict(chunk);
        if (text && !text->isEmpty()) {
            commonPrint().log(*text, LogLevel::warning);
        }
    });
    // Its end is the earliest sign that the core is gone (killProcess disconnects this first, so a
    // shutdown of ours never arrives here).
    connect(process, &QProcess::finished, this, [this, process](int code, QProcess::ExitStatus status) {
        if (m_process == process && m_connection.isResolved()) {
            coreGone(status == QProcess::NormalExit ? QStringLiteral("the core exited with code %1").arg(code)
                                                    : QStringLiteral("the core crashed"));
        }
    });
    m_process = process;
    process->start();
}

QCoro::Task<void> CoreService::start() {
    QPointer<CoreService> self(this);
    if (m_process) {
        co_await shutdown(false);
    }
    auto listener = m_listener;
    auto server = co_await listener.wait();
    if (!self || !server || !*server) {
        co_return;
    }
    const QString corePath = m_options.corePath ? m_options.corePath() : appPath().corePath();
    const QString arg = QString::number((*server)->serverPort());
    // From here on the one connection of this core is accepted, and calls wait for it again.
    m_acceptConnection = true;
    if (m_gone.isResolved()) {
        m_gone = bridge::Slot<bool>();
    }
    const bool throughHelper = co_await mayStartThroughHelper();
    if (!self) {
        co_return;
    }
    if (throughHelper) {
        // The helper runs the core with elevated rights: hand it only the core this build expects,
        // hashed right before the request and held unchanged until the helper has answered.
        const PinnedFile pinned(corePath);
        if (pinned.sha256() == m_expectedDigest) {
            const bool started = co_await m_helper.startCoreByHelper(arg, corePath);
            if (started) {
                co_return; // the helper's core connects later; calls wait for it
            }
        }
    }
    if (!self) {
        co_return;
    }
    launchChild(corePath, arg);
    QPointer<QProcess> process = m_process;
    const bool launched = co_await platform::waitForProcessStart(process.data(), timings().coreStartWait);
    if (!self) {
        co_return;
    }
    if (!launched || !process) {
        const QString reason = process ? process->errorString() : QStringLiteral("core process vanished");
        m_acceptConnection = false;
        killProcess();
        coreGone(QStringLiteral("not started: ") + reason);
        throw std::runtime_error(
            QStringLiteral("Cannot start the core %1: %2").arg(corePath, reason).toStdString());
    }

    // Wait for the connection, at most coreStartWait, and no longer than the process lives.
    bridge::Slot<bool> gate;
    auto connection = m_connection;
    [](bridge::Slot<QPointer<bridge::ControlConnection>> c, bridge::Slot<bool> g) -> QCoro::Task<void> {
        if (co_await c.wait(timings().coreStartWait)) {
            g.resolve(true);
        }
    }(connection, gate);
    auto exitConnection = connect(process, &QProcess::finished, this,
                                  [gate](int, QProcess::ExitStatus) mutable { gate.resolve(false); });
    if (process->state() == QProcess::NotRunning) {
        gate.resolve(false);
    }
    const auto outcome = co_await gate.wait(timings().coreStartWait);
    if (!self) {
        co_return;
    }
    disconnect(exitConnection);
    if (outcome && *outcome) {
        co_return;
    }
    m_acceptConnection = false;
    QString reason;
    if (outcome) {
        reason =
            process && process->exitStatus() == QProcess::NormalExit
                ? QStringLiteral("The core exited with code %1 before it connected").arg(process->exitCode())
                : QStringLiteral("The core ended before it connected");
    } else {
        reason = QStringLiteral("The core did not connect within %1 ms").arg(timings().coreStartWait.count());
    }
    killProcess();
    coreGone(reason);
    throw CoreConnectError(reason.toStdString());
}

void CoreService::killProcess() {
    if (!m_process) {
        return;
    }
    QProcess* process = std::exchange(m_process, nullptr);
    process->disconnect(this);
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        // Reaped when it ends; the object goes with it (or with the service at the latest).
        connect(process, &QProcess::finished, process, &QObject::deleteLater);
    } else {
        process->deleteLater();
    }
}

QCoro::Task<bool> CoreService::shutdown(bool wait) {
    if (!m_connection.isResolved() && !m_process) {
        co_return false;
    }
    QPointer<CoreService> self(this);
    const bool hadConnection = m_connection.isResolved();
    m_connectionEnded = bridge::Slot<bool>();
    auto ended = m_connectionEnded;
    m_acceptConnection = false;
    _destroySocket();
    _clearCompleter();
    co_await m_helper.stopCoreByHelper();
    if (!self) {
        co_return true;
    }
    QPointer<QProcess> process = m_process;
    killProcess();
    if (!wait) {
        co_return true;
    }
    if (hadConnection) {
        co_await ended.wait(timings().coreProcessExit);
    }
    // A killed core must be gone before anyone replaces or starts its executable again.
    if (process && process->state() != QProcess::NotRunning) {
        bridge::Slot<bool> exited;
        connect(process, &QProcess::finished, this,
                [exited](int, QProcess::ExitStatus) mutable { exited.resolve(true); });
        co_await exited.wait(timings().coreProcessExit);
    }
    co_return true;
}

QCoro::Task<bool> CoreService::destroy() {
    QPointer<CoreService> self(this);
    auto listener = m_listener;
    auto server = co_await listener.wait();
    if (!self) {
        co_return true;
    }
    co_await shutdown(false);
    if (self && server && *server) {
        (*server)->close();
    }
    if (self) {
        _deleteSocketFile();
    }
    co_return true;
}

namespace {
// A free coroutine (not a capturing lambda): its frame must not refer to a callable that may go away.
QCoro::Task<bool> pingExpected(CoreService* service) {
    const bool answered = co_await service->helperClient().pingHelper(service->expectedCoreDigest());
    co_return answered;
}
} // namespace

CoreService& coreService() {
    static auto* instance = [] {
        auto* service = new CoreService({}, QCoreApplication::instance());
        // The platform's helper check asks the running helper for the digest this build expects.
        helperService().setPing([service]() { return pingExpected(service); });
        return service;
    }();
    return *instance;
}

} // namespace varnel
