#pragma once
// What the service-account tests share: built-in values pointed at loopback servers, a key-value
// store in a temporary folder, a fake clock, an upstream proxy that records what it forwards, the
// stand-in panel as a child process, and a look at the child processes and bootstrap homes left.

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QNetworkProxy>
#include <QPointer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <unistd.h>

#include <memory>

#include "auth/auth_storage.h"
#include "auth/builtin_values.h"
#include "auth/local_state_service.h"
#include "common/app_path.h"
#include "platform/secret/data_protection.h"
#include "standin.h"
#include "storage/prefs/key_value_store.h"
#include "storage/prefs/protected_secret_store.h"
#include "test_support.h"

namespace varnel {
// Records print their text form in GoogleTest messages (found by argument-dependent lookup).
template <typename T>
requires requires(const T& value) {
    value.recordFields();
}
void PrintTo(const T& value, std::ostream* os) {
    *os << value.toString().toStdString();
}
} // namespace varnel

namespace varnel::test {

// Replaces the built-in values for the life of the object.
class ScopedBuiltinValues {
public:
    explicit ScopedBuiltinValues(const AuthBuiltinValues& values) : m_saved(authBuiltinValues()) {
        authBuiltinValues() = values;
    }
    ~ScopedBuiltinValues() { authBuiltinValues() = m_saved; }

private:
    AuthBuiltinValues m_saved;
};

// A key-value store of its own in a temporary folder, with the protected secret store over it (its
// key file in the same folder).
struct TestStore {
    ~TestStore() { settleDiskWork(); }
    QTemporaryDir dir;
    std::unique_ptr<KeyValueStore> store = KeyValueStore::open(dir.filePath(QStringLiteral("prefs.json")));
    ProtectedSecretStore secrets{
        store.get(), std::make_shared<KeyFileDataProtection>(dir.filePath(QStringLiteral("secret.key")))};
    auth::StoreAccess access() {
        return [this] { return store.get(); };
    }
    auth::SecretAccess secretAccess() {
        return [this] { return &secrets; };
    }
    // The bytes of the store's file once every change made so far is written.
    QByteArray fileBytes() const {
        runTask(store->written());
        return varnel::test::fileBytes(store->path());
    }
};

struct FakeClock {
    qint64 now = 1'700'000'000'000;
    auth::Clock clock() {
        return [this] { return now; };
    }
};

// The application paths of a test: the temporary folder (bootstrap homes) in a folder of its own and
// the stand-in core beside a fake executable, so the bootstrap run finds it as the shipped core.
class ScopedAppPath {
public:
    ScopedAppPath() : m_saved(appPath()) {
        const QString temp = m_dir.filePath(QStringLiteral("tmp"));
        const QString support = m_dir.filePath(QStringLiteral("support"));
        QDir().mkpath(temp);
        QDir().mkpath(support);
        appPath() = AppPath(KnownFolders{[support]() -> std::optional<QString> { return support; },
                                         [temp]() -> std::optional<QString> { return temp; },
                                         {}},
                            QStringLiteral(VARNEL_BIN_DIR));
    }
    ~ScopedAppPath() { appPath() = m_saved; }
    QString tempRoot() const { return appPath().tempPath(); }
    // The bootstrap home directories in the temporary folder.
    QStringList bootstrapHomes() const {
        return QDir(tempRoot())
            .entryList({QStringLiteral("auth-bootstrap-*")},
                       QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    }

private:
    QTemporaryDir m_dir;
    AppPath m_saved;
};

// The live child processes of this process with that command name.
inline QList<qint64> childProcesses(const QString& name) {
    QList<qint64> out;
    const QString self = QString::number(::getpid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric) {
            continue;
        }
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QString text = QString::fromUtf8(stat.readAll());
        const qsizetype open = text.indexOf(QLatin1Char('('));
        const qsizetype close = text.lastIndexOf(QLatin1Char(')'));
        if (open < 0 || close < open) {
            continue;
        }
        const QString comm = text.mid(open + 1, close - open - 1);
        const QStringList rest = text.mid(close + 2).split(QLatin1Char(' '));
        // Fields after the name: state, parent pid, ...; a zombie ("Z") is gone already.
        if (comm == name && rest.value(1) == self && rest.value(0) != QLatin1String("Z")) {
            out.append(pid);
        }
    }
    return out;
}

// An HTTP proxy for CONNECT tunnels that records each tunnel and the first request line inside it,
// maps host names through its own table, and wants the given credentials (none: any).
class RecordingUpstreamProxy : public QObject {
public:
    struct Tunnel {
        QByteArray target;        // "host:port" of the CONNECT line
        QByteArray authorization; // the Proxy-Authorization header
        QByteArray firstLine;     // the first line the client sent through the tunnel
    };

