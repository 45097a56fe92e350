#include "platform/incoming_links.h"

#include "common/print.h"
#include "platform/url_scheme.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <map>
#include <set>

#ifdef Q_OS_WIN
#include "platform/windows/win_services.h"
#else
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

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

#ifndef Q_OS_WIN
// A folder in which no other user can create (or replace) a name: ours, not a link, and writable by
// nobody else.
bool onlyOursCanCreateIn(const QString& folder) {
    struct stat info {};
    if (folder.isEmpty() || ::lstat(QFile::encodeName(folder).constData(), &info) != 0) {
        return false;
    }
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 0022) == 0;
}

// The peer of a connected local socket runs as this user.
bool peerIsThisUser(qintptr descriptor) {
    ucred peer{};
    socklen_t size = sizeof(peer);
    if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
        return false;
    }
    return peer.uid == ::geteuid();
}
#endif

// Whether the server at the other end of a connected socket belongs to this user: a link (with the
// token of its subscription) must never reach another user's process that took the name first.
bool servedByThisUser(const QLocalSocket& socket) {
#ifdef Q_OS_WIN
    return win::pipeServedByCurrentUser(reinterpret_cast<void*>(socket.socketDescriptor()));
#else
    return peerIsThisUser(socket.socketDescriptor());
#endif
}

} // namespace

namespace {
// Every IncomingLinks of the process, for closeListeners().
std::set<IncomingLinks*>& liveLinks() {
    static std::set<IncomingLinks*> links;
    return links;
}

// The names of the listeners listening now, for removeSocketFiles() on any thread.
struct ListeningNames {
    QMutex mutex;
    std::map<const IncomingLinks*, QString> names;
};

ListeningNames& listeningNames() {
    static ListeningNames listening;
    return listening;
}

void forgetListeningName(const IncomingLinks* links) {
    const QMutexLocker lock(&listeningNames().mutex);
    listeningNames().names.erase(links);
}
} // namespace

IncomingLinks::IncomingLinks(QString serverName, QObject* parent)
    : QObject(parent), m_serverName(std::move(serverName)) {
    liveLinks().insert(this);
}

IncomingLinks::~IncomingLinks() {
    liveLinks().erase(this);
    forgetListeningName(this);
}

void IncomingLinks::closeListeners() {
    for (IncomingLinks* links : liveLinks()) {
        if (links->m_server) {
            // Closing a listener removes its socket file.
            links->m_server->close();
            forgetListeningName(links);
        }
    }
}

void IncomingLinks::removeSocketFiles() {
    const QMutexLocker lock(&listeningNames().mutex);
    for (const auto& [links, name] : listeningNames().names) {
        QLocalServer::removeServer(name);
    }
}

QString IncomingLinks::serverNameFor(const QString& lockFilePath) {
    const QByteArray digest =
        QCryptographicHash::hash(lockFilePath.toUtf8(), QCryptographicHash::Sha256).toHex();
    const QString name = QStringLiteral("varnel-links-") + QString::fromLatin1(digest.left(24));
#ifdef Q_OS_WIN
    // A pipe name anyone could take first: the hand-over checks the pipe's owner (servedByThisUser).
    return name;
#else
    // A socket file in a folder where only this user can create names, found the same way whatever the
    // environment (a link clicked in another session, or started without XDG_RUNTIME_DIR, must reach
    // the same listener): the lock file's folder (the lock is what makes instances one), else this
    // user's runtime folder by its fixed path, else a private folder of this user's own in /tmp. The
    // name must fit a socket address.
    // The lock file's folder is made here as the lock makes it: a new home's first instance would
    // otherwise find it missing and listen elsewhere, while every later one looks in it.
    const QString uid = QString::number(::geteuid());
    const QString lockFolder = QFileInfo(lockFilePath).absolutePath();
    const QString own = QStringLiteral("/tmp/varnel-") + uid;
    const QStringList folders{lockFolder, QStringLiteral("/run/user/") + uid, own};
    for (const QString& folder : folders) {
        if (folder == lockFolder) {
            QDir().mkpath(lockFolder);
        } else if (folder == own) {
            ::mkdir(QFile::encodeName(own).constData(), 0700); // kept only when it is really ours
        }
        const QString path = QDir(folder).absoluteFilePath(name);
        if (onlyOursCanCreateIn(folder) &&
            QFile::encodeName(path).size() < static_cast<qsizetype>(sizeof(sockaddr_un::sun_path))) {
            return path;
        }
    }
    return {};
#endif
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
    if (m_serverName.isEmpty()) {
        commonPrint().log(QStringLiteral("link listener off: no folder of this user's own for its socket"),
                          LogLevel::warning);
        return false;
    }
    if (!m_server) {
        // A normal return from the event loop (a start-up failure) ends here too.
        static const bool closedAtEnd = [] {
            qAddPostRoutine(&IncomingLinks::closeListeners);
            return true;
        }();
        Q_UNUSED(closedAtEnd);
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
    const QMutexLocker lock(&listeningNames().mutex);
    listeningNames().names[this] = m_serverName;
    return true;
}

bool IncomingLinks::isListening() const {
    return m_server && m_server->isListening();
}

bool IncomingLinks::handOver(std::chrono::milliseconds wait) const {
    if (m_launchLinks.isEmpty()) {
        return true;
    }
    if (m_serverName.isEmpty()) {
        return false;
    }
    QElapsedTimer elapsed;
    elapsed.start();
    auto remaining = [&] { return std::max<int>(1, static_cast<int>(wait.count() - elapsed.elapsed())); };
    // The running instance may hold the lock a moment before it listens: try again until the time is up.
    while (true) {
        QLocalSocket socket;
        socket.connectToServer(m_serverName);
        if (socket.waitForConnected(remaining())) {
            if (!servedByThisUser(socket)) {
                commonPrint().log(
                    QStringLiteral("the link socket belongs to another user: link not handed over"),
                    LogLevel::warning);
                return false;
            }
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
