#pragma once
// The operating system's proxy setting, through the client's "proxy" channel: "StartProxy" with the
// arguments "port" and "bypassDomain" points it at the local mixed port, "StopProxy" puts back what
// was there before (with the argument "port": and, when nothing was taken over, clears only a setting
// that points at that port), "RestoreProxy" does that for a take-over an earlier run left; the native
// side answers a bool, or nothing where the desktop has no proxy setting to change. A start that left
// the setting alone because a value of the user's could not be put back afterwards answers
// {"valueTooLong": true}, and one that left it alone because the record of it could not be written
// answers {"recordNotWritten": true, "reason": why} (why: "noSpace", "noPermission" or "notAFile";
// none for another reason). A stop or restore that could not give everything back answers
// {"failed": true, "inForce": the setting in force or null, "servers": each kind's proxy in force,
// "bypassOurs": whether the bypass list is still the client's, "automatic": whether the setting in force is
// an automatic configuration, "unsettled": whether writes the desktop's settings service was given up on may
// still land}. "QueryProxy" answers the setting in force ({"enabled", "host", "port"}), or nothing when the
// desktop cannot tell, so that the client clears only a setting that points at itself. On Linux the native
// side is the desktop's proxy settings (GNOME's gsettings keys) where present, otherwise a logged no-op.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "common/async_mutex.h"
#include "common/file.h"
#include "common/regular_file.h"
#include "platform/win_registry_logic.h"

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

// One kind of proxy the desktop has in force: "HTTP", "HTTPS" or "SOCKS" (empty: one for every kind).
struct SystemProxyServer {
    QString kind;
    QString host;
    int port = 0;

    bool operator==(const SystemProxyServer&) const = default;
};

// What a start of the setting came to.
enum class SystemProxyStart {
    set,
    notSet,
    // Left alone: a value of the user's is too long for the desktop to be given back afterwards.
    valueTooLong,
    // Left alone: the record of the user's setting, which gives it back afterwards, could not be
    // written: the disk has no room, writing there is not allowed, something other than a file is in
    // its place, or another reason.
    recordNoSpace,
    recordNoPermission,
    recordNotAFile,
    recordNotWritten,
};

// The start's answer for a record that could not be written for that reason, and back (none for an
// answer that is not such a failure).
SystemProxyStart recordNotWrittenFor(FileError::Reason reason);
std::optional<FileError::Reason> recordFailureOf(SystemProxyStart start);

// What a give-back of the setting came to.
struct SystemProxyGiveBack {
    bool givenBack = false;
    // Something of what the client wrote could not be given back, or could not be told apart (the
    // setting or the record did not read): the desktop may still point at the client.
    bool failed = false;
    // After a failure: the setting in force, when it could be read.
    std::optional<SystemProxyState> inForce;
    // After a failure: each kind's proxy in force, and whether the bypass list is still the client's.
    QList<SystemProxyServer> servers;
    bool bypassOurs = false;
    // After a failure: writes of the client's that the desktop's settings service was given up on
    // may still land, so what is in force now may yet change.
    bool unsettled = false;
    // After a failure: the setting in force is an automatic configuration (a script's address or
    // detection), so no proxy of `servers` is used as it is.
    bool automatic = false;

    bool operator==(const SystemProxyGiveBack&) const = default;
};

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

