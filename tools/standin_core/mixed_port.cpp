/*
 * Serves HTTP proxy and SOCKS5 clients on a single port and relays their traffic to the outbound
 * that the runtime's routing picks. MixedPort accepts sockets up to a session cap and gives each
 * to an InboundSession, which tells the protocol from the first byte and reads the target.
 * startOutbound() then opens a tracker record and dials; once the remote side is connected, pump()
 * moves and counts bytes in both directions. A session ends in finish(), whose ended signal frees
 * its place so that MixedPort can accept again.
 */
#include "mixed_port.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QtEndian>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace varnel::standin {

namespace {

constexpr int kMaxHandshake = 64 * 1024;   // request headers or SOCKS messages larger than this are refused
constexpr qint64 kHighWater = 1024 * 1024; // stop reading a side while the other has this much unsent
constexpr qint64 kReadBuffer = 256 * 1024; // lets the kernel push back on a fast sender
constexpr int kChunk = 64 * 1024;
// One timer, m_deadline, uses these limits in turn: for the handshake, for the outbound
// connection, and for a refused client to take its last answer. It is stopped while relaying, so
// an idle relay is not cut off by it.
constexpr int kHandshakeLimitMs = 30000;
constexpr int kConnectLimitMs = 10000;
constexpr int kFarewellLimitMs = 5000;
constexpr int kOutOfFilesPauseMs = 250; // accepting rests this long after running out of descriptors

QString addressText(const QHostAddress& address) {
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok ? QHostAddress(v4).toString() : address.toString();
}

QByteArray socksReply(quint8 code) {
    // Ten bytes: version, code, a reserved zero, address type 1 (IPv4), then a zero address and
    // port. Lengths are given explicitly because the data contains zero bytes.
    return QByteArray::fromRawData("\x05", 1) + QByteArray(1, static_cast<char>(code)) +
           QByteArray("\x00\x01\x00\x00\x00\x00\x00\x00", 8);
}

// host:port of a CONNECT target or an absolute URL's authority; [v6]:port allowed.
bool splitAuthority(const QString& authority, quint16 defaultPort, QString& host, quint16& port) {
    // After the host is cut off, rest holds either nothing or the part from the port's colon on.
    // "example.com:8443" gives example.com and 8443; "[::1]" gives ::1 and the default port.
    QString rest = authority;
    if (rest.startsWith('[')) {
        const int close = rest.indexOf(']');
        if (close < 0) {
            return false;
        }
        host = rest.mid(1, close - 1);
        rest = rest.mid(close + 1);
    } else {
        const int colon = rest.lastIndexOf(':');
        host = colon >= 0 ? rest.left(colon) : rest;
        rest = colon >= 0 ? rest.mid(colon) : QString();
    }
    port = defaultPort;
    if (rest.startsWith(':')) {
        bool ok = false;
        const uint p = rest.mid(1).toUInt(&ok);
        // A colon without a number fails here as well, so "host:" is refused like port 0 or 70000.
        if (!ok || p == 0 || p > 65535) {
            return false;
        }
        port = static_cast<quint16>(p);
    } else if (!rest.isEmpty()) {
        // Reached when something other than a port follows the bracket, as in "[::1]x".
        return false;
    }
    return !host.isEmpty() && port != 0;
}

} // namespace

InboundSession::InboundSession(QTcpSocket* client, CoreContext* core, QObject* parent)
    : QObject(parent), m_core(core), m_client(client) {
    // The session becomes the socket's owner, so deleting the session deletes the client socket
    // too.
    client->setParent(this);
    client->setReadBufferSize(kReadBuffer);
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        // While connecting, the client has made a complete request and is owed an error reply; in
        // the other states the connection is simply dropped.
        if (m_state == State::connecting) {
            failOutbound(QStringLiteral("connect timed out"), false);
        } else {
            abort();
        }
    });
    m_deadline.start(kHandshakeLimitMs);
    connect(client, &QTcpSocket::readyRead, this, &InboundSession::onClientData);
    // The client has taken some data, so reading from the remote may go on if pump() had stopped
    // at kHighWater. The remote's bytesWritten does the same for the opposite direction.
    connect(client, &QTcpSocket::bytesWritten, this, [this] { pump(m_remote, m_client, false, false); });
    connect(client, &QTcpSocket::disconnected, this, &InboundSession::onSocketClosed);
    connect(client, &QTcpSocket::errorOccurred, this, [this] {
        if (m_client && m_client->state() == QAbstractSocket::UnconnectedState) {
            onSocketClosed();
        }
    });
    if (client->bytesAvailable() > 0) {
        // Data that came before the signals were connected gives no new readyRead by itself. The
        // call is posted so that the creator can first register the session and connect to ended.
        QTimer::singleShot(0, this, &InboundSession::onClientData);
    }
}

