#pragma once
// The connection machinery behind Database: one long-lived worker thread that owns the SQLite
// connection, opened on the first operation; reads, writes, batches and transactions sent from the
// caller's thread and answered there as QCoro tasks; watched queries that run again after every
// committed write touching one of their tables.
//
// A watched result is delivered only when no write to one of its tables was sent after its query ran:
// that write's own result follows and supersedes it. Callers show their writes at once (the lists
// above the database set their value before the write is sent), so a result read before such a
// write would bring a deleted row back, or drop a new one, until the next delivery.
//
// Ordering: every operation runs on the one connection, one at a time, in the order received. A
// batch or transaction holds the connection until it commits or rolls back.

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPromise>
#include <QSet>
#include <QString>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <any>
#include <exception>
#include <functional>
#include <map>
#include <memory>

#include "storage/database/sql.h"
#include "storage/database/table.h"

class QThread;

namespace varnel::db {

class DatabaseWorker;
class DatabaseCore;

// Raised when the file's user version is one this build cannot read; the file is left untouched.
class SchemaVersionError : public SqlError {
public:
    explicit SchemaVersionError(int found);
    int foundVersion() const { return m_found; }

private:
    int m_found;
};

// Raised when a file from outside holds anything but exactly the schema this build writes.
class UnexpectedSchemaError : public SqlError {
public:
    explicit UnexpectedSchemaError(const std::string& what);
};

// Raised when the database could not be opened for want of room on its disk: opening makes what
// SQLite keeps beside the file (its log of writes and its shared memory) when it is not there, as
// after a copy or a close by another program. SQLite's words stay what() (for the log); the file names
// the folder the user must make room in.
class NoRoomToOpen : public SqlError {
public:
    NoRoomToOpen(QString file, const SqlError& refused);
    const QString& file() const { return m_file; }

private:
    QString m_file;
};

// The schema of version 1: creates the tables and the index on a new (version 0) file, accepts a
// version 1 file unchanged and refuses any other version without writing anything.
void openSchema(SqlConnection& conn);
constexpr int kSchemaVersion = 1;

// For a file from outside, opened read-only: its version must be this schema's, and its schema
// exactly the four tables and the index that openSchema creates, statement for statement (no view,
// no trigger, no other table or index). Throws SchemaVersionError or UnexpectedSchemaError.
void requireExactSchema(SqlConnection& conn);

// The untyped part of a watched query; lives on the thread that created it.
class WatchBase : public QObject {
    Q_OBJECT
public:
    ~WatchBase() override;

    quint64 id() const { return m_id; }
    // Number of results (values or errors) delivered so far.
    int deliveries() const { return m_deliveries; }
    bool hasError() const { return static_cast<bool>(m_error); }
    std::exception_ptr error() const { return m_error; }
    QString errorText() const;

signals:
    // A new result arrived: a value (hasError() false) or an error.
    void changed();

protected:
    WatchBase(DatabaseCore* core, quint64 id);
    virtual void acceptValue(std::any value) = 0;

private:
    friend class DatabaseCore;
    void deliver(std::any value, std::exception_ptr error);

    DatabaseCore* m_core;
    quint64 m_id;
    int m_deliveries = 0;
    std::exception_ptr m_error;
};

// A watched query of type T: the latest delivered value and a `changed` signal per delivery.
template <typename T> class Watched : public WatchBase {
public:
    Watched(DatabaseCore* core, quint64 id) : WatchBase(core, id) {}

    bool hasValue() const { return m_value.has_value(); }
    // The latest value; a default T before the first delivery.
    const T& value() const {
        static const T empty{};
        return m_value ? *m_value : empty;
    }

    // Calls fn(value) for every delivered value, on this object's thread, while ctx lives.
    template <typename Fn> QMetaObject::Connection onValue(QObject* ctx, Fn fn) {
        return QObject::connect(this, &WatchBase::changed, ctx, [this, fn = std::move(fn)]() {
            if (!hasError()) {
                fn(value());
            }
        });
    }

protected:
    void acceptValue(std::any value) override { m_value = std::any_cast<T>(std::move(value)); }

private:
    std::optional<T> m_value;
};

template <typename T> using WatchedPtr = std::unique_ptr<Watched<T>>;

// Answers the path of the database file; runs on the worker thread when the connection opens.
using PathResolver = std::function<QString()>;

class DatabaseCore : public QObject {
    Q_OBJECT
public:
    explicit DatabaseCore(PathResolver resolver, QObject* parent = nullptr);
    // Lets every operation already sent finish, then stops the worker and closes the connection.
    ~DatabaseCore() override;

    // A read: fn runs on the worker with the open connection; its result comes back here.
    template <typename T> QCoro::Task<T> read(std::function<T(SqlConnection&)> fn) {
        return awaitFuture(submit<T>(std::move(fn), false, {}));
    }

