#pragma once
// The platform's stream of incoming links (URLs of the client's schemes). Links come from the client's
// own command line and, while it holds the single-instance lock, from later instances: a clicked link
// starts a second process, which hands its link to the running one over a per-user local socket and
// exits. Links that arrive before anyone listens are kept and delivered to the first listener.

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>

class QLocalServer;
class QLocalSocket;

namespace varnel::platform {

class IncomingLinks : public QObject {
    Q_OBJECT
public:
    using Listener = std::function<void(const QString& link)>;

    // serverName: the local socket's name, per user (see serverNameFor).
    explicit IncomingLinks(QString serverName, QObject* parent = nullptr);
    ~IncomingLinks() override;

    // The listener's name, derived from the lock file's path (one per user and home folder) and from
    // nothing in the environment. On Linux a socket path in a folder where no other user can create
    // names (empty when there is none: no hand-over then); on Windows a pipe name, whose owner the
    // hand-over checks. The folders it may choose are made first when missing, so that the first
    // instance of a new home chooses as every later one does, whatever exists yet.
    static QString serverNameFor(const QString& lockFilePath);
    // Stops every listener of this process, which removes its socket file. The process's end calls
    // it: the client leaves through _Exit, which runs no destructors.
    static void closeListeners();
    // The same for a process about to end on another thread than the listeners' (which may be held
    // meanwhile): their socket files are removed by name, the listeners left alone.
    static void removeSocketFiles();
    // The arguments that are links of the client's schemes.
    static QStringList linksIn(const QStringList& arguments);

    // Links of this process's own start; delivered like any other link.
    void addLaunchLinks(const QStringList& links);
    QStringList launchLinks() const { return m_launchLinks; }

    // Starts receiving links from later instances; only the lock holder calls it.
    bool listen();
    bool isListening() const;

    // Second instance: hands the launch links to the running instance, waiting at most `wait` for it to
    // accept them (blocking; the process is about to exit). True when every link was acknowledged.
    // Nothing is sent to a listener that runs as another user.
    bool handOver(std::chrono::milliseconds wait) const;

    // Subscribes to the stream; links kept so far go to the new listener from the event loop.
    std::uint64_t subscribe(Listener listener);
    void cancel(std::uint64_t subscription);

    // Delivers a link as if it had arrived (queued when nobody listens).
    void deliver(const QString& link);

private:
    void onNewConnection();
    void readFrom(QLocalSocket* socket);
    void flushPending();

    QString m_serverName;
    QLocalServer* m_server = nullptr;
    QStringList m_launchLinks;
    QStringList m_pending;
    std::map<std::uint64_t, Listener> m_listeners;
    std::uint64_t m_nextId = 1;
};

} // namespace varnel::platform