InboundSession::~InboundSession() = default;

void InboundSession::abort() {
    if (m_client) {
        m_client->abort();
    }
    if (m_remote) {
        m_remote->abort();
    }
    // The aborts above may already have led to finish() through the disconnected signal; finish()
    // acts only the first time.
    finish();
}

void InboundSession::onClientData() {
    if (!m_client || m_finished) {
        return;
    }
    switch (m_state) {
    case State::relaying:
        pump(m_client, m_remote, true, false);
        return;
    case State::connecting:
    case State::done:
        return; // left in the socket until the remote side is ready
    default:
        break;
    }
    // Reads at most one byte beyond kMaxHandshake in total, which is enough for handleHttp() to
    // tell an oversized head from one that just fits.
    m_buffer += m_client->read(kMaxHandshake + 1 - m_buffer.size());
    if (m_state == State::sniff && !m_buffer.isEmpty()) {
        // A SOCKS5 client opens with version byte 5, while an HTTP request opens with the letters
        // of its method.
        m_state = static_cast<quint8>(m_buffer.at(0)) == 0x05 ? State::socksGreeting : State::http;
    }
    if (m_state == State::http) {
        handleHttp();
    }
    // These are separate ifs, not a chain, because one read may hold both the greeting and the
    // request, and no further readyRead need come for bytes already in m_buffer.
    if (m_state == State::socksGreeting) {
        handleSocksGreeting();
    }
    if (m_state == State::socksRequest) {
        handleSocksRequest();
    }
}

