#include "auth/bootstrap_session.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QNetworkProxy>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <QCoro/QCoroTimer>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#include "auth/auth_log.h"
#include "auth/url_policy.h"
#include "bridge/http/url_text.h"
#include "bridge/json_decode.h"
#include "bridge/line_splitter.h"
#include "common/app_path.h"
#include "common/file.h"
#include "common/future.h"
#include "common/ordered_file_writer.h"
#include "common/print.h"
#include "common/timings.h"
#include "common/utils.h"
#include "common/yaml.h"
#include "models/config.h"
#include "models/core/action.h"
#include "models/core/core_params.h"
#include "platform/file_lock.h"
#include "platform/loopback_peer.h"

namespace varnel {

namespace {

constexpr int kMixedPortProbes = 50;
constexpr auto kSessionLockName = ".session.lock";
// A home directory younger than this is never swept: its run may not have locked it yet.
constexpr qint64 kSweepMinimumAgeMs = 60 * 1000;

void warn(const QString& text) {
    auth::logLine(text, LogLevel::warning);
}

bool ownedByCurrentUser(const QFileInfo& info) {
#ifdef Q_OS_UNIX
    return info.ownerId() == ::getuid();
#else
    Q_UNUSED(info);
    return true; // the temporary directory is the user's own
#endif
}

} // namespace

// ---- core path and stale homes ---------------------------------------------------------------------

std::optional<QString> auth::resolveBootstrapCorePath() {
    QStringList candidates{appPath().corePath()};
    if (testEndpointsEnabled()) {
        // Where a development build of the desktop runner leaves the core.
        candidates.append(
            QDir::current().filePath(QStringLiteral("build/windows/x64/runner/Release/OrvaneCore.exe")));
    }
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate).isFile()) {
            return candidate;
        }
    }
    return std::nullopt;
}

int auth::sweepStaleBootstrapHomes(const QString& tempRoot) {
    int removed = 0;
    const QDir root(tempRoot);
    const QFileInfoList entries =
        root.entryInfoList({QString::fromLatin1(kBootstrapHomePrefix) + QLatin1Char('*')},
                           QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink() || !entry.isDir() || !ownedByCurrentUser(entry)) {
            continue;
        }
        if (entry.lastModified().toUTC().msecsTo(now) < kSweepMinimumAgeMs) {
            continue;
        }
        // A running session holds the lock inside its directory for its whole life.
        auto lock = platform::createFileLock();
        if (!lock->tryLock(entry.absoluteFilePath() + QLatin1Char('/') + QLatin1String(kSessionLockName))) {
            continue;
        }
        lock.reset();
        if (QDir(entry.absoluteFilePath()).removeRecursively()) {
            ++removed;
        }
    }
    return removed;
}

// ---- session ---------------------------------------------------------------------------------------

BootstrapCoreSession::BootstrapCoreSession(QStringList allowedHosts, AuthBootstrapProxy proxy,
                                           BootstrapSessionOptions options, QObject* parent)
    : QObject(parent)
    , m_allowedHosts(std::move(allowedHosts))
    , m_proxy(std::move(proxy))
    , m_options(std::move(options)) {}

BootstrapCoreSession::~BootstrapCoreSession() {
    // Normally disposed already; this only makes sure nothing outlives the object.
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(static_cast<int>(timings().bootstrapExit.count()));
    }
    m_homeLock.reset();
    if (!m_homeDir.isEmpty()) {
        try {
            ownedTempFolders().remove(m_homeDir);
        } catch (const FileError&) {
            // Left to the process's end, which tries again.
        }
    }
}

quint16 BootstrapCoreSession::mixedPort() const {
    if (!m_mixedPort) {
        throw AuthBootstrapError("The bootstrap mixed port is not reserved yet.");
    }
    return *m_mixedPort;
}

quint16 BootstrapCoreSession::controlPort() const {
    return m_controlServer ? m_controlServer->serverPort() : 0;
}

qint64 BootstrapCoreSession::processId() const {
    return m_process ? m_process->processId() : 0;
}

Json BootstrapCoreSession::buildConfig() const {
    Json config = Json::object();
    config["mixed-port"] = m_mixedPort.value_or(0);
    config["allow-lan"] = false;
    config["mode"] = "rule";
    config["log-level"] = "silent";
    config["ipv6"] = false;
    config["proxies"] = Json::array({m_proxy.toKestrixProxyMap()});
    Json group = Json::object();
    group["name"] = "BOOTSTRAP";
    group["type"] = "select";
    group["proxies"] = Json::array({m_proxy.effectiveName()});
    config["proxy-groups"] = Json::array({group});
    Json rules = Json::array();
    for (const QString& host : m_allowedHosts) {
        if (!host.trimmed().isEmpty()) {
            rules.push_back(QStringLiteral("DOMAIN,%1,BOOTSTRAP").arg(host.trimmed()));
        }
    }
    rules.push_back("MATCH,REJECT");
    config["rules"] = rules;
    return config;
}

