#include "platform/system_proxy.h"

#include "common/file.h"
#include "common/ordered_file_writer.h"
#include "common/print.h"
#include "common/regular_file.h"
#include "common/timings.h"
#include "common/user_notices.h"
#include "common/worker.h"
#include "platform/method_channel.h"
#include "platform/process_wait.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QVariantMap>

#include <algorithm>
#include <memory>
#include <vector>

namespace varnel::platform {

SystemProxyStart recordNotWrittenFor(FileError::Reason reason) {
    switch (reason) {
    case FileError::Reason::noSpace:
        return SystemProxyStart::recordNoSpace;
    case FileError::Reason::noPermission:
        return SystemProxyStart::recordNoPermission;
    case FileError::Reason::notAFile:
        return SystemProxyStart::recordNotAFile;
    case FileError::Reason::other:
        break;
    }
    return SystemProxyStart::recordNotWritten;
}

std::optional<FileError::Reason> recordFailureOf(SystemProxyStart start) {
    switch (start) {
    case SystemProxyStart::recordNoSpace:
        return FileError::Reason::noSpace;
    case SystemProxyStart::recordNoPermission:
        return FileError::Reason::noPermission;
    case SystemProxyStart::recordNotAFile:
        return FileError::Reason::notAFile;
    case SystemProxyStart::recordNotWritten:
        return FileError::Reason::other;
    case SystemProxyStart::set:
    case SystemProxyStart::notSet:
    case SystemProxyStart::valueTooLong:
        break;
    }
    return std::nullopt;
}

namespace {

// The channel's names of why a record could not be written ("reason" of {"recordNotWritten": true}).
const std::pair<FileError::Reason, const char*> kRecordFailureNames[] = {
    {FileError::Reason::noSpace, "noSpace"},
    {FileError::Reason::noPermission, "noPermission"},
    {FileError::Reason::notAFile, "notAFile"},
};

} // namespace

QCoro::Task<CommandResult> ProcessCommandRunner::run(QString program, QStringList arguments) {
    auto process = std::make_unique<QProcess>();
    process->setProgram(program);
    process->setArguments(arguments);
    CommandResult result;
    const auto limit = timings().systemProxyCommand;
    process->start(QIODevice::ReadOnly);
    result.started = co_await waitForProcessStart(process.get(), limit);
    if (!result.started) {
        co_return result;
    }
    const bool finished = co_await waitForProcessEnd(process.get(), limit);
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
        // Programs that prefer SOCKS would otherwise go round the client to an earlier SOCKS host;
        // the mixed port speaks both.
        {QStringLiteral("set"), base + QStringLiteral(".socks"), QStringLiteral("host"), host},
        {QStringLiteral("set"), base + QStringLiteral(".socks"), QStringLiteral("port"), portText},
        {QStringLiteral("set"), base, QStringLiteral("ignore-hosts"), ignore},
        {QStringLiteral("set"), base, QStringLiteral("mode"), gvariantString(QStringLiteral("manual"))},
    };
}

QList<QStringList> GsettingsSystemProxy::stopCommands() {
    return {{QStringLiteral("set"), QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode"),
             gvariantString(QStringLiteral("none"))}};
}

QList<QStringList> GsettingsSystemProxy::queryCommands() {
    const QString base = QStringLiteral("org.gnome.system.proxy");
    return {
        {QStringLiteral("get"), base, QStringLiteral("mode")},
        {QStringLiteral("get"), base + QStringLiteral(".http"), QStringLiteral("host")},
        {QStringLiteral("get"), base + QStringLiteral(".http"), QStringLiteral("port")},
    };
}

namespace {
// A GVariant string literal as gsettings prints it ('text'); none for anything else.
std::optional<QString> gvariantText(const QByteArray& output) {
    const QString text = QString::fromUtf8(output).trimmed();
    if (text.size() < 2 || text.front() != u'\'' || text.back() != u'\'') {
        return std::nullopt;
    }
    QString inner = text.mid(1, text.size() - 2);
    inner.replace(QStringLiteral("\\'"), QStringLiteral("'"));
    inner.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    return inner;
}
} // namespace

std::optional<SystemProxyState> GsettingsSystemProxy::parseQuery(const QList<QByteArray>& outputs) {
    if (outputs.size() != 3) {
        return std::nullopt;
    }
    const auto mode = gvariantText(outputs.at(0));
    const auto host = gvariantText(outputs.at(1));
    bool portOk = false;
    // gsettings prints an int32 bare, or with its type ("int32 7890") where the type is ambiguous.
    const int port = QString::fromUtf8(outputs.at(2)).trimmed().section(u' ', -1).toInt(&portOk);
    if (!mode || !host || !portOk) {
        return std::nullopt;
    }
    return SystemProxyState{*mode == QLatin1String("manual"), *host, port};
}

QCoro::Task<QList<CommandResult>> GsettingsSystemProxy::runTogether(QList<QStringList> commands) {
    // Each gsettings call is a process of its own that may take a good part of a second on a busy
    // machine; one after another, a change of the setting trailed the proxy by many seconds and the
    // exit's give-back ran out of time. Calls that do not depend on each other run at once.
    std::vector<QCoro::Task<CommandResult>> running;
    running.reserve(std::size_t(commands.size()));
    for (const QStringList& arguments : commands) {
        running.push_back(m_runner.run(m_gsettings, arguments));
    }
    QList<CommandResult> results;
    for (QCoro::Task<CommandResult>& task : running) {
        results.append(co_await std::move(task));
    }
    co_return results;
}