void InboundSession::handleHttp() {
    const int end = m_buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        if (m_buffer.size() > kMaxHandshake) {
            m_client->write("HTTP/1.1 431 Request Header Fields Too Large\r\nConnection: close\r\n\r\n");
            m_state = State::done;
            m_client->disconnectFromHost();
        }
        return;
    }
    const QByteArray head = m_buffer.left(end);
    // Whatever followed the blank line: the start of a request body, or early tunnel data after
    // CONNECT.
    const QByteArray rest = m_buffer.mid(end + 4);
    m_buffer.clear();
    QList<QByteArray> lines = head.split('\n');
    for (auto& l : lines) {
        // Removes the carriage return that splitting at '\n' leaves on each line.
        l = l.trimmed();
    }
    const QList<QByteArray> requestLine = lines.value(0).split(' ');
    const auto badRequest = [this](const char* why) {
        m_core->log(LogLevel::warning,
                    QStringLiteral("[HTTP] bad request from %1: %2")
                        .arg(addressText(m_client->peerAddress()), QString::fromLatin1(why)));
        m_client->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        m_state = State::done;
        m_deadline.start(kFarewellLimitMs);
        // Closes after the reply has been written out; the short deadline just set ends a client
        // that doesn't take it.
        m_client->disconnectFromHost();
    };
    if (requestLine.size() != 3) {
        badRequest("malformed request line");
        return;
    }
    const QByteArray method = requestLine.at(0);
    const QString target = QString::fromLatin1(requestLine.at(1));
    const QByteArray version = requestLine.at(2);
    QString host;
    quint16 port = 0;
    if (method == "CONNECT") {
        if (!splitAuthority(target, 443, host, port)) {
            badRequest("malformed CONNECT target");
            return;
        }
        // Held until the remote is connected, so that a client which sends its first tunnel bytes
        // without waiting for the 200 loses nothing.
        m_firstPayload = rest;
        startOutbound(host, port, Inbound::httpConnect);
        return;
    }
    // Plain requests must carry an absolute http URL; https targets come through CONNECT instead.
    if (!target.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)) {
        badRequest("not an absolute http URL");
        return;
    }
    const QString afterScheme = target.mid(7);
    const int pathStart = afterScheme.indexOf(QRegularExpression("[/?]"));
    const QString authority = pathStart >= 0 ? afterScheme.left(pathStart) : afterScheme;
    QString path = pathStart >= 0 ? afterScheme.mid(pathStart) : QStringLiteral("/");
    if (path.startsWith('?')) {
        path.prepend('/');
    }
    if (!splitAuthority(authority.mid(authority.lastIndexOf('@') + 1), 80, host, port)) {
        badRequest("malformed URL authority");
        return;
    }
    // The origin server gets an origin-form request. Each proxied connection carries one exchange,
    // so the connection is closed after it (the client opens a new one for its next request).
    QByteArray out = method + ' ' + path.toLatin1() + ' ' + version + "\r\n";
    bool hasHost = false;
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        const int colon = line.indexOf(':');
        const QByteArray name = (colon > 0 ? line.left(colon) : line).trimmed().toLower();
        // These headers concern only the hop between client and proxy. Proxy credentials must not
        // reach the origin server, and the client's Connection header would contradict the one
        // added below.
        if (name == "proxy-connection" || name == "proxy-authorization" || name == "connection" ||
            name == "keep-alive") {
            continue;
        }
        hasHost = hasHost || name == "host";
        out += line + "\r\n";
    }
    if (!hasHost) {
        // The URL's user information is for the proxy hop at most: never passed on in the Host.
        out += "Host: " + authority.mid(authority.lastIndexOf('@') + 1).toLatin1() + "\r\n";
    }
    out += "Connection: close\r\n\r\n";
    // The body bytes already read go right behind the rewritten head; the remainder of the body is
    // relayed by pump().
    m_firstPayload = out + rest;
    startOutbound(host, port, Inbound::http);
}

void InboundSession::handleSocksGreeting() {
    if (m_buffer.size() < 2) {
        return;
    }
    // The second byte is the number of authentication methods, with one byte for each following.
    // 05 01 00 offers a single method, 0, which means no authentication.
    const int methods = static_cast<quint8>(m_buffer.at(1));
    if (m_buffer.size() < 2 + methods) {
        return;
    }
    const bool noAuth = m_buffer.mid(2, methods).contains('\x00');
    // Removes the greeting alone, since the request may already follow it in the buffer.
    m_buffer.remove(0, 2 + methods);
    if (!noAuth) {
        // 0xff tells the client that none of its methods is acceptable.
        m_client->write(QByteArray("\x05\xff", 2));
        m_state = State::done;
        m_deadline.start(kFarewellLimitMs);
        m_client->disconnectFromHost();
        return;
    }
    m_client->write(QByteArray("\x05\x00", 2));
    m_state = State::socksRequest;
}