void BootstrapCoreSession::createHomeDir() {
    const QString root = appPath().tempPath();
    QDir().mkpath(root);
    static bool swept = false;
    if (!swept) {
        swept = true;
        const int removed = auth::sweepStaleBootstrapHomes(root);
        if (removed > 0) {
            auth::logLine(QStringLiteral("[AUTH] removed %1 stale bootstrap home directories").arg(removed));
        }
    }
    // A fresh, owner-only directory, which the process's end removes however it ends (the run would
    // leave it there otherwise); none is made once the end has begun.
    try {
        m_homeDir = ownedTempFolders().make(root, QString::fromLatin1(auth::kBootstrapHomePrefix));
    } catch (const FileError& e) {
        warn(QStringLiteral("[AUTH] ") + QString::fromUtf8(e.what()));
        throw AuthBootstrapError("Cannot create the bootstrap home directory.");
    }
    auto lock = platform::createFileLock();
    if (!lock->tryLock(QDir(m_homeDir).filePath(QString::fromLatin1(kSessionLockName)))) {
        throw AuthBootstrapError("Cannot lock the bootstrap home directory.");
    }
    m_homeLock = std::move(lock);
}

quint16 BootstrapCoreSession::reserveTcpPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) {
        throw AuthBootstrapError("Cannot reserve a port for the bootstrap proxy listener.");
    }
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

void BootstrapCoreSession::initServer() {
    auto* server = new QTcpServer(this);
    if (!server->listen(QHostAddress::LocalHost, 0)) {
        delete server;
        return;
    }
    connect(server, &QTcpServer::newConnection, this, &BootstrapCoreSession::onNewConnection);
    m_controlServer = server;
}

void BootstrapCoreSession::onNewConnection() {
    QTcpServer* server = m_controlServer;
    while (server && server->hasPendingConnections()) {
        QTcpSocket* socket = server->nextPendingConnection();
        // The process may still count as starting when its first connection comes in.
        const bool fromOurCore =
            !m_controlSocket && m_process && m_process->state() != QProcess::NotRunning &&
            platform::loopbackPeerOwnedBy(m_process->processId(), socket->peerPort(), server->serverPort());
        if (!fromOurCore) {
            warn(
                QStringLiteral("[AUTH] bootstrap control connection refused: not from the core of this run"));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The one connection of the run: nobody else can connect after it.
        server->close();
        attachSocket(socket);
    }
}

void BootstrapCoreSession::attachSocket(QTcpSocket* socket) {
    socket->setParent(this);
    m_controlSocket = socket;
    auto splitter = std::make_shared<bridge::LineSplitter>();
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, splitter]() {
        for (const QByteArray& line : splitter->feed(socket->readAll())) {
            handleLine(line);
        }
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket, splitter]() {
        for (const QByteArray& line : splitter->feed(socket->readAll())) {
            handleLine(line);
        }
        if (auto rest = splitter->finish()) {
            handleLine(*rest);
        }
        completeAllPending();
    });
    m_connectionReady.resolve(true);
}

void BootstrapCoreSession::handleLine(const QByteArray& raw) {
    const std::string_view line =
        bridge::trimLine(std::string_view(raw.constData(), static_cast<size_t>(raw.size())));
    if (line.empty()) {
        return;
    }
    ActionResult result;
    try {
        result = bridge::decodeReply(line).result;
    } catch (const std::exception&) {
        return; // not a JSON object of the protocol
    }
    // Pushed events (empty id) and lines without an id belong to no call.
    if (!result.id || result.id->isEmpty()) {
        return;
    }
    const auto it = m_pending.find(*result.id);
    if (it == m_pending.end()) {
        return;
    }
    Pending pending = it.value();
    m_pending.erase(it);
    if (pending.slot.isResolved()) {
        return;
    }
    const Json& data = result.data.json();
    if (result.code == ResultType::error) {
        *pending.error = data.is_string() ? QString::fromStdString(data.get_ref<const std::string&>())
                         : data.is_null() ? QStringLiteral("Bootstrap core request failed.")
                                          : QString::fromStdString(data.dump());
        pending.slot.resolve(std::nullopt);
        return;
    }
    pending.slot.resolve(data);
}

