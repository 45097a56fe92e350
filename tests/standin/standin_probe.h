#pragma once
// Test doubles around the stand-in core: a control client written by hand from the wire format (no
// code of the client's bridge), a local HTTP origin server, an upstream proxy that counts what it
// forwards, and small fetch helpers. Everything listens on 127.0.0.1 only.

#include <QByteArray>
#include <QMap>
#include <QNetworkProxy>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include "free_port.h"

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace varnel::test::standin {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// Starts the built stand-in with the port of its own loopback listener and speaks the protocol.
class CoreProbe {
public:
    explicit CoreProbe(const QMap<QString, QString>& env = {});
    ~CoreProbe();
    CoreProbe(const CoreProbe&) = delete;
    CoreProbe& operator=(const CoreProbe&) = delete;

    bool waitConnected(std::chrono::milliseconds timeout = 10s);
    // Sends one request and waits for the reply with its id: the whole reply object, none on time-out.
    std::optional<Json> call(const std::string& method, const Json& data = nullptr,
                             std::chrono::milliseconds timeout = 10s);
    // The reply's "data" (fails the test when there is no reply).
    Json data(const std::string& method, const Json& data = nullptr, std::chrono::milliseconds timeout = 10s);
    // Writes raw bytes on the newest control connection.
    void sendRaw(const QByteArray& bytes);

    // Events received so far ({"type", "data"}), and those of one type.
    std::vector<Json> events() const { return m_events; }
    std::vector<Json> eventsOf(const std::string& type) const;
    bool waitEvent(const std::string& type, std::chrono::milliseconds timeout = 10s);

    int badLines() const { return m_badLines; }
    // Length of the raw line that carried the reply to the latest call().
    int lastReplyLineLength() const { return m_lastLength; }
    int connectionsAccepted() const { return static_cast<int>(m_sockets.size()); }
    QTcpSocket* connection(int index) const { return m_sockets.at(index); }
    QProcess& process() { return m_process; }
    QByteArray stderrText();
    bool waitExit(std::chrono::milliseconds timeout = 10s);
    quint16 controlPort() const { return m_server.serverPort(); }

    // initKestrix with a fresh home folder; answers the home path.
    QString initHome();
    QString home() const { return m_home.path(); }
    // Writes config.yaml in the home and sets it up; answers the setup's reply text.
    std::string setup(const std::string& yaml, const Json& selectedMap = Json::object(),
                      const std::string& testUrl = "http://probe.test/");

private:
    void onData(QTcpSocket* socket);

    QTcpServer m_server;
    QProcess m_process;
    QTemporaryDir m_home;
    std::vector<QTcpSocket*> m_sockets;
    std::map<QTcpSocket*, QByteArray> m_pending;
    std::map<std::string, Json> m_replies;
    std::vector<Json> m_events;
    QByteArray m_stderr;
    int m_badLines = 0;
    int m_counter = 0;
    std::map<std::string, int> m_lengths;
    int m_lastLength = 0;
};

// An origin server: answers every request with "200", a body naming the server and the path, and
// for paths "/big/<n>" n bytes of filler. Each answer closes the connection.
class LocalHttpServer {
public:
    explicit LocalHttpServer(QString tag);
    quint16 port() const { return m_server.serverPort(); }
    int requests() const { return m_requests; }
    QStringList requestLines() const { return m_lines; }
    QStringList hostHeaders() const { return m_hosts; }

private:
    QTcpServer m_server;
    QString m_tag;
    int m_requests = 0;
    QStringList m_lines;
    QStringList m_hosts;
};

// An upstream proxy speaking HTTP CONNECT and SOCKS5; names are mapped to 127.0.0.1 ports through
// its own table. It counts the connections it forwarded.
class UpstreamProxy {
public:
    explicit UpstreamProxy(QMap<QString, quint16> routes);
    quint16 port() const { return m_server.serverPort(); }
    int forwarded() const { return m_forwarded; }
    QStringList targets() const { return m_targets; }

private:
    void relay(QTcpSocket* client, const QString& host, quint16 port, const QByteArray& okReply,
               const QByteArray& rest);

    QTcpServer m_server;
    QMap<QString, quint16> m_routes;
    int m_forwarded = 0;
    QStringList m_targets;
};

// A loopback port with nothing listening on it.
quint16 deadPort();

struct Fetched {
    QByteArray response; // status line, headers and body as received
    QString error;
    int status() const;
    QByteArray body() const;
};

// GET through the mixed port with an absolute-form request on a raw socket.
Fetched fetchAbsolute(quint16 mixedPort, const QString& host, quint16 port, const QString& path);
// GET through a proxy of Qt's socket proxy support: HTTP CONNECT or SOCKS5.
Fetched fetchTunnel(QNetworkProxy::ProxyType type, quint16 mixedPort, const QString& host, quint16 port,
                    const QString& path);

} // namespace varnel::test::standin