void InboundSession::handleSocksRequest() {
    // Five bytes reach as far as the length byte of a domain name, which the size calculation
    // below reads.
    if (m_buffer.size() < 5) {
        return;
    }
    const quint8 version = static_cast<quint8>(m_buffer.at(0));
    const quint8 command = static_cast<quint8>(m_buffer.at(1));
    const quint8 type = static_cast<quint8>(m_buffer.at(3));
    // Full size of the request: 4 fixed bytes, the address and 2 for the port. For the 11
    // characters of "example.com" that is 4 + 1 + 11 + 2 = 18. It stays 0 for an unknown address
    // type.
    int needed = 0;
    if (type == 0x01) {
        needed = 4 + 4 + 2;
    } else if (type == 0x03) {
        needed = 4 + 1 + static_cast<quint8>(m_buffer.at(4)) + 2;
    } else if (type == 0x04) {
        needed = 4 + 16 + 2;
    }
    const auto refuse = [this](quint8 code) {
        m_client->write(socksReply(code));
        m_state = State::done;
        m_deadline.start(kFarewellLimitMs);
        m_client->disconnectFromHost();
    };
    // Tested before waiting for more data, because an unknown address type leaves the length of
    // the request unknown.
    if (version != 0x05 || needed == 0) {
        refuse(0x08); // address type not supported
        return;
    }
    if (m_buffer.size() < needed) {
        return;
    }
    if (command != 0x01) {
        refuse(0x07); // only CONNECT
        return;
    }
    QString host;
    if (type == 0x01) {
        // The address arrives in network byte order, while QHostAddress takes the number in host
        // order.
        host = QHostAddress(qFromBigEndian<quint32>(m_buffer.constData() + 4)).toString();
    } else if (type == 0x03) {
        host = QString::fromUtf8(m_buffer.mid(5, static_cast<quint8>(m_buffer.at(4))));
    } else {
        Q_IPV6ADDR v6;
        memcpy(v6.c, m_buffer.constData() + 4, 16);
        host = QHostAddress(v6).toString();
    }
    // The port is the last two bytes, high byte first: 01 BB is 443.
    const quint16 port = qFromBigEndian<quint16>(m_buffer.constData() + needed - 2);
    m_firstPayload = m_buffer.mid(needed);
    m_buffer.clear();
    startOutbound(host, port, Inbound::socks);
}

void InboundSession::startOutbound(const QString& host, quint16 port, Inbound inbound) {
    m_inbound = inbound;
    m_host = host;
    m_port = port;
    // Set before dialling, so that an error or timeout from here on is answered as a failed
    // connection, and further client data stays in its socket.
    m_state = State::connecting;
    const Runtime& rt = m_core->runtime();
    Destination dest{host, port, m_client->peerAddress(), m_client->peerPort()};
    const Route route = rt.route(dest);

    QHostAddress literal;
    const bool hostIsAddress = literal.setAddress(host);
    // For the record only: the literal address, or the first one the runtime resolves for a name.
    // It stays empty if the name resolves to nothing.
    QString destinationIp = hostIsAddress ? host : QString();
    if (!hostIsAddress) {
        const auto resolved = rt.resolve(host);
        if (!resolved.empty()) {
            destinationIp = resolved.front().toString();
        }
    }
    Json metadata = Json::object();
    metadata["network"] = "tcp";
    // "HTTPS" stands for any CONNECT tunnel, whatever protocol runs inside it.
    metadata["type"] = inbound == Inbound::socks         ? "Socks5"
                       : inbound == Inbound::httpConnect ? "HTTPS"
                                                         : "HTTP";
    metadata["sourceIP"] = addressText(m_client->peerAddress()).toStdString();
    metadata["sourcePort"] = std::to_string(m_client->peerPort());
    metadata["destinationIP"] = destinationIp.toStdString();
    metadata["destinationPort"] = std::to_string(port);
    metadata["host"] = hostIsAddress ? std::string() : host.toStdString();
    metadata["dnsMode"] = "normal";
    metadata["uid"] = 0;
    metadata["process"] = "";
    metadata["processPath"] = "";
    metadata["remoteDestination"] = "";
    metadata["sourceGeoIP"] = Json::array();
    metadata["destinationGeoIP"] = Json::array();
    metadata["destinationIPASN"] = "";
    metadata["sourceIPASN"] = "";
    metadata["specialRules"] = "";
    metadata["specialProxy"] = "";
    // Opened before dialling, so rejected and failed connections get a record as well.
    m_record = m_core->tracker().open(std::move(metadata), route.chains, route.rule, route.rulePayload,
                                      route.kind == OutboundKind::proxy);
    // The record is shared with the tracker and its callback could be called after the session is
    // gone; the guarded pointer is null by then.
    QPointer<InboundSession> guard(this);
    m_record->close = [guard] {
        if (guard) {
            guard->abort();
        }
    };

    QString chainText;
    // Chains are listed innermost first and printed from the outside in: {"node", "group"} becomes
    // group[node], with one closing bracket for each entry after the first.
    for (auto it = route.chains.rbegin(); it != route.chains.rend(); ++it) {
        chainText += (chainText.isEmpty() ? QString() : QStringLiteral("[")) + QString::fromStdString(*it);
    }
    for (std::size_t i = 1; i < route.chains.size(); ++i) {
        chainText += ']';
    }
    const QString matchText = route.rule.empty()
                                  ? QStringLiteral("using %1").arg(chainText)
                                  : QStringLiteral("match %1(%2) using %3")
                                        .arg(QString::fromStdString(route.rule),
                                             QString::fromStdString(route.rulePayload), chainText);
    m_core->log(LogLevel::info, QStringLiteral("[TCP] %1:%2 --> %3:%4 %5")
                                    .arg(addressText(m_client->peerAddress()))
                                    .arg(m_client->peerPort())
                                    .arg(host)
                                    .arg(port)
                                    .arg(matchText));

    const DialResult dialed = dial(rt, route, host, port, this);
    if (!dialed.socket) {
        // No socket means either that the route rejects the connection or that dialling failed;
        // the flag selects the log level and the reply.
        failOutbound(dialed.error, route.kind == OutboundKind::reject);
        return;
    }
    m_remote = dialed.socket;
    // Filled in only now, because the address actually dialled is not known until dial() returns.
    m_record->metadata["remoteDestination"] = dialed.address.toString().toStdString();
    m_remote->setReadBufferSize(kReadBuffer);
    connect(m_remote, &QTcpSocket::connected, this, &InboundSession::onRemoteConnected);
    connect(m_remote, &QTcpSocket::readyRead, this, [this] { pump(m_remote, m_client, false, false); });
    connect(m_remote, &QTcpSocket::bytesWritten, this, [this] { pump(m_client, m_remote, true, false); });
    connect(m_remote, &QTcpSocket::disconnected, this, &InboundSession::onSocketClosed);
    connect(m_remote, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        // Before the connection is up, an error has to be reported to the client. Afterwards it
        // matters only if it closed the socket, and is then treated as an ordinary end.
        if (m_state == State::connecting) {
            failOutbound(m_remote ? m_remote->errorString() : QStringLiteral("connection failed"), false);
        } else if (m_remote && m_remote->state() == QAbstractSocket::UnconnectedState) {
            onSocketClosed();
        }
    });
    // Replaces what was left of the handshake limit with a full one for connecting.
    m_deadline.start(kConnectLimitMs);
}

