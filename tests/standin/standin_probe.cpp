#include "standin_probe.h"

#include "test_support.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QtEndian>

#include <gtest/gtest.h>

namespace varnel::test::standin {

namespace {

// Closes the other side once one side is gone; used by the test upstream proxy.
void pipe(QTcpSocket* a, QTcpSocket* b) {
    QObject::connect(a, &QTcpSocket::readyRead, b, [a, b] { b->write(a->readAll()); });
    QObject::connect(b, &QTcpSocket::readyRead, a, [a, b] { a->write(b->readAll()); });
    QObject::connect(a, &QTcpSocket::disconnected, b, [a, b] {
        b->write(a->readAll());
        b->disconnectFromHost();
    });
    QObject::connect(b, &QTcpSocket::disconnected, a, [a, b] {
        a->write(b->readAll());
        a->disconnectFromHost();
    });
}

} // namespace

CoreProbe::CoreProbe(const QMap<QString, QString>& env) {
    EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            m_sockets.push_back(socket);
            QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] { onData(socket); });
        }
    });
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (auto it = env.begin(); it != env.end(); ++it) {
        environment.insert(it.key(), it.value());
    }
    m_process.setProcessEnvironment(environment);
    m_process.setProgram(QStringLiteral(STANDIN_CORE_PATH));
    m_process.setArguments({QString::number(m_server.serverPort())});
    m_process.start();
    EXPECT_TRUE(m_process.waitForStarted(10000));
}

CoreProbe::~CoreProbe() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool CoreProbe::waitConnected(std::chrono::milliseconds timeout) {
    return waitUntil([this] { return !m_sockets.empty(); }, timeout);
}

void CoreProbe::onData(QTcpSocket* socket) {
    QByteArray& pending = m_pending[socket];
    pending += socket->readAll();
    int end;
    while ((end = pending.indexOf('\n')) >= 0) {
        const QByteArray line = pending.left(end).trimmed();
        pending.remove(0, end + 1);
        if (line.isEmpty()) {
            continue;
        }
        // Strict UTF-8, as the client reads: a line with a malformed sequence is dropped.
        Json message = Json::parse(line.toStdString(), nullptr, false);
        if (message.is_object()) {
            try {
                (void)message.dump();
            } catch (const Json::exception&) {
                message = Json();
            }
        }
        if (!message.is_object() || !message.contains("id") || !message["id"].is_string()) {
            ++m_badLines;
            continue;
        }
        const std::string id = message["id"].get<std::string>();
        if (id.empty()) {
            m_events.push_back(message["data"]);
        } else {
            m_replies[id] = message;
            m_lengths[id] = static_cast<int>(line.size());
        }
    }
}

std::optional<Json> CoreProbe::call(const std::string& method, const Json& data,
                                    std::chrono::milliseconds timeout) {
    if (!waitConnected()) {
        return std::nullopt;
    }
    const std::string id = method + "#" + std::to_string(QDateTime::currentMSecsSinceEpoch()) + "probe" +
                           std::to_string(++m_counter);
    Json request = Json::object();
    request["method"] = method;
    request["data"] = data;
    request["id"] = id;
    sendRaw(QByteArray::fromStdString(request.dump()) + '\n');
    if (!waitUntil([&] { return m_replies.count(id) > 0; }, timeout)) {
        return std::nullopt;
    }
    m_lastLength = m_lengths[id];
    return m_replies[id];
}

Json CoreProbe::data(const std::string& method, const Json& data, std::chrono::milliseconds timeout) {
    const auto reply = call(method, data, timeout);
    EXPECT_TRUE(reply.has_value()) << "no reply to " << method;
    if (!reply) {
        return Json();
    }
    EXPECT_EQ((*reply)["method"], method);
    return (*reply)["data"];
}

void CoreProbe::sendRaw(const QByteArray& bytes) {
    if (!m_sockets.empty()) {
        m_sockets.back()->write(bytes);
        m_sockets.back()->flush();
    }
}