void BootstrapCoreSession::completeAllPending() {
    auto pending = std::exchange(m_pending, {});
    for (auto& entry : pending) {
        entry.slot.resolve(std::nullopt);
    }
}

void BootstrapCoreSession::startProcess() {
    if (!m_controlServer) {
        throw AuthBootstrapError("Bootstrap control server is not ready.");
    }
    const auto path = m_options.corePath ? m_options.corePath() : auth::resolveBootstrapCorePath();
    if (!path) {
        throw AuthBootstrapError("Bootstrap core executable was not found.");
    }
    auto* process = new QProcess(this);
    process->setProgram(*path);
    process->setArguments({QString::number(m_controlServer->serverPort())});
    process->setProcessChannelMode(QProcess::SeparateChannels);
    connect(process, &QProcess::readyReadStandardOutput, process,
            [process]() { process->readAllStandardOutput(); });
    connect(process, &QProcess::readyReadStandardError, process, [process]() {
        const QString text = QString::fromUtf8(process->readAllStandardError()).trimmed();
        if (!text.isEmpty()) {
            warn(QStringLiteral("bootstrap-core: ") + redactUrls(text));
        }
    });
    m_process = process;
    process->start();
}

QCoro::Task<std::optional<Json>> BootstrapCoreSession::invoke(ActionMethod method, QString data) {
    auto ready = m_connectionReady;
    const auto connected = co_await ready.wait(timings().bootstrapCall);
    if (!connected) {
        throw TimeoutError("The bootstrap core did not connect in time.");
    }
    if (!m_controlSocket || m_controlSocket->state() != QAbstractSocket::ConnectedState) {
        co_return std::nullopt;
    }
    const QString id = enumNameQ(method) + QLatin1Char('#') + utils().id();
    Pending pending;
    pending.error = std::make_shared<QString>();
    m_pending.insert(id, pending);
    Json payload = method == ActionMethod::shutdown ? Json(false) : Json(data.toStdString());
    const Action action{.method = method, .data = JsonValue(std::move(payload)), .id = id};
    m_controlSocket->write(QByteArray::fromStdString(action.toLine()) + '\n');
    auto slot = pending.slot;
    const auto reply = co_await slot.wait(timings().bootstrapCall);
    m_pending.remove(id);
    if (!pending.error->isEmpty()) {
        throw AuthBootstrapError(pending.error->toStdString());
    }
    if (!reply) {
        co_return std::nullopt;
    }
    co_return *reply;
}

QCoro::Task<void> BootstrapCoreSession::waitForMixedPort() {
    const quint16 port = mixedPort();
    for (int attempt = 0; attempt < kMixedPortProbes; ++attempt) {
        QTcpSocket probe;
        probe.setProxy(QNetworkProxy::NoProxy);
        bridge::Slot<bool> outcome;
        connect(&probe, &QTcpSocket::connected, &probe, [outcome]() mutable { outcome.resolve(true); });
        connect(&probe, &QTcpSocket::errorOccurred, &probe, [outcome]() mutable { outcome.resolve(false); });
        probe.connectToHost(QHostAddress::LocalHost, port);
        auto waiting = outcome;
        const auto connected = co_await waiting.wait(timings().bootstrapCall);
        probe.abort();
        if (connected && *connected) {
            co_return;
        }
        co_await QCoro::sleepFor(timings().bootstrapPortProbe);
    }
    throw AuthBootstrapError("Bootstrap proxy listener did not become ready.");
}