void InboundSession::onRemoteConnected() {
    if (m_state != State::connecting || !m_client || !m_remote) {
        return;
    }
    m_deadline.stop();
    // Must come before the pump() calls below, which do nothing in another state.
    m_state = State::relaying;
    // The success reply is written ahead of any remote data. A plain HTTP client gets none, since
    // its answer comes from the origin server.
    if (m_inbound == Inbound::httpConnect) {
        m_client->write("HTTP/1.1 200 Connection established\r\n\r\n");
    } else if (m_inbound == Inbound::socks) {
        m_client->write(socksReply(0x00));
    }
    if (!m_firstPayload.isEmpty()) {
        // Written before pumping, because these bytes precede what still waits in the client
        // socket. They bypass pump() and so are counted here.
        m_remote->write(m_firstPayload);
        m_core->tracker().count(*m_record, m_firstPayload.size(), 0);
        m_firstPayload.clear();
    }
    pump(m_client, m_remote, true, false);
    pump(m_remote, m_client, false, false);
    // A client that is already closed may send no further disconnected signal, so its end is
    // handled here.
    if (m_client->state() == QAbstractSocket::UnconnectedState) {
        onSocketClosed();
    }
}

void InboundSession::failOutbound(const QString& reason, bool rejected) {
    if (m_state == State::done || m_finished) {
        return;
    }
    m_core->log(rejected ? LogLevel::info : LogLevel::warning,
                QStringLiteral("[TCP] %1:%2 %3: %4")
                    .arg(m_host)
                    .arg(m_port)
                    .arg(rejected ? "rejected" : "failed", reason));
    // Set before the remote is aborted, so that signals from abort() cannot report the same
    // failure twice.
    m_state = State::done;
    if (m_remote) {
        m_remote->abort();
    }
    if (m_client && m_client->state() == QAbstractSocket::ConnectedState) {
        if (m_inbound == Inbound::socks) {
            // SOCKS code 2 means not allowed by the rules, and code 5 means connection refused.
            m_client->write(socksReply(rejected ? 0x02 : 0x05));
        } else if (rejected) {
            m_client->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        } else {
            m_client->write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        }
        m_deadline.start(kFarewellLimitMs);
        m_client->disconnectFromHost();
        // The close can complete at once. Otherwise the disconnected signal or the deadline
        // finishes the session later.
        if (m_client->state() == QAbstractSocket::UnconnectedState) {
            finish();
        }
        return;
    }
    finish();
}