std::vector<Json> CoreProbe::eventsOf(const std::string& type) const {
    std::vector<Json> out;
    for (const Json& e : m_events) {
        if (e.is_object() && e.value("type", "") == type) {
            out.push_back(e["data"]);
        }
    }
    return out;
}

bool CoreProbe::waitEvent(const std::string& type, std::chrono::milliseconds timeout) {
    return waitUntil([&] { return !eventsOf(type).empty(); }, timeout);
}

QByteArray CoreProbe::stderrText() {
    m_stderr += m_process.readAllStandardError();
    return m_stderr;
}

bool CoreProbe::waitExit(std::chrono::milliseconds timeout) {
    return waitUntil([this] { return m_process.state() == QProcess::NotRunning; }, timeout);
}

QString CoreProbe::initHome() {
    const Json ok =
        data("initKestrix", Json{{"home-dir", m_home.path().toStdString()}, {"version", 10}}.dump());
    EXPECT_EQ(ok, true);
    return m_home.path();
}

std::string CoreProbe::setup(const std::string& yaml, const Json& selectedMap, const std::string& testUrl) {
    QFile file(QDir(m_home.path()).filePath("config.yaml"));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray::fromStdString(yaml));
    file.close();
    const Json reply = data("setupConfig", Json{{"selected-map", selectedMap}, {"test-url", testUrl}}.dump());
    EXPECT_TRUE(reply.is_string());
    return reply.is_string() ? reply.get<std::string>() : std::string("<not a text>");
}

LocalHttpServer::LocalHttpServer(QString tag) : m_tag(std::move(tag)) {
    EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                *buffer += socket->readAll();
                const int end = buffer->indexOf("\r\n\r\n");
                if (end < 0 || socket->property("answered").toBool()) {
                    return;
                }
                socket->setProperty("answered", true);
                const QList<QByteArray> lines = buffer->left(end).split('\n');
                ++m_requests;
                m_lines << QString::fromLatin1(lines.value(0).trimmed());
                for (const QByteArray& l : lines) {
                    if (l.toLower().startsWith("host:")) {
                        m_hosts << QString::fromLatin1(l.mid(5).trimmed());
                    }
                }
                const QString path = QString::fromLatin1(lines.value(0).split(' ').value(1));
                QByteArray body = (m_tag + " " + path).toUtf8();
                if (path.startsWith("/big/")) {
                    body += QByteArray(path.mid(5).toInt(), 'z');
                }
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                              QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                socket->disconnectFromHost();
            });
        }
    });
}

UpstreamProxy::UpstreamProxy(QMap<QString, quint16> routes) : m_routes(std::move(routes)) {
    EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
        while (QTcpSocket* client = m_server.nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            auto handled = std::make_shared<bool>(false);
            QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
            QObject::connect(client, &QTcpSocket::readyRead, client, [this, client, buffer, handled] {
                if (*handled) {
                    return;
                }
                *buffer += client->readAll();
                if (buffer->startsWith('\x05')) {
                    // SOCKS5: greeting (no authentication), then a CONNECT with a domain name.
                    if (buffer->size() < 2 || buffer->size() < 2 + static_cast<quint8>(buffer->at(1))) {
                        return;
                    }
                    const int greeting = 2 + static_cast<quint8>(buffer->at(1));
                    if (!client->property("greeted").toBool()) {
                        client->setProperty("greeted", true);
                        client->write(QByteArray("\x05\x00", 2));
                    }
                    const QByteArray req = buffer->mid(greeting);
                    if (req.size() < 5 || static_cast<quint8>(req.at(3)) != 0x03) {
                        return;
                    }
                    const int len = static_cast<quint8>(req.at(4));
                    if (req.size() < 5 + len + 2) {
                        return;
                    }
                    *handled = true;
                    const QString host = QString::fromLatin1(req.mid(5, len));
                    const quint16 port = qFromBigEndian<quint16>(req.constData() + 5 + len);
                    relay(client, host, port, QByteArray("\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10),
                          req.mid(5 + len + 2));
                    return;
                }
                const int end = buffer->indexOf("\r\n\r\n");
                if (end < 0) {
                    return;
                }
                *handled = true;
                const QList<QByteArray> parts = buffer->left(buffer->indexOf("\r\n")).split(' ');
                if (parts.value(0) != "CONNECT") {
                    client->write("HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n");
                    client->disconnectFromHost();
                    return;
                }
                const QString target = QString::fromLatin1(parts.value(1));
                const int colon = target.lastIndexOf(':');
                relay(client, target.left(colon), target.mid(colon + 1).toUShort(),
                      "HTTP/1.1 200 Connection established\r\n\r\n", buffer->mid(end + 4));
            });
        }
    });
}

