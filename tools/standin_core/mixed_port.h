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
#include <QSocketNotifier>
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

// At most maxSessions inbound sessions are held (STANDIN_MAX_SESSIONS, default 512); further
// connections wait in the listen queue until one ends. When the process runs out of descriptors,
// accepting pauses until a session ends or a moment has passed, instead of being retried at once
// (which Qt does, at full CPU).
class MixedPort : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultMaxSessions = 512;

    MixedPort(CoreContext* core, QObject* parent = nullptr);
    ~MixedPort() override;

    // Listens on 127.0.0.1 (every address with allowLan). Empty on success, else the error.
    QString listen(quint16 port, bool allowLan);
    void stop();
    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    bool allowLan() const { return m_allowLan; }

private:
    void startSession(QTcpSocket* socket);
    // Accepts what waits, up to the cap.
    void acceptWaiting();
    // Accepting goes on when there is room (and descriptors), else it pauses.
    void updateAccepting();

    CoreContext* m_core;
    QTcpServer m_server;
    QSocketNotifier* m_acceptor = nullptr; // our own accepting (Unix)
    QTimer m_outOfFilesPause;
    QSet<InboundSession*> m_sessions;
    int m_maxSessions = kDefaultMaxSessions;
    bool m_allowLan = false;
};

} // namespace varnel::standin
