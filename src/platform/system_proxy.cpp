#include "platform/system_proxy.h"

#include "common/print.h"
#include "common/timings.h"
#include "platform/method_channel.h"

#include <QProcess>
#include <QStandardPaths>
#include <QVariantMap>

#include <QCoro/QCoroProcess>

#include <memory>

namespace varnel::platform {

QCoro::Task<CommandResult> ProcessCommandRunner::run(QString program, QStringList arguments) {
    auto process = std::make_unique<QProcess>();
    process->setProgram(program);
    process->setArguments(arguments);
    CommandResult result;
    const auto limit = timings().systemProxyCommand;
    result.started = co_await qCoro(process.get()).start(QIODevice::ReadOnly, limit);
    if (!result.started) {
        co_return result;
    }
    const bool finished = co_await qCoro(process.get()).waitForFinished(limit);
    if (!finished) {
        process->kill();
        process->waitForFinished(1000);
        co_return result;
    }
    result.exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    result.output = process->readAllStandardOutput();
    co_return result;
}

namespace {

// A text as a GVariant string literal.
QString gvariantString(const QString& text) {
    QString escaped = text;
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + escaped + u'\'';
}

// Whether the desktop has the proxy keys at all (and lets the user change them).
QStringList writableProbe() {
    return {QStringLiteral("writable"), QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode")};
}

} // namespace

GsettingsSystemProxy::GsettingsSystemProxy(CommandRunner& runner, QString gsettings)
    : m_runner(runner), m_gsettings(std::move(gsettings)) {}

QList<QStringList> GsettingsSystemProxy::startCommands(int port, const QStringList& bypassDomains) {
    const QString host = gvariantString(QStringLiteral("127.0.0.1"));
    const QString portText = QString::number(port);
    QStringList quoted;
    for (const QString& domain : bypassDomains) {
        quoted.append(gvariantString(domain));
    }
    const QString ignore = u'[' + quoted.join(QStringLiteral(", ")) + u']';
    const QString base = QStringLiteral("org.gnome.system.proxy");
    return {
        {QStringLiteral("set"), base + QStringLiteral(".http"), QStringLiteral("host"), host},
        {QStringLiteral("set"), base + QStringLiteral(".http"), QStringLiteral("port"), portText},
        {QStringLiteral("set"), base + QStringLiteral(".https"), QStringLiteral("host"), host},
        {QStringLiteral("set"), base + QStringLiteral(".https"), QStringLiteral("port"), portText},
        {QStringLiteral("set"), base, QStringLiteral("ignore-hosts"), ignore},
        {QStringLiteral("set"), base, QStringLiteral("mode"), gvariantString(QStringLiteral("manual"))},
    };
}

QList<QStringList> GsettingsSystemProxy::stopCommands() {
    return {{QStringLiteral("set"), QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode"),
             gvariantString(QStringLiteral("none"))}};
}

QCoro::Task<bool> GsettingsSystemProxy::available() {
    if (m_available) {
        co_return *m_available;
    }
    if (m_gsettings.isEmpty()) {
        m_gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    }
    bool ok = false;
    if (!m_gsettings.isEmpty()) {
        const QStringList probeArguments = writableProbe();
        const CommandResult probe = co_await m_runner.run(m_gsettings, probeArguments);
        ok = probe.started && probe.exitCode == 0;
    }
    if (!ok) {
        commonPrint().log(QStringLiteral("system proxy: this desktop has no proxy setting to change"),
                          LogLevel::warning);
    }
    m_available = ok;
    co_return ok;
}

QCoro::Task<bool> GsettingsSystemProxy::runAll(QList<QStringList> commands) {
    if (!co_await available()) {
        co_return false;
    }
    for (const QStringList& arguments : commands) {
        const CommandResult result = co_await m_runner.run(m_gsettings, arguments);
        if (!result.started || result.exitCode != 0) {
            commonPrint().log(QStringLiteral("system proxy: gsettings ") + arguments.join(u' ') +
                                  QStringLiteral(" failed"),
                              LogLevel::warning);
            co_return false;
        }
    }
    co_return true;
}

QCoro::Task<bool> GsettingsSystemProxy::start(int port, QStringList bypassDomains) {
    QList<QStringList> commands = startCommands(port, bypassDomains);
    const bool done = co_await runAll(std::move(commands));
    co_return done;
}

QCoro::Task<bool> GsettingsSystemProxy::stop() {
    QList<QStringList> commands = stopCommands();
    const bool done = co_await runAll(std::move(commands));
    co_return done;
}

void GsettingsSystemProxy::install(MethodChannel& channel) {
    channel.setPlatformHandler([this](MethodCall call) -> QCoro::Task<QVariant> {
        if (call.method == QLatin1String("StartProxy")) {
            const QVariantMap arguments = call.arguments.toMap();
            const int port = arguments.value(QStringLiteral("port")).toInt();
            const QStringList bypass = arguments.value(QStringLiteral("bypassDomain")).toStringList();
            const bool done = co_await start(port, bypass);
            co_return QVariant(done);
        }
        if (call.method == QLatin1String("StopProxy")) {
            const bool done = co_await stop();
            co_return QVariant(done);
        }
        co_return QVariant();
    });
}

namespace {
std::optional<bool> answerOf(const QVariant& value) {
    if (!value.isValid() || value.isNull()) {
        return std::nullopt;
    }
    return value.toBool();
}
} // namespace

QCoro::Task<std::optional<bool>> Proxy::startProxy(int port, QStringList bypassDomains) {
    QVariantMap arguments;
    arguments.insert(QStringLiteral("port"), port);
    arguments.insert(QStringLiteral("bypassDomain"), bypassDomains);
    const QString method = QStringLiteral("StartProxy");
    const QVariant answer = co_await m_channel.invokeMethod(method, QVariant(arguments));
    co_return answerOf(answer);
}

QCoro::Task<std::optional<bool>> Proxy::stopProxy() {
    const QString method = QStringLiteral("StopProxy");
    const QVariant answer = co_await m_channel.invokeMethod(method, QVariant());
    co_return answerOf(answer);
}

} // namespace varnel::platform