QCoro::Task<void> BootstrapCoreSession::start() {
    QPointer<BootstrapCoreSession> self(this);
    createHomeDir();
    m_mixedPort = reserveTcpPort();
    // Written on a worker (its sync waits for the disk), and on disk before the core is started.
    try {
        QCoro::Task<void> writing = safeWriteInOrder(QDir(m_homeDir).filePath(QStringLiteral("config.yaml")),
                                                     yaml().encodeToQString(buildConfig()).toUtf8());
        co_await std::move(writing);
    } catch (const FileError& e) {
        throw AuthBootstrapError(std::string("Cannot write the bootstrap configuration: ") + e.what());
    }
    if (!self) {
        throw AuthBootstrapError("The bootstrap run ended before its core was started.");
    }
    initServer();
    if (m_options.onListening && m_controlServer) {
        m_options.onListening(m_controlServer->serverPort());
    }
    startProcess();

    // The core connects back, or ends, or the time runs out.
    bridge::Slot<bool> gate;
    auto ready = m_connectionReady;
    [](bridge::Slot<bool> r, bridge::Slot<bool> g) -> QCoro::Task<void> {
        if (co_await r.wait(timings().bootstrapConnect)) {
            g.resolve(true);
        }
    }(ready, gate);
    QPointer<QProcess> process = m_process;
    auto ended = connect(process, &QProcess::finished, this,
                         [gate](int, QProcess::ExitStatus) mutable { gate.resolve(false); });
    connect(process, &QProcess::errorOccurred, this, [gate](QProcess::ProcessError error) mutable {
        if (error == QProcess::FailedToStart) {
            gate.resolve(false);
        }
    });
    const auto outcome = co_await gate.wait(timings().bootstrapConnect);
    if (!self) {
        co_return;
    }
    disconnect(ended);
    if (!outcome) {
        throw TimeoutError(QStringLiteral("The bootstrap core did not connect back within %1 ms")
                               .arg(timings().bootstrapConnect.count())
                               .toStdString());
    }
    if (!*outcome) {
        throw AuthBootstrapError("The bootstrap core ended before it connected.");
    }

    const InitParams init{.homeDir = m_homeDir, .version = 1};
    const auto initialised =
        co_await invoke(ActionMethod::initKestrix, QString::fromStdString(init.toJson().dump()));
    if (!initialised || !initialised->is_boolean() || !initialised->get<bool>()) {
        throw AuthBootstrapError("Failed to initialize bootstrap core.");
    }
    const SetupParams setup{.selectedMap = {}, .testUrl = defaultTestUrl()};
    const auto setupReply =
        co_await invoke(ActionMethod::setupConfig, QString::fromStdString(setup.toJson().dump()));
    if (setupReply && setupReply->is_string() && !setupReply->get_ref<const std::string&>().empty()) {
        throw AuthBootstrapError(setupReply->get<std::string>());
    }
    if (setupReply && !setupReply->is_string() && !setupReply->is_null()) {
        throw AuthBootstrapError("Unexpected reply of the bootstrap core to its setup.");
    }
    const auto listening = co_await invoke(ActionMethod::startListener);
    if (!listening || !listening->is_boolean() || !listening->get<bool>()) {
        throw AuthBootstrapError("Failed to start bootstrap listener.");
    }
    co_await waitForMixedPort();
}

QCoro::Task<void> BootstrapCoreSession::killProcessAndWait() {
    QPointer<QProcess> process = m_process;
    m_process = nullptr;
    if (!process) {
        co_return;
    }
    if (process->state() != QProcess::NotRunning) {
        bridge::Slot<bool> exited;
        connect(process, &QProcess::finished, this,
                [exited](int, QProcess::ExitStatus) mutable { exited.resolve(true); });
        process->kill();
        co_await exited.wait(timings().bootstrapExit);
    }
    if (process) {
        process->disconnect(this);
        process->deleteLater();
    }
}

QCoro::Task<void> BootstrapCoreSession::dispose() {
    if (m_disposed) {
        co_return;
    }
    m_disposed = true;
    QPointer<BootstrapCoreSession> self(this);
    completeAllPending();

    auto step = [](const char* what, const std::exception& e) {
        warn(QStringLiteral("bootstrap cleanup ignored: %1: %2")
                 .arg(QLatin1String(what), QString::fromUtf8(e.what())));
    };
    // Asking the core to stop only makes sense over a live connection; without one the calls could
    // only wait out their limits.
    const bool connected = m_controlSocket && m_controlSocket->state() == QAbstractSocket::ConnectedState;
    if (connected) {
        try {
            co_await invoke(ActionMethod::stopListener);
        } catch (const std::exception& e) {
            step("stopListener", e);
        }
    }
    if (self && connected && m_controlSocket && m_controlSocket->state() == QAbstractSocket::ConnectedState) {
        try {
            co_await invoke(ActionMethod::shutdown);
        } catch (const std::exception& e) {
            step("shutdown", e);
        }
    }
    if (!self) {
        co_return;
    }
    if (m_controlSocket) {
        m_controlSocket->disconnect(this);
        m_controlSocket->abort();
        m_controlSocket->deleteLater();
        m_controlSocket = nullptr;
    }
    if (m_controlServer) {
        m_controlServer->close();
        m_controlServer->deleteLater();
        m_controlServer = nullptr;
    }
    co_await killProcessAndWait();
    if (!self) {
        co_return;
    }
    m_homeLock.reset();
    if (!m_homeDir.isEmpty()) {
        try {
            ownedTempFolders().remove(m_homeDir);
        } catch (const std::exception& e) {
            step("home directory", e);
        }
        if (!QFileInfo::exists(m_homeDir)) {
            m_homeDir.clear();
        }
    }
}

} // namespace varnel
