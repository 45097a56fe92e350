#pragma once
// Loopback HTTP origins that hold every request they receive without an answer until the test lets
// them go, and count how many they held at once: what a client keeps in flight against slow servers.
// Several ports, so that the network stack's own bound of connections per host is not what limits
// the client. After release() each request (held or new) is answered at once with one fixed answer.

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace varnel::test {

class HeldHttpServers : public QObject {
public:
    // `answer`: the whole response sent once released (status line, headers, body).
    HeldHttpServers(int ports, QByteArray answer) : m_answer(std::move(answer)) {
        for (int i = 0; i < ports; ++i) {
            auto server = std::make_unique<QTcpServer>();
            server->listen(QHostAddress::LocalHost, 0);
            QTcpServer* listening = server.get();
            QObject::connect(listening, &QTcpServer::newConnection, this, [this, listening] {
                while (QTcpSocket* socket = listening->nextPendingConnection()) {
                    accept(socket);
                }
            });
            m_servers.push_back(std::move(server));
        }
    }
    // The URL of that path on the server of that index (taken round the servers).
    QString url(int index, const QString& path) const {
        const quint16 port = m_servers[static_cast<std::size_t>(index) % m_servers.size()]->serverPort();
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path);
    }
    // Requests received and not answered yet.
    int held() const { return static_cast<int>(m_held.size()); }
    int mostHeld() const { return m_mostHeld; }
    int received() const { return m_received; }
    void release() {
        m_released = true;
        for (const QPointer<QTcpSocket>& socket : std::exchange(m_held, {})) {
            answer(socket);
        }
    }

private:
    void accept(QTcpSocket* socket) {
        auto head = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head] {
            const bool complete = head->contains("\r\n\r\n");
            head->append(socket->readAll());
            if (!complete && head->contains("\r\n\r\n")) {
                requested(socket);
            }
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
    void requested(QTcpSocket* socket) {
        ++m_received;
        if (m_released) {
            answer(socket);
            return;
        }
        m_held.append(socket);
        m_mostHeld = std::max(m_mostHeld, held());
    }
    void answer(QTcpSocket* socket) {
        if (socket && socket->state() == QAbstractSocket::ConnectedState) {
            socket->write(m_answer);
            socket->disconnectFromHost();
        }
    }

    QByteArray m_answer;
    std::vector<std::unique_ptr<QTcpServer>> m_servers;
    QList<QPointer<QTcpSocket>> m_held;
    int m_mostHeld = 0;
    int m_received = 0;
    bool m_released = false;
};

} // namespace varnel::test
