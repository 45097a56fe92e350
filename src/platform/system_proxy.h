#pragma once
// The operating system's proxy setting, through the client's "proxy" channel: "StartProxy" with the
// arguments "port" and "bypassDomain" points it at the local mixed port, "StopProxy" clears it; the
// native side answers a bool. "QueryProxy" answers the setting in force ({"enabled", "host", "port"}),
// or nothing when the desktop cannot tell, so that the client clears only a setting that points at
// itself. On Linux the native side is the desktop's proxy settings (GNOME's gsettings keys) where
// present, otherwise a logged no-op.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <optional>

namespace varnel::platform {

class MethodChannel;

// The operating system's proxy setting as it is now.
struct SystemProxyState {
    bool enabled = false;
    QString host;
    int port = 0;

    bool operator==(const SystemProxyState&) const = default;
    // Enabled and pointing at this machine's loopback address on that port.
    bool pointsAtLoopback(int localPort) const;
};

// The channel's form of the state: {"enabled", "host", "port"}; none for anything else.
QVariantMap systemProxyStateToVariant(const SystemProxyState& state);
std::optional<SystemProxyState> systemProxyStateFromVariant(const QVariant& value);

struct CommandResult {
    bool started = false;
    int exitCode = -1;
    QByteArray output;
};

// Runs a program with arguments (no shell) and answers its exit code and standard output.
class CommandRunner {
public:
    virtual ~CommandRunner() = default;
    virtual QCoro::Task<CommandResult> run(QString program, QStringList arguments) = 0;
};

// QProcess, each run limited to timings().systemProxyCommand.
class ProcessCommandRunner : public CommandRunner {
public:
    QCoro::Task<CommandResult> run(QString program, QStringList arguments) override;
};

// The native side of the "proxy" channel on a GNOME-style desktop.
class GsettingsSystemProxy {
public:
    // gsettings: the tool's path; empty looks it up on PATH when first needed.
    explicit GsettingsSystemProxy(CommandRunner& runner, QString gsettings = {});

    // Installs this as the platform handler of the channel.
    void install(MethodChannel& channel);

    QCoro::Task<bool> start(int port, QStringList bypassDomains);
    QCoro::Task<bool> stop();
    // None when the desktop has no proxy setting or a value cannot be read.
    QCoro::Task<std::optional<SystemProxyState>> query();

    // The gsettings argument lists, in order.
    static QList<QStringList> startCommands(int port, const QStringList& bypassDomains);
    static QList<QStringList> stopCommands();
    // What query() reads: the mode, then the HTTP host and port.
    static QList<QStringList> queryCommands();
    // The state from the three answers of queryCommands(); none when one does not read.
    static std::optional<SystemProxyState> parseQuery(const QList<QByteArray>& outputs);

private:
    QCoro::Task<bool> available();
    QCoro::Task<bool> runAll(QList<QStringList> commands);

    CommandRunner& m_runner;
    QString m_gsettings;
    std::optional<bool> m_available;
};

// The facade the controller calls; the answer is the native side's (true, false, or none when it
// answered nothing). A channel without a native side raises MissingPluginError.
class Proxy {
public:
    explicit Proxy(MethodChannel& channel) : m_channel(channel) {}
    QCoro::Task<std::optional<bool>> startProxy(int port, QStringList bypassDomains);
    QCoro::Task<std::optional<bool>> stopProxy();
    // None when the native side cannot tell (or has no answer for the query).
    QCoro::Task<std::optional<SystemProxyState>> queryProxy();
    // Clears the setting only when it points at this machine on that port, so that a setting of
    // another program (or one the user made) is never touched. Answers whether it was cleared.
    QCoro::Task<bool> stopProxyIfPointsAt(int port);
    // The same for the port this process last pointed the setting at; nothing when it never did.
    QCoro::Task<bool> stopOwnProxy();

private:
    MethodChannel& m_channel;
    std::optional<int> m_startedPort;
};

} // namespace varnel::platform
