#pragma once
// The operating system's proxy setting, through the client's "proxy" channel: "StartProxy" with the
// arguments "port" and "bypassDomain" points it at the local mixed port, "StopProxy" clears it; the
// native side answers a bool. On Linux the native side is the desktop's proxy settings (GNOME's
// gsettings keys) where present, otherwise a logged no-op.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

namespace varnel::platform {

class MethodChannel;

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

    // The gsettings argument lists, in order.
    static QList<QStringList> startCommands(int port, const QStringList& bypassDomains);
    static QList<QStringList> stopCommands();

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

private:
    MethodChannel& m_channel;
};

} // namespace varnel::platform
