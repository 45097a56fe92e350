#include "platform/incoming_links.h"

#include "common/print.h"
#include "platform/url_scheme.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QUrl>

namespace varnel::platform {

namespace {

// A link is one line; anything longer than this is not a link of ours.
constexpr qsizetype kMaxLineBytes = 16 * 1024;
const QByteArray kAck = QByteArrayLiteral("ok\n");

bool isOurLink(const QString& text) {
    const qsizetype colon = text.indexOf(u':');
    if (colon <= 0) {
        return false;
    }
    return kUrlSchemes.contains(text.left(colon).toLower());
}

} // namespace

IncomingLinks::IncomingLinks(QString serverName, QObject* parent)
    : QObject(parent), m_serverName(std::move(serverName)) {}

IncomingLinks::~IncomingLinks() = default;

QString IncomingLinks::serverNameFor(const QString& lockFilePath) {
    const QByteArray digest =
        QCryptographicHash::hash(lockFilePath.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("varnel-links-") + QString::fromLatin1(digest.left(24));
}

QStringList IncomingLinks::linksIn(const QStringList& arguments) {
    QStringList links;
    for (const QString& argument : arguments) {
        if (isOurLink(argument)) {
            links.append(argument);
        }
    }
    return links;
}

void IncomingLinks::addLaunchLinks(const QStringList& links) {
    for (const QString& link : links) {
        m_launchLinks.append(link);
        deliver(link);
    }
}

bool IncomingLinks::listen() {
    if (m_server && m_server->isListening()) {
        return true;
    }
    if (!m_server) {
        m_server = new QLocalServer(this);
        // Only this user may connect: on Unix the socket file is the user's alone, on Windows the pipe's ACL.
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &IncomingLinks::onNewConnection);
    }
    // The caller holds the single-instance lock, so a socket left under this name is stale.
    QLocalServer::removeServer(m_serverName);
    if (!m_server->listen(m_serverName)) {
        commonPrint().log(QStringLiteral("link listener failed: ") + m_server->errorString(),
                          LogLevel::warning);
        return false;
    }
    return true;
}

bool IncomingLinks::isListening() const {
    return m_server && m_server->isListening();
}

bool IncomingLinks::handOver(std::chrono::milliseconds wait) const {
    if (m_launchLinks.isEmpty()) {
        return true;
    }
    QElapsedTimer elapsed;
    elapsed.start();
    auto remaining = [&] { return std::max<int>(1, static_cast<int>(wait.count() - elapsed.elapsed())); };
    // The running instance may hold the lock a moment before it listens: try again until the time is up.
    while (true) {
        QLocalSocket socket;
        socket.connectToServer(m_serverName);
        if (socket.waitForConnected(remaining())) {
            QByteArray payload;
            for (const QString& link : m_launchLinks) {
                payload += link.toUtf8() + '\n';
            }
            socket.write(payload);
            if (!socket.waitForBytesWritten(remaining())) {
                return false;
            }
            int acknowledged = 0;
            QByteArray replies;
            while (acknowledged < m_launchLinks.size() && elapsed.elapsed() < wait.count()) {
                if (!socket.waitForReadyRead(remaining())) {
                    break;
                }
                replies += socket.readAll();
                acknowledged = static_cast<int>(replies.count(kAck));
            }
            return acknowledged >= m_launchLinks.size();
        }
        if (elapsed.elapsed() >= wait.count()) {
            return false;
        }
        QThread::msleep(50);
    }
}

void IncomingLinks::onNewConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        if (socket->bytesAvailable() > 0) {
            readFrom(socket);
        }
    }
}

void IncomingLinks::readFrom(QLocalSocket* socket) {
    QByteArray buffer = socket->property("varnelBuffer").toByteArray() + socket->readAll();
    qsizetype newline = 0;
    while ((newline = buffer.indexOf('\n')) >= 0) {
        const QByteArray line = buffer.left(newline).trimmed();
        buffer.remove(0, newline + 1);
        socket->write(kAck);
        const QString link = QString::fromUtf8(line);
        if (line.size() > kMaxLineBytes || !isOurLink(link)) {
            commonPrint().log(QStringLiteral("dropped a handed-over text that is not a link of ours"),
                              LogLevel::warning);
            continue;
        }
        deliver(link);
    }
    if (buffer.size() > kMaxLineBytes) {
        commonPrint().log(QStringLiteral("dropped an oversized handed-over link"), LogLevel::warning);
        socket->abort();
        return;
    }
    socket->setProperty("varnelBuffer", buffer);
}

void IncomingLinks::deliver(const QString& link) {
    if (m_listeners.empty()) {
        m_pending.append(link);
        return;
    }
    // Copy: a listener may cancel or subscribe while it runs.
    const auto listeners = m_listeners;
    for (const auto& [id, listener] : listeners) {
        if (m_listeners.count(id)) {
            listener(link);
        }
    }
}

std::uint64_t IncomingLinks::subscribe(Listener listener) {
    const std::uint64_t id = m_nextId++;
    m_listeners.emplace(id, std::move(listener));
    if (!m_pending.isEmpty()) {
        QTimer::singleShot(0, this, [this] { flushPending(); });
    }
    return id;
}

void IncomingLinks::cancel(std::uint64_t subscription) {
    m_listeners.erase(subscription);
}

void IncomingLinks::flushPending() {
    if (m_listeners.empty()) {
        return;
    }
    const QStringList pending = std::exchange(m_pending, {});
    for (const QString& link : pending) {
        deliver(link);
    }
}

} // namespace varnel::platform