// The desktop's proxy setting as one native side reads and writes it.
class SystemProxyBackend {
public:
    virtual ~SystemProxyBackend() = default;
    // Whether the desktop has a proxy setting this side can change at all.
    virtual QCoro::Task<bool> present() { co_return true; }
    // Points the setting at the local port with the bypass list.
    virtual QCoro::Task<bool> start(int port, QStringList bypassDomains) = 0;
    // Turns the proxy off.
    virtual QCoro::Task<bool> stop() = 0;
    // None when the desktop has no proxy setting or a value cannot be read.
    virtual QCoro::Task<std::optional<SystemProxyState>> query() = 0;
    // Every value start() overwrites, as it is now, in a form apply() writes back and JSON holds.
    virtual QCoro::Task<std::optional<QVariantMap>> capture() = 0;
    // Writes the values given (some or all of capture()'s keys); the others stay as they are. Every
    // value is tried, whatever became of the others; answers whether every one was written.
    virtual QCoro::Task<bool> apply(QVariantMap setting) = 0;
    // What start() writes, in capture()'s form, so that a value that still holds it can be told from
    // one that was changed since.
    virtual QVariantMap startValues(int port, const QStringList& bypassDomains) const = 0;
    // Whether two values of a key in capture()'s form stand for the same setting. The test shares
    // nothing with the backend: it runs on a worker (a record may hold values of many megabytes).
    using SameValue = std::function<bool(const QString& key, const QVariant& a, const QVariant& b)>;
    virtual SameValue sameValueTest() const;
    bool sameValue(const QString& key, const QVariant& a, const QVariant& b) const {
        return sameValueTest()(key, a, b);
    }
    // Whether apply() can write this value of the key at all (a command line bounds each argument).
    virtual bool canApply(const QString& /*key*/, const QVariant& /*value*/) const { return true; }
    // What query() would answer, read from a capture() (which holds every value query() reads).
    virtual std::optional<SystemProxyState> stateOf(const QVariantMap& captured) const = 0;
    // Each kind's proxy in a capture(), those without a host left out.
    virtual QList<SystemProxyServer> serversOf(const QVariantMap& captured) const = 0;
    // The key of the bypass list in capture()'s form.
    virtual QString bypassKey() const = 0;
    // Whether a capture() asks for an automatic configuration (a script's address or detection).
    virtual bool automaticOf(const QVariantMap& /*captured*/) const { return false; }
};

// The native side of the "proxy" channel on a GNOME-style desktop.
class GsettingsSystemProxy : public SystemProxyBackend {
public:
    // gsettings: the tool's path; empty looks it up on PATH when first needed.
    explicit GsettingsSystemProxy(CommandRunner& runner, QString gsettings = {});

    QCoro::Task<bool> start(int port, QStringList bypassDomains) override;
    QCoro::Task<bool> stop() override;
    QCoro::Task<std::optional<SystemProxyState>> query() override;
    // The values of captureKeys(), each as gsettings prints it ("'manual'", "@as []"), keyed by
    // "<schema> <key>".
    QCoro::Task<std::optional<QVariantMap>> capture() override;
    QCoro::Task<bool> apply(QVariantMap setting) override;
    QCoro::Task<bool> present() override { return available(); }
    QVariantMap startValues(int port, const QStringList& bypassDomains) const override;
    // The same value however gsettings spells it ("@as []" and "[]", "int32 5" and "5", "'a'" and
    // "\"a\""). A text nested past what these keys can hold is the same as nothing.
    SameValue sameValueTest() const override;
    // Each value goes to gsettings as one argument, and Linux takes none longer than 128 KiB (with
    // its terminating zero); nothing else can write such a value for every back end of gsettings.
    bool canApply(const QString& key, const QVariant& value) const override;
    static constexpr qsizetype kMaxArgumentBytes = 120 * 1024;
    std::optional<SystemProxyState> stateOf(const QVariantMap& captured) const override;
    QList<SystemProxyServer> serversOf(const QVariantMap& captured) const override;
    QString bypassKey() const override;
    bool automaticOf(const QVariantMap& captured) const override;
    // One spelling of a GVariant text of the kinds these keys hold (texts, numbers, lists of texts);
    // anything else as it is, trimmed; none for a text nested deeper than kMaxNesting lists, which no
    // value of these keys is (and which is read no further).
    static std::optional<QString> canonicalValue(const QString& text);
    static constexpr int kMaxNesting = 32;

    // The gsettings argument lists, in order.
    static QList<QStringList> startCommands(int port, const QStringList& bypassDomains);
    static QList<QStringList> stopCommands();
    // What query() reads: the mode, then the HTTP host and port.
    static QList<QStringList> queryCommands();
    // The state from the three answers of queryCommands(); none when one does not read.
    static std::optional<SystemProxyState> parseQuery(const QList<QByteArray>& outputs);
    // {schema, key} of every value start() sets, the mode last.
    static QList<QStringList> captureKeys();
    // The "set" commands that write a captured setting back: only known keys, the mode last.
    static QList<QStringList> applyCommands(const QVariantMap& setting);

private:
    QCoro::Task<bool> available();
    // Every command at once; the answers in the order of the commands.
    QCoro::Task<QList<CommandResult>> runTogether(QList<QStringList> commands);
    // All but the last at once, then the last: only once they all succeeded (`everyOne` false: a
    // start switches the proxy on only over values that are in), or whatever they came to (a
    // give-back tries every value). Answers whether every command succeeded.
    QCoro::Task<bool> runAll(QList<QStringList> commands, bool everyOne = false);