void UpstreamProxy::relay(QTcpSocket* client, const QString& host, quint16 port, const QByteArray& okReply,
                          const QByteArray& rest) {
    ++m_forwarded;
    m_targets << host + ":" + QString::number(port);
    const quint16 realPort = m_routes.contains(host) ? m_routes.value(host) : port;
    auto* remote = new QTcpSocket(client);
    remote->setProxy(QNetworkProxy::NoProxy);
    QObject::connect(remote, &QTcpSocket::connected, client, [client, remote, okReply, rest] {
        client->write(okReply);
        remote->write(rest);
        remote->write(client->readAll());
        pipe(client, remote);
    });
    QObject::connect(remote, &QTcpSocket::errorOccurred, client, [client, remote] {
        if (remote->state() == QAbstractSocket::UnconnectedState) {
            client->disconnectFromHost();
        }
    });
    remote->connectToHost(QHostAddress::LocalHost, realPort);
}

quint16 deadPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

int Fetched::status() const {
    if (!response.startsWith("HTTP/")) {
        return 0;
    }
    return response.split(' ').value(1).toInt();
}

QByteArray Fetched::body() const {
    const int end = response.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray() : response.mid(end + 4);
}

namespace {

Fetched readAllUntilClosed(QTcpSocket& socket, const QByteArray& request, std::chrono::milliseconds timeout) {
    Fetched out;
    bool done = false;
    QObject::connect(&socket, &QTcpSocket::connected, [&] { socket.write(request); });
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { out.response += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, [&] {
        out.response += socket.readAll();
        done = true;
    });
    QObject::connect(&socket, &QTcpSocket::errorOccurred, [&](QAbstractSocket::SocketError e) {
        if (e != QAbstractSocket::RemoteHostClosedError) {
            out.error = socket.errorString();
            done = true;
        }
    });
    if (!waitUntil([&] { return done; }, timeout)) {
        out.error = "timed out";
    }
    socket.abort();
    return out;
}

} // namespace

Fetched fetchAbsolute(quint16 mixedPort, const QString& host, quint16 port, const QString& path) {
    QTcpSocket socket;
    socket.setProxy(QNetworkProxy::NoProxy);
    const QByteArray authority = (host + ":" + QString::number(port)).toLatin1();
    const QByteArray request = "GET http://" + authority + path.toLatin1() +
                               " HTTP/1.1\r\nHost: " + authority + "\r\nProxy-Connection: keep-alive\r\n\r\n";
    socket.connectToHost(QHostAddress::LocalHost, mixedPort);
    return readAllUntilClosed(socket, request, 15s);
}

Fetched fetchTunnel(QNetworkProxy::ProxyType type, quint16 mixedPort, const QString& host, quint16 port,
                    const QString& path) {
    QTcpSocket socket;
    QNetworkProxy proxy(type, QStringLiteral("127.0.0.1"), mixedPort);
    proxy.setCapabilities(proxy.capabilities() | QNetworkProxy::HostNameLookupCapability);
    socket.setProxy(proxy);
    const QByteArray request = "GET " + path.toLatin1() +
                               " HTTP/1.1\r\nHost: " + (host + ":" + QString::number(port)).toLatin1() +
                               "\r\nConnection: close\r\n\r\n";
    socket.connectToHost(host, port);
    return readAllUntilClosed(socket, request, 15s);
}

} // namespace varnel::test::standin