    explicit RecordingUpstreamProxy(QByteArray expectedAuthorization = {})
        : m_expected(std::move(expectedAuthorization)) {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* client = m_server.nextPendingConnection()) {
                ++connections;
                accept(client);
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    void mapHost(const QByteArray& name, const QString& address) { m_hosts.insert(name, address); }

    QList<Tunnel> tunnels;
    int connections = 0;

private:
    void accept(QTcpSocket* client) {
        auto head = std::make_shared<QByteArray>();
        auto upstream = std::make_shared<QPointer<QTcpSocket>>();
        auto index = std::make_shared<qsizetype>(-1);
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QTcpSocket::readyRead, this, [this, client, head, upstream, index] {
            if (*upstream) {
                const QByteArray data = client->readAll();
                Tunnel& tunnel = tunnels[*index];
                if (tunnel.firstLine.isEmpty()) {
                    tunnel.firstLine = data.left(data.indexOf("\r\n"));
                }
                (*upstream)->write(data);
                return;
            }
            head->append(client->readAll());
            const qsizetype end = head->indexOf("\r\n\r\n");
            if (end < 0) {
                return;
            }
            const QList<QByteArray> lines = head->left(end).split('\n');
            const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
            Tunnel tunnel{request.value(1), {}, {}};
            for (const QByteArray& line : lines.mid(1)) {
                if (line.toLower().startsWith("proxy-authorization:")) {
                    tunnel.authorization = line.mid(line.indexOf(':') + 1).trimmed();
                }
            }
            const QByteArray rest = head->mid(end + 4);
            tunnels.append(tunnel);
            *index = tunnels.size() - 1;
            if (request.value(0) != "CONNECT" ||
                (!m_expected.isEmpty() && tunnel.authorization != m_expected)) {
                client->write("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic "
                              "realm=\"upstream\"\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
                client->disconnectFromHost();
                return;
            }
            if (!rest.isEmpty()) {
                tunnels[*index].firstLine = rest.left(rest.indexOf("\r\n"));
            }
            const qsizetype colon = tunnel.target.lastIndexOf(':');
            const QByteArray host = tunnel.target.left(colon);
            const quint16 port = static_cast<quint16>(tunnel.target.mid(colon + 1).toUInt());
            auto* target = new QTcpSocket(client);
            target->setProxy(QNetworkProxy::NoProxy);
            *upstream = target;
            connect(target, &QTcpSocket::connected, client,
                    [client] { client->write("HTTP/1.1 200 Connection established\r\n\r\n"); });
            connect(target, &QTcpSocket::readyRead, client,
                    [client, target] { client->write(target->readAll()); });
            connect(target, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
            connect(target, &QTcpSocket::errorOccurred, client, [client](QAbstractSocket::SocketError) {
                client->write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
                client->disconnectFromHost();
            });
            target->connectToHost(m_hosts.value(host, QString::fromUtf8(host)), port);
            if (!rest.isEmpty()) {
                target->write(rest);
            }
        });
    }

    QTcpServer m_server;
    QByteArray m_expected;
    QHash<QByteArray, QString> m_hosts;
};

inline QString standinPanelPath() {
    return QStringLiteral(VARNEL_BIN_DIR "/standin_panel");
}

// The stand-in panel as a child process on the given address.
class PanelProcess {
public:
    explicit PanelProcess(QString host = QStringLiteral("127.0.0.1"), QStringList extraArgs = {})
        : m_host(std::move(host)) {
        m_process.setProgram(standinPanelPath());
        m_process.setArguments(
            QStringList{QStringLiteral("--host"), m_host, QStringLiteral("--port"), QStringLiteral("0")} +
            extraArgs);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start();
        waitUntil([this] {
            m_output += m_process.readAllStandardOutput();
            return m_output.contains('\n') || m_process.state() == QProcess::NotRunning;
        });
        const qsizetype colon = m_output.lastIndexOf(':');
        m_port = static_cast<quint16>(m_output.mid(colon + 1).trimmed().toUInt());
    }
    ~PanelProcess() {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    quint16 port() const { return m_port; }
    qint64 processId() const { return m_process.processId(); }
    // What it wrote to standard error so far.
    QByteArray errorOutput() {
        m_errors += m_process.readAllStandardError();
        return m_errors;
    }
    QString url(const QString& path = {}, const QString& host = {}) const {
        return QStringLiteral("http://%1:%2%3").arg(host.isEmpty() ? m_host : host).arg(m_port).arg(path);
    }

private:
    QString m_host;
    QProcess m_process;
    QByteArray m_output;
    QByteArray m_errors;
    quint16 m_port = 0;
};

} // namespace varnel::test
