#pragma once
// One bootstrap run of the core: a second, short-lived process of the proxy core (the executable the
// client runs) with its own private temporary home directory, its own loopback control listener and a
// configuration holding exactly one proxy. The core offers a mixed port on 127.0.0.1 that sends the
// allowed hosts through that proxy and rejects everything else.
//
// The run lives from start() to dispose(); after dispose nothing of it remains: no process, listener,
// connection or directory. The control listener takes one connection only, and only from the
// process it started (checked through the platform); it stops listening once it has it.
//
// Home directories are named "auth-bootstrap-<id>" in the temporary directory, created owner-only and
// locked for the life of the run, and kept among the process's own temporary folders: an end of the
// process during a run (the exit, the exit's watchdog) removes them too, and none is made once the end
// has begun. Ones left behind by a process that was killed are swept the first time a run starts in a
// process.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "auth/bootstrap_proxy.h"
#include "bridge/slot.h"
#include "common/enums.h"
#include "models/json.h"

class QProcess;
class QTcpServer;
class QTcpSocket;

namespace varnel {

namespace platform {
class InstanceLockBackend;
}

// A failure of the bootstrap run itself (not of the action run through it).
class AuthBootstrapError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace auth {
inline constexpr auto kBootstrapHomePrefix = "auth-bootstrap-";

// The core executable for a bootstrap run: the installed or shipped core, and only in builds for
// tests the core of a developer tree under the working directory; none when no candidate exists.
std::optional<QString> resolveBootstrapCorePath();
// Removes the home directories of earlier runs under tempRoot that no running session holds and that
// are older than a minute; answers how many went. Only directories of the current user are touched.
int sweepStaleBootstrapHomes(const QString& tempRoot);
} // namespace auth

struct BootstrapSessionOptions {
    // The core to start; default auth::resolveBootstrapCorePath().
    std::function<std::optional<QString>()> corePath;
    // Called with the control port once the listener is bound, before the core is started (tests).
    std::function<void(quint16)> onListening;
};

class BootstrapCoreSession : public QObject {
    Q_OBJECT
public:
    BootstrapCoreSession(QStringList allowedHosts, AuthBootstrapProxy proxy,
                         BootstrapSessionOptions options = {}, QObject* parent = nullptr);
    ~BootstrapCoreSession() override;

    // Directory, configuration, listener, process, connection, initialisation, setup, listener of the
    // core and its mixed port, in this order. Raises AuthBootstrapError (or TimeoutError when the
    // core does not connect back); the caller then disposes the session.
    QCoro::Task<void> start();
    // Never raises; failures of the clean-up are logged.
    QCoro::Task<void> dispose();

    // The local mixed port; raises before start() has reserved it.
    quint16 mixedPort() const;
    QString homeDir() const { return m_homeDir; }
    quint16 controlPort() const;
    qint64 processId() const;
    const QStringList& allowedHosts() const { return m_allowedHosts; }

    // The core configuration of the run: one proxy, one select group, one DOMAIN rule per allowed
    // host and "MATCH,REJECT" last.
    Json buildConfig() const;

private:
    struct Pending {
        bridge::Slot<std::optional<Json>> slot; // none: no reply
        std::shared_ptr<QString> error;         // set when the core answered with an error
    };

    void createHomeDir();
    quint16 reserveTcpPort();
    void initServer();
    void onNewConnection();
    void attachSocket(QTcpSocket* socket);
    void handleLine(const QByteArray& raw);
    void completeAllPending();
    void startProcess();
    QCoro::Task<std::optional<Json>> invoke(ActionMethod method, QString data = {});
    QCoro::Task<void> waitForMixedPort();
    QCoro::Task<void> killProcessAndWait();

    QStringList m_allowedHosts;
    AuthBootstrapProxy m_proxy;
    BootstrapSessionOptions m_options;
    QHash<QString, Pending> m_pending;
    bridge::Slot<bool> m_connectionReady;
    QPointer<QProcess> m_process;
    QPointer<QTcpServer> m_controlServer;
    QPointer<QTcpSocket> m_controlSocket;
    std::unique_ptr<platform::InstanceLockBackend> m_homeLock;
    QString m_homeDir;
    std::optional<quint16> m_mixedPort;
    bool m_disposed = false;
};

} // namespace varnel