    CommandRunner& m_runner;
    QString m_gsettings;
    std::optional<bool> m_available;
};

// The native side on Windows: the LAN connection's per-connection options (WinINet), read and written
// whole through the two functions given (the Win32 calls live in windows/system_proxy_win.cpp).
class ProxyOptionsSystemProxy : public SystemProxyBackend {
public:
    using Read = std::function<std::optional<winreg::ProxyOptions>()>;
    using Write = std::function<bool(const winreg::ProxyOptions&)>;
    ProxyOptionsSystemProxy(Read read, Write write) : m_read(std::move(read)), m_write(std::move(write)) {}

    QCoro::Task<bool> start(int port, QStringList bypassDomains) override;
    QCoro::Task<bool> stop() override;
    QCoro::Task<std::optional<SystemProxyState>> query() override;
    QCoro::Task<std::optional<QVariantMap>> capture() override;
    // Over the options as they are now: a setting of some of the keys leaves the others.
    QCoro::Task<bool> apply(QVariantMap setting) override;
    QVariantMap startValues(int port, const QStringList& bypassDomains) const override;
    SameValue sameValueTest() const override;
    std::optional<SystemProxyState> stateOf(const QVariantMap& captured) const override;
    QList<SystemProxyServer> serversOf(const QVariantMap& captured) const override;
    QString bypassKey() const override { return QStringLiteral("bypass"); }
    bool automaticOf(const QVariantMap& captured) const override;

    static QVariantMap toVariant(const winreg::ProxyOptions& options);
    static std::optional<winreg::ProxyOptions> fromVariant(const QVariantMap& setting);

private:
    Read m_read;
    Write m_write;
};

// The "proxy" channel's native handler over a backend. Taking the setting over keeps what the desktop
// had before, and what the take-over writes, in a record file (written before the change, so that it
// survives a crash); nothing is written unless the whole setting was read, every value of it can be
// written back, and that record is on disk. A stop puts back, value by value, what still holds what the
// take-over wrote: a value changed since (by the user or another program) is theirs and stays; a value
// that will not take leaves the record for the exit and the next run. A start that fails partway puts
// back at once what of it landed, and keeps the record: a write given up on may still land (a settings
// service that stalls has it queued), so in this process a read drops the record only after the
// service has taken a later write; a later run's read alone does. "RestoreProxy" does the same for a
// take-over an earlier run never undid. The record is read and compared on a worker.
class SystemProxyKeeper {
public:
    SystemProxyKeeper(SystemProxyBackend& backend, QString recordPath);

    // Installs this as the platform handler of the channel.
    void install(MethodChannel& channel);

    // None when the desktop has no proxy setting to change.
    QCoro::Task<std::optional<SystemProxyStart>> start(int port, QStringList bypassDomains);
    // Gives back what was taken over; without a record switches the proxy off.
    QCoro::Task<bool> stop();
    // The same, but without a record only a setting that points at this machine on `port` is cleared.
    QCoro::Task<bool> stopFor(int port);
    // Answers whether an earlier run's setting was put back.
    QCoro::Task<bool> restoreLeftOver();

