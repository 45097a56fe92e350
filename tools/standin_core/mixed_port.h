#pragma once
// The mixed port: one listener that serves HTTP proxy requests (absolute-form and CONNECT) and
// SOCKS5 (no authentication, CONNECT), routes each connection by the running configuration and
// relays its bytes.

#include "outbound.h"
#include "traffic.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QPointer>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace varnel::standin {

class InboundSession : public QObject {
    Q_OBJECT
public:
    InboundSession(QTcpSocket* client, CoreContext* core, QObject* parent);
    ~InboundSession() override;

    // Ends the connection at once (stopListener, closeConnection).
    void abort();

signals:
    void ended(InboundSession* session);

private:
    enum class State { sniff, http, socksGreeting, socksRequest, connecting, relaying, done };
    enum class Inbound { http, httpConnect, socks };

    void onClientData();
    void handleHttp();
    void handleSocksGreeting();
    void handleSocksRequest();
    void startOutbound(const QString& host, quint16 port, Inbound inbound);
    void onRemoteConnected();
    void failOutbound(const QString& reason, bool rejected);
    void pump(QTcpSocket* from, QTcpSocket* to, bool upstream, bool drain);
    void onSocketClosed();
    void finish();

    CoreContext* m_core;
    QPointer<QTcpSocket> m_client;
    QPointer<QTcpSocket> m_remote;
    State m_state = State::sniff;
    Inbound m_inbound = Inbound::http;
    QByteArray m_buffer;       // handshake bytes read so far
    QByteArray m_firstPayload; // bytes for the remote once connected (the rewritten HTTP request)
    QString m_host;
    quint16 m_port = 0;
    QTimer m_deadline; // handshake and connect time limits
    std::shared_ptr<ConnectionRecord> m_record;
    bool m_finished = false;
};

class MixedPort : public QObject {
    Q_OBJECT
public:
    MixedPort(CoreContext* core, QObject* parent = nullptr);
    ~MixedPort() override;

    // Listens on 127.0.0.1 (every address with allowLan). Empty on success, else the error.
    QString listen(quint16 port, bool allowLan);
    void stop();
    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    bool allowLan() const { return m_allowLan; }

private:
    CoreContext* m_core;
    QTcpServer m_server;
    QSet<InboundSession*> m_sessions;
    bool m_allowLan = false;
};

} // namespace varnel::standin