    // A write in one transaction: fn runs on the worker inside BEGIN ... COMMIT; any exception rolls
    // everything back and reaches the caller. After the commit the watched queries reading one of
    // `tables` run again, once each.
    template <typename T>
    QCoro::Task<T> transaction(QSet<QString> tables, std::function<T(SqlConnection&)> fn) {
        return awaitFuture(submit<T>(std::move(fn), true, std::move(tables)));
    }

    // Runs the batch's statements in collection order in one transaction.
    QCoro::Task<void> runBatch(Batch batch);
    // One statement in its own transaction; answers the connection's last inserted row id after it.
    QCoro::Task<qint64> put(Companion row);
    // Deletes the rows matching the condition; answers the number deleted.
    QCoro::Task<qint64> remove(const TableSpec& table, Condition where);

    // A watched query: delivers its result when created and again after committed writes to one of
    // `tables` (once per write, except for a result that a write sent since has superseded).
    // Deleting the returned object stops it.
    template <typename T> WatchedPtr<T> watch(QSet<QString> tables, std::function<T(SqlConnection&)> fn) {
        const quint64 id = ++m_nextWatchId;
        auto watched = std::make_unique<Watched<T>>(this, id);
        m_watches.insert(id, watched.get());
        m_watchTables.insert(id, tables);
        registerWatch(id, std::move(tables),
                      [fn = std::move(fn)](SqlConnection& conn) -> std::any { return std::any(fn(conn)); });
        return watched;
    }

    // Writes a consistent copy of the live database to target (through SQLite's online backup, after
    // every write sent before it has committed).
    QCoro::Task<void> copyTo(QString target);

    // Closes the connection after the operations sent before; later operations fail.
    QCoro::Task<void> close();

private:
    friend class WatchBase;
    friend class DatabaseWorker;

    using Work = std::function<void(SqlConnection&)>;
    using ErrorSink = std::function<void(std::exception_ptr)>;

    template <typename T>
    QFuture<T> submit(std::function<T(SqlConnection&)> fn, bool write, QSet<QString> tables) {
        auto promise = std::make_shared<QPromise<T>>();
        QFuture<T> future = promise->future();
        promise->start();
        if constexpr (std::is_void_v<T>) {
            auto done = [promise](std::exception_ptr error) {
                if (error) {
                    promise->setException(error);
                }
                promise->finish();
            };
            enqueue(std::move(fn), write, std::move(tables), std::move(done));
        } else {
            // The result is handed over only after the commit, so a failed commit never reads as
            // success.
            auto slot = std::make_shared<std::optional<T>>();
            Work work = [slot, fn = std::move(fn)](SqlConnection& conn) { slot->emplace(fn(conn)); };
            auto done = [promise, slot](std::exception_ptr error) {
                if (error) {
                    promise->setException(error);
                } else {
                    promise->addResult(std::move(**slot));
                }
                promise->finish();
            };
            enqueue(std::move(work), write, std::move(tables), std::move(done));
        }
        return future;
    }

    // A task that fails with the error when awaited (T not void).
    template <typename T> static QCoro::Task<T> failed(std::exception_ptr error) {
        std::rethrow_exception(error);
        co_return T{};
    }

    template <typename T> static QCoro::Task<T> awaitFuture(QFuture<T> future) {
        if constexpr (std::is_void_v<T>) {
            co_await future;
        } else {
            co_return co_await future;
        }
    }

    void enqueue(Work work, bool write, QSet<QString> tables, std::function<void(std::exception_ptr)> done);
    void registerWatch(quint64 id, QSet<QString> tables, std::function<std::any(SqlConnection&)> run);
    void unregisterWatch(quint64 id);
    void ensureWorker();
    // Runs on this object's thread: hands a result to the watch, when it still exists, unless a write
    // to its tables was sent after its query ran (`writesBefore` writes had been run then); such a
    // result is held until that write is done.
    void dispatch(quint64 id, quint64 writesBefore, std::any value, std::exception_ptr error);
    // Runs on this object's thread after the write numbered `write` (counted from 1 as sent) was run,
    // committed or not, and after the results of the watches it ran again were sent.
    void writeDone(quint64 write);
    bool superseded(quint64 id, quint64 writesBefore) const;

    struct HeldResult {
        quint64 writesBefore = 0;
        std::any value;
        std::exception_ptr error;
    };

    PathResolver m_resolver;
    QThread* m_thread = nullptr;
    DatabaseWorker* m_worker = nullptr;
    quint64 m_nextWatchId = 0;
    QHash<quint64, WatchBase*> m_watches;
    QHash<quint64, QSet<QString>> m_watchTables;
    // Writes sent and not yet run, by number, with the tables they write.
    std::map<quint64, QSet<QString>> m_writesInFlight;
    quint64 m_writesSent = 0;
    QHash<quint64, HeldResult> m_held;
};

} // namespace varnel::db