// upstream means from client to remote and selects the counter. drain ignores the high-water mark,
// for a source that has closed and whose remaining data must be handed over now.
void InboundSession::pump(QTcpSocket* from, QTcpSocket* to, bool upstream, bool drain) {
    if (m_state != State::relaying || !from || !to || !m_record) {
        return;
    }
    // The mark is checked before each chunk, so unsent data can pass it by almost 64 KiB:
    // 1,048,575 bytes still admit another 65,536.
    while (from->bytesAvailable() > 0 && (drain || to->bytesToWrite() < kHighWater)) {
        const QByteArray chunk = from->read(kChunk);
        if (chunk.isEmpty()) {
            break;
        }
        to->write(chunk);
        m_core->tracker().count(*m_record, upstream ? chunk.size() : 0, upstream ? 0 : chunk.size());
    }
}

void InboundSession::onSocketClosed() {
    if (m_finished) {
        return;
    }
    const bool clientGone = !m_client || m_client->state() == QAbstractSocket::UnconnectedState;
    const bool remoteGone = !m_remote || m_remote->state() == QAbstractSocket::UnconnectedState;
    // Before relaying, or after a refusal, only the loss of the client ends the session. A remote
    // that fails while connecting is handled by failOutbound(), which still has to answer the
    // client.
    if (m_state != State::relaying) {
        if (clientGone) {
            if (m_remote) {
                m_remote->abort();
            }
            finish();
        }
        return;
    }
    // One side ended: hand over what it still sent, then close the other side once its data is out.
    if (clientGone && m_remote && !remoteGone) {
        pump(m_client, m_remote, true, true);
        m_remote->disconnectFromHost();
    }
    if (remoteGone && m_client && !clientGone) {
        pump(m_remote, m_client, false, true);
        m_client->disconnectFromHost();
    }
    // The states are read again because disconnectFromHost() closes at once when nothing is left
    // to send. If data remains, the later disconnected signal leads back here.
    const bool bothGone = (!m_client || m_client->state() == QAbstractSocket::UnconnectedState) &&
                          (!m_remote || m_remote->state() == QAbstractSocket::UnconnectedState);
    if (bothGone) {
        finish();
    }
}

void InboundSession::finish() {
    if (m_finished) {
        return;
    }
    // Set first, since the aborts below can emit signals that re-enter onSocketClosed().
    m_finished = true;
    m_state = State::done;
    m_deadline.stop();
    if (m_client) {
        m_client->abort();
    }
    if (m_remote) {
        m_remote->abort();
    }
    if (m_record) {
        // Cleared before the record goes back to the tracker, so that it can no longer call into
        // this session.
        m_record->close = nullptr;
        m_core->tracker().finish(m_record);
    }
    emit ended(this);
    // Deferred, because finish() often runs inside a signal from one of the session's own sockets.
    deleteLater();
}

MixedPort::MixedPort(CoreContext* core, QObject* parent) : QObject(parent), m_core(core) {
    // An unset, non-numeric or non-positive value leaves the default cap in place.
    if (const int cap = qEnvironmentVariableIntValue("STANDIN_MAX_SESSIONS"); cap > 0) {
        m_maxSessions = cap;
    }
    m_outOfFilesPause.setSingleShot(true);
    connect(&m_outOfFilesPause, &QTimer::timeout, this, &MixedPort::updateAccepting);
    connect(&m_server, &QTcpServer::newConnection, this, &MixedPort::acceptWaiting);
}

MixedPort::~MixedPort() {
    // Ends the sessions while m_sessions still exists, because their ended handlers use it.
    stop();
}