QCoro::Task<std::optional<SystemProxyState>> GsettingsSystemProxy::query() {
    if (!co_await available()) {
        co_return std::nullopt;
    }
    QList<QByteArray> outputs;
    // Named before the wait: g++ 12 may destroy temporaries of a co_await operand twice.
    const QList<QStringList> commands = queryCommands();
    const QList<CommandResult> results = co_await runTogether(commands);
    for (const CommandResult& result : results) {
        if (!result.started || result.exitCode != 0) {
            co_return std::nullopt;
        }
        outputs.append(result.output);
    }
    co_return parseQuery(outputs);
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

QCoro::Task<bool> GsettingsSystemProxy::runAll(QList<QStringList> commands, bool everyOne) {
    if (!co_await available()) {
        co_return false;
    }
    if (commands.isEmpty()) {
        co_return true;
    }
    // The last command (the mode, which switches the proxy) only once every value it uses is in.
    const QStringList last = commands.takeLast();
    const QList<QList<QStringList>> rounds{commands, QList<QStringList>{last}};
    bool failed = false;
    for (const QList<QStringList>& round : rounds) {
        if (failed && !everyOne) {
            break;
        }
        const QList<CommandResult> results = co_await runTogether(round);
        for (qsizetype i = 0; i < results.size(); ++i) {
            if (!results.at(i).started || results.at(i).exitCode != 0) {
                commonPrint().log(QStringLiteral("system proxy: gsettings ") + round.at(i).join(u' ') +
                                      QStringLiteral(" failed"),
                                  LogLevel::warning);
                failed = true;
            }
        }
    }
    co_return !failed;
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

QList<QStringList> GsettingsSystemProxy::captureKeys() {
    const QString base = QStringLiteral("org.gnome.system.proxy");
    return {
        {base + QStringLiteral(".http"), QStringLiteral("host")},
        {base + QStringLiteral(".http"), QStringLiteral("port")},
        {base + QStringLiteral(".https"), QStringLiteral("host")},
        {base + QStringLiteral(".https"), QStringLiteral("port")},
        {base + QStringLiteral(".socks"), QStringLiteral("host")},
        {base + QStringLiteral(".socks"), QStringLiteral("port")},
        {base, QStringLiteral("ignore-hosts")},
        {base, QStringLiteral("mode")},
    };
}

namespace {
QString captureName(const QStringList& key) {
    return key.join(u' ');
}
} // namespace

QList<QStringList> GsettingsSystemProxy::applyCommands(const QVariantMap& setting) {
    QList<QStringList> commands;
    for (const QStringList& key : captureKeys()) {
        const QString value = setting.value(captureName(key)).toString().trimmed();
        if (!value.isEmpty()) {
            commands.append({QStringLiteral("set"), key.at(0), key.at(1), value});
        }
    }
    return commands;
}

QVariantMap GsettingsSystemProxy::startValues(int port, const QStringList& bypassDomains) const {
    QVariantMap values;
    for (const QStringList& command : startCommands(port, bypassDomains)) {
        values.insert(captureName(command.mid(1, 2)), command.at(3));
    }
    return values;
}

namespace {

// Reads the GVariant text format as far as the proxy keys need it: a text in either quote, a number
// or word, a list of those, each optionally behind a type ("@as", "int32"). Lists are read one level
// of the stack each, so their nesting is bounded: a record file is outside input.
class GvariantReader {
public:
    explicit GvariantReader(QStringView text) : m_text(text) {}

    bool tooDeep() const { return m_tooDeep; }

    // The value in one spelling; none when the text is not such a value.
    std::optional<QString> read() {
        std::optional<QString> value = readValue();
        skipSpaces();
        if (!value || m_at != m_text.size()) {
            return std::nullopt;
        }
        return value;
    }

private:
    std::optional<QString> readValue() {
        skipSpaces();
        skipType();
        if (m_at >= m_text.size()) {
            return std::nullopt;
        }
        const QChar c = m_text.at(m_at);
        if (c == u'[') {
            return readList();
        }
        if (c == u'\'' || c == u'"') {
            return readString(c);
        }
        return readWord();
    }

    void skipSpaces() {
        while (m_at < m_text.size() && m_text.at(m_at).isSpace()) {
            ++m_at;
        }
    }

    // "@as " before an empty list, or a basic type's name before a number whose type is ambiguous.
    void skipType() {
        static const QStringList basicTypes{
            QStringLiteral("boolean"),  QStringLiteral("byte"),   QStringLiteral("int16"),
            QStringLiteral("uint16"),   QStringLiteral("int32"),  QStringLiteral("uint32"),
            QStringLiteral("int64"),    QStringLiteral("uint64"), QStringLiteral("double"),
            QStringLiteral("string"),   QStringLiteral("handle"), QStringLiteral("objectpath"),
            QStringLiteral("signature")};
        qsizetype end = m_at;
        while (end < m_text.size() && !m_text.at(end).isSpace()) {
            ++end;
        }
        const QStringView word = m_text.mid(m_at, end - m_at);
        if (end < m_text.size() && (word.startsWith(u'@') || basicTypes.contains(word))) {
            m_at = end;
            skipSpaces();
        }
    }

    std::optional<QString> readList() {
        if (++m_depth > GsettingsSystemProxy::kMaxNesting) {
            m_tooDeep = true;
            return std::nullopt;
        }
        const auto leave = qScopeGuard([this] { --m_depth; });
        ++m_at; // [
        QStringList items;
        skipSpaces();
        if (m_at < m_text.size() && m_text.at(m_at) == u']') {
            ++m_at;
            return QStringLiteral("[]");
        }
        while (true) {
            std::optional<QString> item = readValue();
            if (!item) {
                return std::nullopt;
            }
            items.append(*item);
            skipSpaces();
            if (m_at >= m_text.size()) {
                return std::nullopt;
            }
            const QChar c = m_text.at(m_at++);
            if (c == u']') {
                return u'[' + items.join(QStringLiteral(", ")) + u']';
            }
            if (c != u',') {
                return std::nullopt;
            }
        }
    }

    std::optional<QString> readString(QChar quote) {
        ++m_at;
        QString out;
        while (m_at < m_text.size()) {
            const QChar c = m_text.at(m_at++);
            if (c == quote) {
                return gvariantString(out);
            }
            if (c != u'\\') {
                out.append(c);
                continue;
            }
            if (m_at >= m_text.size()) {
                return std::nullopt;
            }
            const QChar e = m_text.at(m_at++);
            const int digits = e == u'u' ? 4 : e == u'U' ? 8 : 0;
            if (digits > 0) {
                bool ok = false;
                const uint code = m_text.mid(m_at, digits).toUInt(&ok, 16);
                if (!ok || m_at + digits > m_text.size()) {
                    return std::nullopt;
                }
                m_at += digits;
                const char32_t point = code;
                out.append(QString::fromUcs4(&point, 1));
                continue;
            }
            // The escapes of control characters; any other escaped character stands for itself.
            static const QString escaped = QStringLiteral("ntrbfv");
            static const QString meant = QStringLiteral("\n\t\r\b\f\v");
            const qsizetype kind = escaped.indexOf(e);
            out.append(kind >= 0 ? meant.at(kind) : e);
        }
        return std::nullopt;
    }

    std::optional<QString> readWord() {
        const qsizetype start = m_at;
        while (m_at < m_text.size() && !m_text.at(m_at).isSpace() && m_text.at(m_at) != u',' &&
               m_text.at(m_at) != u']') {
            ++m_at;
        }
        if (m_at == start) {
            return std::nullopt;
        }
        return m_text.mid(start, m_at - start).toString();
    }

    QStringView m_text;
    qsizetype m_at = 0;
    int m_depth = 0;
    bool m_tooDeep = false;
};

} // namespace

std::optional<QString> GsettingsSystemProxy::canonicalValue(const QString& text) {
    const QString trimmed = text.trimmed();
    GvariantReader reader(trimmed);
    std::optional<QString> value = reader.read();
    if (reader.tooDeep()) {
        return std::nullopt;
    }
    return value ? value : trimmed;
}

std::optional<SystemProxyState> GsettingsSystemProxy::stateOf(const QVariantMap& captured) const {
    QList<QByteArray> outputs;
    for (const QStringList& command : queryCommands()) {
        outputs.append(captured.value(captureName(command.mid(1, 2))).toString().toUtf8());
    }
    return parseQuery(outputs);
}

SystemProxyBackend::SameValue GsettingsSystemProxy::sameValueTest() const {
    return [](const QString&, const QVariant& a, const QVariant& b) {
        const std::optional<QString> first = canonicalValue(a.toString());
        const std::optional<QString> second = canonicalValue(b.toString());
        return first && second && *first == *second;
    };
}

bool GsettingsSystemProxy::canApply(const QString&, const QVariant& value) const {
    const QString text = value.toString().trimmed();
    // A UTF-16 unit is one to three bytes of UTF-8.
    if (text.size() > kMaxArgumentBytes) {
        return false;
    }
    return text.size() * 3 <= kMaxArgumentBytes || text.toUtf8().size() <= kMaxArgumentBytes;
}

QList<SystemProxyServer> GsettingsSystemProxy::serversOf(const QVariantMap& captured) const {
    QList<SystemProxyServer> servers;
    for (const char* kind : {"http", "https", "socks"}) {
        const QString schema = QStringLiteral("org.gnome.system.proxy.") + QLatin1String(kind);
        const std::optional<QString> host =
            gvariantText(captured.value(schema + QStringLiteral(" host")).toString().toUtf8());
        bool portOk = false;
        const int port = captured.value(schema + QStringLiteral(" port"))
                             .toString()
                             .trimmed()
                             .section(u' ', -1)
                             .toInt(&portOk);
        if (host && !host->isEmpty() && portOk) {
            servers.append({QString::fromLatin1(kind).toUpper(), *host, port});
        }
    }
    return servers;
}

QString GsettingsSystemProxy::bypassKey() const {
    return QStringLiteral("org.gnome.system.proxy ignore-hosts");
}

bool GsettingsSystemProxy::automaticOf(const QVariantMap& captured) const {
    const QString mode = captureName({QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode")});
    return gvariantText(captured.value(mode).toString().toUtf8()) == QLatin1String("auto");
}

QCoro::Task<std::optional<QVariantMap>> GsettingsSystemProxy::capture() {
    if (!co_await available()) {
        co_return std::nullopt;
    }
    const QList<QStringList> keys = captureKeys();
    QList<QStringList> commands;
    for (const QStringList& key : keys) {
        commands.append({QStringLiteral("get"), key.at(0), key.at(1)});
    }
    const QList<CommandResult> results = co_await runTogether(commands);
    QVariantMap setting;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const CommandResult& result = results.at(i);
        const QString value = QString::fromUtf8(result.output).trimmed();
        if (!result.started || result.exitCode != 0 || value.isEmpty()) {
            co_return std::nullopt;
        }
        setting.insert(captureName(keys.at(i)), value);
    }
    co_return setting;
}

QCoro::Task<bool> GsettingsSystemProxy::apply(QVariantMap setting) {
    // A value no command line takes (a record of an older version's, or one edited by hand, may hold
    // one of many megabytes) is never handed to gsettings: the system refuses it all the same, after
    // the UI thread has spent a second or more making and logging a command line that long, at every
    // stop and every launch while the record stays.
    bool refused = false;
    for (auto it = setting.begin(); it != setting.end();) {
        if (canApply(it.key(), it.value())) {
            ++it;
            continue;
        }
        commonPrint().log(QStringLiteral("system proxy: the value of %1 is too long for gsettings; it is not "
                                         "written")
                              .arg(it.key()),
                          LogLevel::warning);
        it = setting.erase(it);
        refused = true;
    }
    QList<QStringList> commands = applyCommands(setting);
    if (commands.isEmpty()) {
        co_return false;
    }
    // A value that will not take must not keep the others from going back: each one left on the
    // client points the desktop at a port where nothing may listen.
    const bool done = co_await runAll(std::move(commands), true);
    co_return done && !refused;
}

// ---------------------------------------------------------------- WinINet options

QVariantMap ProxyOptionsSystemProxy::toVariant(const winreg::ProxyOptions& options) {
    return {{QStringLiteral("flags"), qint64(options.flags)},
            {QStringLiteral("server"), QString::fromStdWString(options.server)},
            {QStringLiteral("bypass"), QString::fromStdWString(options.bypass)},
            {QStringLiteral("autoConfigUrl"), QString::fromStdWString(options.autoConfigUrl)}};
}

std::optional<winreg::ProxyOptions> ProxyOptionsSystemProxy::fromVariant(const QVariantMap& setting) {
    bool ok = false;
    const qint64 flags = setting.value(QStringLiteral("flags")).toLongLong(&ok);
    if (!setting.contains(QStringLiteral("flags")) || !ok || flags < 0 || flags > 0xffff) {
        return std::nullopt;
    }
    return winreg::ProxyOptions{std::uint32_t(flags),
                                setting.value(QStringLiteral("server")).toString().toStdWString(),
                                setting.value(QStringLiteral("bypass")).toString().toStdWString(),
                                setting.value(QStringLiteral("autoConfigUrl")).toString().toStdWString()};
}

QCoro::Task<bool> ProxyOptionsSystemProxy::start(int port, QStringList bypassDomains) {
    const std::optional<winreg::ProxyOptions> options = fromVariant(startValues(port, bypassDomains));
    co_return options&& m_write(*options);
}

QCoro::Task<bool> ProxyOptionsSystemProxy::stop() {
    // Off: direct connections only, the other options kept as they are.
    winreg::ProxyOptions options = m_read().value_or(winreg::ProxyOptions{});
    options.flags = winreg::kProxyTypeDirect;
    co_return m_write(options);
}

namespace {
SystemProxyState stateOfOptions(const winreg::ProxyOptions& options) {
    SystemProxyState state;
    state.enabled = (options.flags & winreg::kProxyTypeProxy) != 0;
    if (const auto address = winreg::parseProxyServer(options.server)) {
        state.host = QString::fromStdWString(address->host);
        state.port = address->port;
    }
    return state;
}
} // namespace

QCoro::Task<std::optional<SystemProxyState>> ProxyOptionsSystemProxy::query() {
    const std::optional<winreg::ProxyOptions> options = m_read();
    co_return options ? std::optional<SystemProxyState>(stateOfOptions(*options)) : std::nullopt;
}

std::optional<SystemProxyState> ProxyOptionsSystemProxy::stateOf(const QVariantMap& captured) const {
    const std::optional<winreg::ProxyOptions> options = fromVariant(captured);
    return options ? std::optional<SystemProxyState>(stateOfOptions(*options)) : std::nullopt;
}

QCoro::Task<std::optional<QVariantMap>> ProxyOptionsSystemProxy::capture() {
    const std::optional<winreg::ProxyOptions> options = m_read();
    co_return options ? std::optional<QVariantMap>(toVariant(*options)) : std::nullopt;
}

QCoro::Task<bool> ProxyOptionsSystemProxy::apply(QVariantMap setting) {
    QVariantMap whole = toVariant(m_read().value_or(winreg::ProxyOptions{}));
    for (auto it = setting.cbegin(); it != setting.cend(); ++it) {
        whole.insert(it.key(), it.value());
    }
    const std::optional<winreg::ProxyOptions> options = fromVariant(whole);
    co_return options&& m_write(*options);
}

QVariantMap ProxyOptionsSystemProxy::startValues(int port, const QStringList& bypassDomains) const {
    std::vector<std::wstring> bypass;
    for (const QString& domain : bypassDomains) {
        bypass.push_back(domain.toStdWString());
    }
    return toVariant(winreg::proxyOptionsFor(port, bypass));
}

SystemProxyBackend::SameValue ProxyOptionsSystemProxy::sameValueTest() const {
    return [](const QString& key, const QVariant& a, const QVariant& b) {
        // The flags come back from the record's JSON as a double.
        if (key == QLatin1String("flags")) {
            return a.toLongLong() == b.toLongLong();
        }
        return a.toString() == b.toString();
    };
}

QList<SystemProxyServer> ProxyOptionsSystemProxy::serversOf(const QVariantMap& captured) const {
    // "host:port" for every kind, or "http=host:port;https=...;socks=...".
    QList<SystemProxyServer> servers;
    const std::optional<winreg::ProxyOptions> options = fromVariant(captured);
    if (!options) {
        return servers;
    }
    for (const QString& entry : QString::fromStdWString(options->server).split(u';', Qt::SkipEmptyParts)) {
        const qsizetype eq = entry.indexOf(u'=');
        const QString kind = eq < 0 ? QString() : entry.left(eq).trimmed().toUpper();
        if (const auto address = winreg::parseProxyServer(entry.mid(eq + 1).toStdWString())) {
            servers.append({kind, QString::fromStdWString(address->host), address->port});
        }
    }
    return servers;
}

bool ProxyOptionsSystemProxy::automaticOf(const QVariantMap& captured) const {
    const std::optional<winreg::ProxyOptions> options = fromVariant(captured);
    return options && (options->flags & (winreg::kProxyTypeAutoProxyUrl | winreg::kProxyTypeAutoDetect)) != 0;
}

// ---------------------------------------------------------------- keeper

SystemProxyKeeper::SystemProxyKeeper(SystemProxyBackend& backend, QString recordPath)
    : m_backend(backend), m_recordPath(std::move(recordPath)) {}

SystemProxyBackend::SameValue SystemProxyBackend::sameValueTest() const {
    return [](const QString&, const QVariant& a, const QVariant& b) { return a.toString() == b.toString(); };
}

QCoro::Task<std::optional<SystemProxyKeeper::Loaded>> SystemProxyKeeper::load() {
    if (m_recordPath.isEmpty()) {
        co_return Loaded{};
    }
    const std::weak_ptr<int> alive = m_alive;
    // Off the UI thread: the record may be many megabytes, and whatever sits at its path is read
    // without waiting on it.
    auto read = [path = m_recordPath] { return readRecord(path); };
    Loaded loaded = co_await runOnDiskWorker(std::move(read));
    if (alive.expired()) {
        co_return std::nullopt;
    }
    if (loaded.setAside) {
        if (!loaded.report.isEmpty()) {
            commonPrint().log(loaded.report, LogLevel::warning);
        }
        m_recordIsOurs = false;
    }
    co_return loaded;
}

SystemProxyKeeper::Loaded SystemProxyKeeper::readRecord(const QString& path) {
    // Read whole: the record holds the user's list of hosts, which may be long. One past any record of
    // ours, nested deeper than any, or anything but a regular file, is kept aside for the user (and
    // they are told) rather than taken for no record (which would switch off a setting that may still
    // be the user's) or read.
    const RegularFileRead file = readJsonOrSetAside(
        path, QStringLiteral("system proxy: the record of the desktop's earlier setting"), kMaxRecordBytes);
    if (!file.keptAside.isEmpty()) {
        return {std::nullopt, true, {}, false};
    }
    if (file.kind == RegularFileRead::Kind::tooLarge || file.kind == RegularFileRead::Kind::notAFile ||
        file.kind == RegularFileRead::Kind::unreadable) {
        // Neither read nor moved aside (every name to keep it under is taken, or the folder refuses):
        // it may be the only copy of what the user's setting was, so it stays where it is, nothing
        // written over it, and the user is told.
        tellUser({QStringLiteral("systemProxyRecordLeftInPlace"), QFileInfo(path).fileName()});
        return {std::nullopt, true,
                QStringLiteral("system proxy: the record of the desktop's earlier setting could not be read "
                               "nor kept aside; it is left where it is"),
                true};
    }
    if (file.kind != RegularFileRead::Kind::read) {
        return {};
    }
    const QJsonObject object = QJsonDocument::fromJson(file.bytes).object();
    const int port = object.value(QStringLiteral("port")).toInt();
    if (port <= 0 || port > 65535) {
        return {};
    }
    return {Record{port, object.value(QStringLiteral("previous")).toObject().toVariantMap(),
                   object.value(QStringLiteral("written")).toObject().toVariantMap()},
            false,
            {}};
}

QCoro::Task<std::optional<FileError::Reason>> SystemProxyKeeper::save(Record record) {
    if (m_recordPath.isEmpty()) {
        co_return std::nullopt;
    }
    const std::weak_ptr<int> alive = m_alive;
    QJsonObject object;
    object.insert(QStringLiteral("port"), record.port);
    object.insert(QStringLiteral("previous"), QJsonObject::fromVariantMap(record.previous));
    object.insert(QStringLiteral("written"), QJsonObject::fromVariantMap(record.written));
    // Written on a worker and awaited: the desktop's setting changes only once the record is on disk.
    QString failure;
    FileError::Reason reason = FileError::Reason::other;
    try {
        QCoro::Task<void> writing =
            safeWriteInOrder(m_recordPath, QJsonDocument(object).toJson(QJsonDocument::Compact));
        co_await std::move(writing);
    } catch (const FileError& e) {
        failure = QString::fromUtf8(e.what());
        reason = e.reason();
    }
    if (alive.expired()) {
        co_return FileError::Reason::other;
    }
    if (!failure.isEmpty()) {
        commonPrint().log(QStringLiteral("system proxy: the earlier setting could not be kept: ") + failure,
                          LogLevel::warning);
        co_return reason;
    }
    m_recordIsOurs = true;
    co_return std::nullopt;
}

void SystemProxyKeeper::drop() {
    if (!m_recordPath.isEmpty()) {
        QFile::remove(m_recordPath);
    }
    m_recordIsOurs = false;
}

SystemProxyKeeper::Record SystemProxyKeeper::takeOver(const std::optional<Record>& record,
                                                      const std::optional<SystemProxyState>& now,
                                                      const QVariantMap& current, int port,
                                                      const SystemProxyBackend::SameValue& same) {
    Record next{port, {}, {}};
    if (record && !record->written.isEmpty() && !record->previous.isEmpty()) {
        // Our own take-over, wholly or partly still in force (a restart, a port change, a start that
        // failed partway, an earlier run that crashed): a value that still holds what it wrote keeps
        // the value from before it; one changed since is the user's now.
        next.previous = record->previous;
        for (auto it = current.cbegin(); it != current.cend(); ++it) {
            const QVariant wrote = record->written.value(it.key());
            if (!wrote.isValid() || !same(it.key(), it.value(), wrote)) {
                next.previous.insert(it.key(), it.value());
            }
        }
    } else if (record && now && now->pointsAtLoopback(record->port)) {
        // A take-over still in force that knew nothing of the user's, or an older version's: what it
        // kept stays the thing to put back, and the values an older version never set are the user's.
        next.previous = record->previous;
        if (!next.previous.isEmpty()) {
            for (auto it = current.cbegin(); it != current.cend(); ++it) {
                if (!next.previous.contains(it.key())) {
                    next.previous.insert(it.key(), it.value());
                }
            }
        }
    } else if (!(now && now->pointsAtLoopback(port))) {
        // A setting that already points at this port without a record has nothing of the user's in it.
        next.previous = current;
    }
    return next;
}

QCoro::Task<std::optional<SystemProxyStart>> SystemProxyKeeper::start(int port, QStringList bypassDomains) {
    const std::weak_ptr<int> alive = m_alive;
    const bool present = co_await m_backend.present();
    if (alive.expired() || !present) {
        co_return std::nullopt;
    }
    const std::optional<Loaded> loaded = co_await load();
    if (!loaded) {
        co_return std::nullopt;
    }
    if (loaded->leftInPlace) {
        // A record of ours would replace it: the desktop is left as it is.
        commonPrint().log(QStringLiteral("system proxy: the desktop's setting is left as it is"),
                          LogLevel::warning);
        co_return SystemProxyStart::recordNotWritten;
    }
    // One round of reads: the setting in force is read off the values captured.
    const std::optional<QVariantMap> current = co_await m_backend.capture();
    if (alive.expired()) {
        co_return std::nullopt;
    }
    if (!current) {
        // Without the user's whole setting on record nothing could be put back: the desktop is left
        // as it is (the proxy itself still runs).
        commonPrint().log(QStringLiteral("system proxy: the desktop's setting could not be read; it is left "
                                         "as it is"),
                          LogLevel::warning);
        co_return SystemProxyStart::notSet;
    }
    const std::optional<SystemProxyState> now = m_backend.stateOf(*current);
    auto compare = [record = loaded->record, now, current = *current, port,
                    same = m_backend.sameValueTest()] { return takeOver(record, now, current, port, same); };
    Record next = co_await runOnWorker(std::move(compare));
    if (alive.expired()) {
        co_return std::nullopt;
    }
    for (auto it = next.previous.cbegin(); it != next.previous.cend(); ++it) {
        if (!m_backend.canApply(it.key(), it.value())) {
            // It could never be given back: nothing of the user's is taken over that cannot be.
            commonPrint().log(QStringLiteral("system proxy: the desktop's %1 is too long to be put back; the "
                                             "setting is left as it is")
                                  .arg(it.key()),
                              LogLevel::warning);
            co_return SystemProxyStart::valueTooLong;
        }
    }
    next.written = m_backend.startValues(port, bypassDomains);
    const std::optional<FileError::Reason> unsaved = co_await save(next);
    if (alive.expired()) {
        co_return std::nullopt;
    }
    if (unsaved) {
        commonPrint().log(QStringLiteral("system proxy: the desktop's setting is left as it is"),
                          LogLevel::warning);
        co_return recordNotWrittenFor(*unsaved);
    }
    const bool done = co_await m_backend.start(port, bypassDomains);
    if (alive.expired()) {
        co_return std::nullopt;
    }
    // Every write was taken, so every one given up on earlier has landed before them.
    m_unsettled = !done;
    if (done) {
        co_return SystemProxyStart::set;
    }
    // Some values may have landed while others did not: the desktop may now point at us in part. What
    // landed goes back at once. A write given up on may still land later, so the record stays until a
    // later write has been seen to land and a read then finds nothing of the take-over in force.
    commonPrint().log(QStringLiteral("system proxy: the desktop's setting could not be changed; putting "
                                     "back what was changed of it"),
                      LogLevel::warning);
    co_await putBack(next, true);
    if (alive.expired()) {
        co_return std::nullopt;
    }
    commonPrint().log(QStringLiteral("system proxy: the record of the failed start is kept for the stop"));
    co_return SystemProxyStart::notSet;
}

QVariantMap SystemProxyKeeper::toPutBack(const Record& record, const QVariantMap& current,
                                         const SystemProxyBackend::SameValue& same) {
    QVariantMap back;
    for (auto it = record.previous.cbegin(); it != record.previous.cend(); ++it) {
        const QVariant now = current.value(it.key());
        const QVariant wrote = record.written.value(it.key());
        if (now.isValid() && wrote.isValid() && same(it.key(), now, wrote) &&
            !same(it.key(), now, it.value())) {
            back.insert(it.key(), it.value());
        }
    }
    return back;
}

QCoro::Task<std::optional<QVariantMap>> SystemProxyKeeper::toPutBackApart(Record record,
                                                                          QVariantMap current) {
    const std::weak_ptr<int> alive = m_alive;
    auto compare = [record = std::move(record), current = std::move(current),
                    same = m_backend.sameValueTest()] { return toPutBack(record, current, same); };
    QVariantMap back = co_await runOnWorker(std::move(compare));
    if (alive.expired()) {
        co_return std::nullopt;
    }
    co_return back;
}

QCoro::Task<bool> SystemProxyKeeper::settle() {
    const std::weak_ptr<int> alive = m_alive;
    const std::optional<QVariantMap> current = co_await m_backend.capture();
    if (alive.expired() || !current || current->isEmpty()) {
        co_return false;
    }
    // One value as it is (writing it changes nothing): the shortest, which any command line takes.
    QString key = current->firstKey();
    for (auto it = current->cbegin(); it != current->cend(); ++it) {
        if (it.value().toString().size() < current->value(key).toString().size()) {
            key = it.key();
        }
    }
    // Named before the wait: g++ 12 does not compile a braced list inside a co_await expression.
    QVariantMap same{{key, current->value(key)}};
    const bool done = co_await m_backend.apply(std::move(same));
    if (alive.expired()) {
        co_return false;
    }
    if (done) {
        m_unsettled = false;
    } else {
        commonPrint().log(QStringLiteral("system proxy: the desktop's settings service has not taken a write "
                                         "since writes were given up on; the record is kept"),
                          LogLevel::warning);
    }
    co_return done;
}

QCoro::Task<SystemProxyKeeper::GiveBack> SystemProxyKeeper::putBack(Record record, bool keep) {
    const std::weak_ptr<int> alive = m_alive;
    // A read could show none of the take-over while writes given up on still wait in the settings
    // service: first a write of our own that it takes, after which they have all landed.
    if (!keep && m_unsettled && !co_await settle()) {
        co_return GiveBack::failed;
    }
    if (alive.expired()) {
        co_return GiveBack::failed;
    }
    auto finished = [&](bool done) {
        if (done && !keep) {
            drop();
        }
        return done ? GiveBack::done : GiveBack::failed;
    };
    if (record.written.isEmpty() || record.previous.isEmpty()) {
        // Nothing of the user's is known (the proxy was off or could not be read), or an older
        // version's record that knows no values of its own: the setting as a whole, while it still
        // points at the port taken over.
        const std::optional<SystemProxyState> now = co_await m_backend.query();
        if (alive.expired() || !now) {
            co_return GiveBack::failed;
        }
        if (!now->pointsAtLoopback(record.port)) {
            // Changed by someone else since: theirs now.
            if (!keep) {
                drop();
            }
            co_return GiveBack::nothing;
        }
        bool done = false;
        if (record.previous.isEmpty()) {
            done = co_await m_backend.stop();
        } else {
            done = co_await m_backend.apply(record.previous);
        }
        if (alive.expired()) {
            co_return GiveBack::failed;
        }
        co_return finished(done);
    }
    const std::optional<QVariantMap> current = co_await m_backend.capture();
    if (alive.expired() || !current) {
        co_return GiveBack::failed;
    }
    const std::optional<QVariantMap> back = co_await toPutBackApart(record, *current);
    if (!back) {
        co_return GiveBack::failed;
    }
    if (back->isEmpty()) {
        // Every value is the user's again (or was never changed).
        if (!keep) {
            drop();
        }
        co_return GiveBack::nothing;
    }
    const bool done = co_await m_backend.apply(*back);
    if (alive.expired()) {
        co_return GiveBack::failed;
    }
    if (done) {
        // Taken: whatever was given up on before has landed.
        m_unsettled = false;
    } else {
        commonPrint().log(QStringLiteral("system proxy: part of the desktop's earlier setting could not be "
                                         "put back; its record is kept for the exit and the next run"),
                          LogLevel::warning);
    }
    co_return finished(done);
}

QCoro::Task<SystemProxyKeeper::GiveBack> SystemProxyKeeper::giveBack(std::optional<int> port) {
    const std::weak_ptr<int> alive = m_alive;
    const std::optional<Loaded> loaded = co_await load();
    if (!loaded) {
        co_return GiveBack::failed;
    }
    if (loaded->record) {
        co_return co_await putBack(*loaded->record);
    }
    GiveBack outcome = GiveBack::nothing;
    if (!port) {
        outcome = co_await m_backend.stop() ? GiveBack::done : GiveBack::failed;
    } else {
        const std::optional<SystemProxyState> now = co_await m_backend.query();
        if (alive.expired()) {
            co_return GiveBack::failed;
        }
        if (now && now->pointsAtLoopback(*port)) {
            outcome = co_await m_backend.stop() ? GiveBack::done : GiveBack::failed;
        }
    }
    // A record set aside held what was the user's: whatever was done, it was not given back.
    co_return loaded->setAside ? GiveBack::failed : outcome;
}

QCoro::Task<bool> SystemProxyKeeper::stop() {
    co_return co_await giveBack(std::nullopt) == GiveBack::done;
}

QCoro::Task<bool> SystemProxyKeeper::stopFor(int port) {
    co_return co_await giveBack(port) == GiveBack::done;
}

QCoro::Task<bool> SystemProxyKeeper::restoreLeftOver() {
    co_return co_await restore() == GiveBack::done;
}

QCoro::Task<SystemProxyKeeper::GiveBack> SystemProxyKeeper::restore() {
    // A record this process made belongs to a take-over still in force.
    if (m_recordIsOurs) {
        co_return GiveBack::nothing;
    }
    const std::optional<Loaded> loaded = co_await load();
    if (loaded && loaded->setAside) {
        // It held what was the user's: that can no longer be given back.
        co_return GiveBack::failed;
    }
    if (!loaded || !loaded->record) {
        co_return GiveBack::nothing;
    }
    commonPrint().log(QStringLiteral("system proxy: putting back the setting an earlier run took over"));
    co_return co_await putBack(*loaded->record);
}

QCoro::Task<QVariant> SystemProxyKeeper::failureAnswer() {
    const std::weak_ptr<int> alive = m_alive;
    QVariantMap answer{{QStringLiteral("failed"), true}, {QStringLiteral("inForce"), QVariant()}};
    const std::optional<QVariantMap> current = co_await m_backend.capture();
    if (alive.expired()) {
        co_return QVariant(answer);
    }
    answer.insert(QStringLiteral("unsettled"), m_unsettled);
    if (!current) {
        co_return QVariant(answer);
    }
    if (const std::optional<SystemProxyState> inForce = m_backend.stateOf(*current)) {
        answer.insert(QStringLiteral("inForce"), systemProxyStateToVariant(*inForce));
    }
    QVariantList servers;
    for (const SystemProxyServer& server : m_backend.serversOf(*current)) {
        servers.append(QVariantMap{{QStringLiteral("kind"), server.kind},
                                   {QStringLiteral("host"), server.host},
                                   {QStringLiteral("port"), server.port}});
    }
    answer.insert(QStringLiteral("servers"), servers);
    answer.insert(QStringLiteral("automatic"), m_backend.automaticOf(*current));
    // The bypass list is no proxy: whether it is still the client's is said apart.
    const std::optional<Loaded> loaded = co_await load();
    if (loaded && loaded->record) {
        const std::optional<QVariantMap> back = co_await toPutBackApart(*loaded->record, *current);
        if (back) {
            answer.insert(QStringLiteral("bypassOurs"), back->contains(m_backend.bypassKey()));
        }
    }
    co_return QVariant(answer);
}

void SystemProxyKeeper::install(MethodChannel& channel) {
    channel.setPlatformHandler([this](MethodCall call) -> QCoro::Task<QVariant> {
        if (call.method == QLatin1String("StartProxy")) {
            const QVariantMap arguments = call.arguments.toMap();
            const int port = arguments.value(QStringLiteral("port")).toInt();
            const QStringList bypass = arguments.value(QStringLiteral("bypassDomain")).toStringList();
            const std::optional<SystemProxyStart> done = co_await start(port, bypass);
            if (done == SystemProxyStart::valueTooLong) {
                co_return QVariant(QVariantMap{{QStringLiteral("valueTooLong"), true}});
            }
            if (const std::optional<FileError::Reason> why = done ? recordFailureOf(*done) : std::nullopt) {
                QVariantMap answer{{QStringLiteral("recordNotWritten"), true}};
                for (const auto& [reason, name] : kRecordFailureNames) {
                    if (reason == *why) {
                        answer.insert(QStringLiteral("reason"), QString::fromLatin1(name));
                    }
                }
                co_return QVariant(answer);
            }
            co_return done ? QVariant(*done == SystemProxyStart::set) : QVariant();
        }
        if (call.method == QLatin1String("StopProxy") || call.method == QLatin1String("RestoreProxy")) {
            GiveBack outcome = GiveBack::nothing;
            if (call.method == QLatin1String("RestoreProxy")) {
                outcome = co_await restore();
            } else {
                const QVariantMap arguments = call.arguments.toMap();
                std::optional<int> port;
                if (arguments.contains(QStringLiteral("port"))) {
                    port = arguments.value(QStringLiteral("port")).toInt();
                }
                outcome = co_await giveBack(port);
            }
            if (outcome != GiveBack::failed) {
                co_return QVariant(outcome == GiveBack::done);
            }
            // The user is told what the desktop is left with.
            co_return co_await failureAnswer();
        }
        if (call.method == QLatin1String("QueryProxy")) {
            const std::optional<SystemProxyState> state = co_await m_backend.query();
            co_return state ? QVariant(systemProxyStateToVariant(*state)) : QVariant();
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

// A give-back's answer: a bool, or what a failure left in force.
SystemProxyGiveBack giveBackOf(const QVariant& answer) {
    SystemProxyGiveBack outcome;
    if (answer.typeId() != QMetaType::QVariantMap) {
        outcome.givenBack = answerOf(answer).value_or(false);
        return outcome;
    }
    const QVariantMap failure = answer.toMap();
    outcome.failed = failure.value(QStringLiteral("failed")).toBool();
    outcome.inForce = systemProxyStateFromVariant(failure.value(QStringLiteral("inForce")));
    for (const QVariant& entry : failure.value(QStringLiteral("servers")).toList()) {
        const QVariantMap server = entry.toMap();
        outcome.servers.append({server.value(QStringLiteral("kind")).toString(),
                                server.value(QStringLiteral("host")).toString(),
                                server.value(QStringLiteral("port")).toInt()});
    }
    outcome.bypassOurs = failure.value(QStringLiteral("bypassOurs")).toBool();
    outcome.automatic = failure.value(QStringLiteral("automatic")).toBool();
    outcome.unsettled = failure.value(QStringLiteral("unsettled")).toBool();
    return outcome;
}
} // namespace

QCoro::Task<std::optional<SystemProxyStart>> Proxy::startProxy(int port, QStringList bypassDomains) {
    const AsyncMutex::Guard turn = co_await m_turns.lock();
    if (m_closed) {
        co_return SystemProxyStart::notSet;
    }
    QVariantMap arguments;
    arguments.insert(QStringLiteral("port"), port);
    arguments.insert(QStringLiteral("bypassDomain"), bypassDomains);
    const QString method = QStringLiteral("StartProxy");
    const QVariant answer = co_await m_channel.invokeMethod(method, QVariant(arguments));
    // Also after a failure: part of the change may have landed and still be owed back.
    m_startedPort = port;
    if (answer.typeId() == QMetaType::QVariantMap &&
        answer.toMap().value(QStringLiteral("valueTooLong")).toBool()) {
        co_return SystemProxyStart::valueTooLong;
    }
    if (answer.typeId() == QMetaType::QVariantMap &&
        answer.toMap().value(QStringLiteral("recordNotWritten")).toBool()) {
        const QString why = answer.toMap().value(QStringLiteral("reason")).toString();
        for (const auto& [reason, name] : kRecordFailureNames) {
            if (why == QLatin1String(name)) {
                co_return recordNotWrittenFor(reason);
            }
        }
        co_return SystemProxyStart::recordNotWritten;
    }
    const std::optional<bool> done = answerOf(answer);
    if (!done) {
        co_return std::nullopt;
    }
    co_return *done ? SystemProxyStart::set : SystemProxyStart::notSet;
}

QCoro::Task<std::optional<bool>> Proxy::stopProxy() {
    const AsyncMutex::Guard turn = co_await m_turns.lock();
    co_return co_await stop();
}

QCoro::Task<std::optional<bool>> Proxy::stop() {
    const QString method = QStringLiteral("StopProxy");
    const QVariant answer = co_await m_channel.invokeMethod(method, QVariant());
    co_return answerOf(answer);
}

QCoro::Task<std::optional<SystemProxyState>> Proxy::queryProxy() {
    const AsyncMutex::Guard turn = co_await m_turns.lock();
    co_return co_await query();
}

QCoro::Task<std::optional<SystemProxyState>> Proxy::query() {
    const QString method = QStringLiteral("QueryProxy");
    QVariant answer;
    try {
        answer = co_await m_channel.invokeMethod(method, QVariant());
    } catch (const MissingPluginError&) {
        co_return std::nullopt;
    }
    co_return systemProxyStateFromVariant(answer);
}

QCoro::Task<SystemProxyGiveBack> Proxy::stopProxyIfPointsAt(int port) {
    const AsyncMutex::Guard turn = co_await m_turns.lock();
    co_return co_await stopIfPointsAt(port);
}

QCoro::Task<SystemProxyGiveBack> Proxy::stopIfPointsAt(int port) {
    // After a start of ours the native side decides, value by value, what is still ours to give back;
    // otherwise only a setting that points at us is ever asked to go.
    if (!m_startedPort) {
        const std::optional<SystemProxyState> now = co_await query();
        if (!now || !now->pointsAtLoopback(port)) {
            co_return SystemProxyGiveBack{};
        }
    }
    QVariantMap arguments;
    arguments.insert(QStringLiteral("port"), port);
    const QString method = QStringLiteral("StopProxy");
    const QVariant answer = co_await m_channel.invokeMethod(method, QVariant(arguments));
    const SystemProxyGiveBack outcome = giveBackOf(answer);
    if (outcome.givenBack) {
        m_startedPort.reset();
    }
    co_return outcome;
}

QCoro::Task<SystemProxyGiveBack> Proxy::restoreLeftOver() {
    const AsyncMutex::Guard turn = co_await m_turns.lock();
    const QString method = QStringLiteral("RestoreProxy");
    QVariant answer;
    try {
        answer = co_await m_channel.invokeMethod(method, QVariant());
    } catch (const MissingPluginError&) {
        co_return SystemProxyGiveBack{};
    }
    co_return giveBackOf(answer);
}

QCoro::Task<bool> Proxy::stopOwnProxy() {
    const AsyncMutex::Guard turn = co_await m_turns.lock();
    m_closed = true;
    if (!m_startedPort) {
        co_return false;
    }
    const SystemProxyGiveBack outcome = co_await stopIfPointsAt(*m_startedPort);
    co_return outcome.givenBack;
}

bool SystemProxyState::pointsAtLoopback(int localPort) const {
    const QString h = host.trimmed().toLower();
    const bool loopback = h == QLatin1String("127.0.0.1") || h == QLatin1String("localhost") ||
                          h == QLatin1String("::1") || h == QLatin1String("[::1]");
    return enabled && loopback && port == localPort && localPort > 0;
}

QVariantMap systemProxyStateToVariant(const SystemProxyState& state) {
    return {{QStringLiteral("enabled"), state.enabled},
            {QStringLiteral("host"), state.host},
            {QStringLiteral("port"), state.port}};
}

std::optional<SystemProxyState> systemProxyStateFromVariant(const QVariant& value) {
    if (!value.isValid() || value.isNull() || value.typeId() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    const QVariantMap map = value.toMap();
    return SystemProxyState{map.value(QStringLiteral("enabled")).toBool(),
                            map.value(QStringLiteral("host")).toString(),
                            map.value(QStringLiteral("port")).toInt()};
}

} // namespace varnel::platform