    const QString& recordPath() const { return m_recordPath; }
    // Where a record too large to be one of ours is set aside (kept for the user, never read again; a
    // later one goes to the first free name after it), and where anything at the record's path that is
    // not a regular file is. One that cannot be moved (no name free) stays where it is, untouched: the
    // user is told, and no start takes the setting over (its record would replace that one).
    QString setAsidePath() const { return asidePath(m_recordPath, AsideReason::tooLarge); }
    QString notAFilePath() const { return varnel::notAFilePath(m_recordPath); }
    // A record is read whole up to this size: far above any the desktop's setting makes (a list of
    // hosts is one command-line argument, at most 128 KiB on Linux).
    static constexpr qint64 kMaxRecordBytes = 16 * 1024 * 1024;

private:
    struct Record {
        int port = 0;
        QVariantMap previous; // empty: the proxy was off or unknown; a stop switches it off
        QVariantMap written;  // what the take-over wrote; empty in an older version's record
    };
    enum class GiveBack { nothing, done, failed };
    struct Loaded {
        std::optional<Record> record;
        bool setAside = false; // there was one that could not be read: what was the user's is unknown
        QString report;        // what could not be set aside, for the log (the rest logs itself)
        // It could not be moved aside either and is still at the record's path: no record may be
        // written there while it is.
        bool leftInPlace = false;
    };
    // Reads the record on a worker (none once the keeper is gone).
    QCoro::Task<std::optional<Loaded>> load();
    static Loaded readRecord(const QString& path);
    // Puts the record on disk (on a worker); none once it is there, else why it could not be written
    // (also when the keeper went meanwhile).
    QCoro::Task<std::optional<FileError::Reason>> save(Record record);
    void drop();
    // stop() (no port) and stopFor(port).
    QCoro::Task<GiveBack> giveBack(std::optional<int> port);
    // What was there before a new take-over, from the record of an earlier one (none, an older
    // version's, or one of ours still partly in force) and the setting as it is now.
    static Record takeOver(const std::optional<Record>& record, const std::optional<SystemProxyState>& now,
                           const QVariantMap& current, int port, const SystemProxyBackend::SameValue& same);
    // Of the record's earlier values, those to write back now: the ones whose value still holds what
    // the take-over wrote and differs from the earlier one.
    static QVariantMap toPutBack(const Record& record, const QVariantMap& current,
                                 const SystemProxyBackend::SameValue& same);
    // toPutBack() on a worker (none once the keeper is gone).
    QCoro::Task<std::optional<QVariantMap>> toPutBackApart(Record record, QVariantMap current);
    // Puts back what of the record's setting is still in force; drops the record unless something
    // could not be read or written, or `keep` (a start that failed: what it gave up on may land yet).
    QCoro::Task<GiveBack> putBack(Record record, bool keep = false);
    // Once writes were given up on: writes one value as it is now. The settings service applies
    // writes in order, so once it has taken this one, every write given up on before has landed.
    QCoro::Task<bool> settle();
    // restoreLeftOver(), with what it came to.
    QCoro::Task<GiveBack> restore();
    // The answer of a stop or restore that failed: what the desktop is left with.
    QCoro::Task<QVariant> failureAnswer();

    SystemProxyBackend& m_backend;
    QString m_recordPath;
    bool m_recordIsOurs = false; // the record was made by this process
    // Writes of this process were given up on, and no later write has been seen to land since.
    bool m_unsettled = false;
    // Each coroutine holds a weak copy: the keeper may go while one waits.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

// The facade the controller calls; the answer is the native side's (true, false, or none when it
// answered nothing). A channel without a native side raises MissingPluginError. Calls take turns,
// first come first served: each is several steps on the desktop, and two at once could interleave
// them (the exit's give-back beside a start still in flight, which then pointed the setting at the
// client again as it ended).
class Proxy {
public:
    explicit Proxy(MethodChannel& channel) : m_channel(channel) {}
    // None where the desktop has no proxy setting.
    QCoro::Task<std::optional<SystemProxyStart>> startProxy(int port, QStringList bypassDomains);
    QCoro::Task<std::optional<bool>> stopProxy();
    // None when the native side cannot tell (or has no answer for the query).
    QCoro::Task<std::optional<SystemProxyState>> queryProxy();
    // Gives back what this process took over of the setting (the native side knows which values still
    // hold what it wrote); when it took nothing over, clears the setting only when it points at this
    // machine on that port, so that a setting of another program (or one the user made) is never
    // touched. Answers whether something was given back, or what is in force where it failed.
    QCoro::Task<SystemProxyGiveBack> stopProxyIfPointsAt(int port);
    // The same for the port this process last pointed the setting at; nothing when it never did. For
    // the exit: a start asked for afterwards no longer reaches the desktop.
    QCoro::Task<bool> stopOwnProxy();
    // Puts back the setting an earlier run took over and never gave back (it ended without a stop):
    // whether it was given back, or what is in force where it failed.
    QCoro::Task<SystemProxyGiveBack> restoreLeftOver();

private:
    QCoro::Task<std::optional<bool>> stop();
    QCoro::Task<std::optional<SystemProxyState>> query();
    QCoro::Task<SystemProxyGiveBack> stopIfPointsAt(int port);

    MethodChannel& m_channel;
    // The port of the last start this process asked for, until a stop gave the setting back: a start
    // that failed may have left part of its change, and the exit still owes that back.
    std::optional<int> m_startedPort;
    bool m_closed = false;
    // Calls take turns: a stop never runs between a start's question and its answer.
    AsyncMutex m_turns;
};

} // namespace varnel::platform