void MixedPort::startSession(QTcpSocket* socket) {
    auto* session = new InboundSession(socket, m_core, this);
    m_sessions.insert(session);
    connect(session, &InboundSession::ended, this, [this](InboundSession* s) {
        // Runs inside the session's finish(), so the session is only taken out of the set here; it
        // deletes itself.
        m_sessions.remove(s);
        updateAccepting();
    });
}

void MixedPort::acceptWaiting() {
#ifdef Q_OS_UNIX
    if (m_acceptor) {
        const int listener = static_cast<int>(m_server.socketDescriptor());
        while (m_sessions.size() < m_maxSessions) {
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                // An interrupted call, or a client that gave up while queued, says nothing about
                // the next one in the queue.
                if (errno == EINTR || errno == ECONNABORTED) {
                    continue;
                }
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                    // Logs once per pause instead of on each failed accept. The waiting connection
                    // stays in the kernel's queue until the timer calls updateAccepting().
                    if (!m_outOfFilesPause.isActive()) {
                        m_core->log(LogLevel::warning,
                                    QStringLiteral("[TCP] out of descriptors: accepting paused"));
                    }
                    m_outOfFilesPause.start(kOutOfFilesPauseMs);
                }
                break; // EAGAIN: nothing more waits
            }
            auto* socket = new QTcpSocket(this);
            // On success the socket owns the descriptor; on failure it must be closed by hand or
            // it would leak.
            if (!socket->setSocketDescriptor(fd)) {
                ::close(fd);
                delete socket;
                continue;
            }
            startSession(socket);
        }
        // Switches the notifier off if the cap was reached or a pause began. Left on, it would
        // keep firing for connections that are not being accepted.
        updateAccepting();
        return;
    }
#endif
    while (m_sessions.size() < m_maxSessions && m_server.hasPendingConnections()) {
        startSession(m_server.nextPendingConnection());
    }
    updateAccepting();
}

void MixedPort::updateAccepting() {
    if (!m_server.isListening()) {
        return;
    }
    const bool room = m_sessions.size() < m_maxSessions && !m_outOfFilesPause.isActive();
    if (m_acceptor) {
        // The notifier reports a condition, not an event, so enabling it also picks up connections
        // that queued while it was off.
        m_acceptor->setEnabled(room);
        return;
    }
    if (room) {
        m_server.resumeAccepting();
        if (m_server.hasPendingConnections()) {
            // Connections Qt already holds give no new signal. The call is posted because
            // acceptWaiting() itself calls this method, which would otherwise recurse.
            QTimer::singleShot(0, this, &MixedPort::acceptWaiting);
        }
    } else {
        m_server.pauseAccepting();
    }
}

QString MixedPort::listen(quint16 port, bool allowLan) {
    // Listening again, even on the same port, ends the current sessions first. An empty result
    // means success.
    stop();
    m_allowLan = allowLan;
    const QHostAddress address =
        allowLan ? QHostAddress(QHostAddress::Any) : QHostAddress(QHostAddress::LocalHost);
    if (!m_server.listen(address, port)) {
        return QStringLiteral("cannot listen on %1:%2: %3")
            .arg(address.toString())
            .arg(port)
            .arg(m_server.errorString());
    }
#ifdef Q_OS_UNIX
    // Qt retries an accept that failed for want of descriptors at once, for ever: accept ourselves.
    m_server.pauseAccepting();
    m_acceptor = new QSocketNotifier(m_server.socketDescriptor(), QSocketNotifier::Read, this);
    connect(m_acceptor, &QSocketNotifier::activated, this, &MixedPort::acceptWaiting);
#endif
    return {};
}

void MixedPort::stop() {
    delete std::exchange(m_acceptor, nullptr);
    m_outOfFilesPause.stop();
    // Closed before the sessions are aborted: their ended handlers call updateAccepting(), which
    // returns at once when the server is not listening.
    m_server.close();
    // Iterates over a copy, because abort() emits ended synchronously and the handler removes the
    // session from m_sessions.
    const auto sessions = m_sessions;
    m_sessions.clear();
    for (InboundSession* s : sessions) {
        s->abort();
    }
}

} // namespace varnel::standin
