#include "storage/database/database_core.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <sqlite3.h>

#include "common/file.h"
#include "common/regular_file.h"
#include "common/timings.h"

#include <map>
#include <set>
#include <tuple>

namespace varnel::db {

// ---- Schema --------------------------------------------------------------------------------------

SchemaVersionError::SchemaVersionError(int found)
    : SqlError(SQLITE_CANTOPEN, "The database has schema version " + std::to_string(found) +
                                    "; this version of the client reads version " +
                                    std::to_string(kSchemaVersion) + " only. The file was left unchanged.")
    , m_found(found) {}

UnexpectedSchemaError::UnexpectedSchemaError(const std::string& what)
    : SqlError(SQLITE_CORRUPT, "The database does not have the expected schema: " + what) {}

NoRoomToOpen::NoRoomToOpen(QString file, const SqlError& refused)
    : SqlError(refused.code(), refused.what()), m_file(std::move(file)) {}

namespace {
// The database holds the subscription addresses with their tokens: it is the owner's alone, made so
// before SQLite first opens it (SQLite gives its journal, WAL and shared-memory files the mode of the
// database file), and a file an earlier version left readable by others is restricted now.
void makeOwnerOnlyDatabase(const QString& path) {
    if (!makeOwnerOnlyPath(QFileInfo(path).absolutePath())) {
        throw SqlError(SQLITE_CANTOPEN, "cannot create the folder of " + path.toStdString());
    }
    // A named pipe there would hold SQLite's first read, and the start-up with it, for ever; a folder
    // or a device holds no database. It is kept aside for the user, and a new database made in its
    // place. The same holds for the files SQLite keeps beside it: a pipe as the rollback journal held
    // the open for ever (no first frame, and the process deaf to the system's request to end), one as
    // the shared memory failed the start-up.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        const QString file = path + QLatin1String(suffix);
        if (!setAsideUnlessRegular(file, QStringLiteral("database"))) {
            throw SqlError(SQLITE_CANTOPEN, file.toStdString() + " is not a regular file");
        }
    }
    QFile created(path);
    if (created.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnlyFile)) {
        return;
    }
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        const QString file = path + QLatin1String(suffix);
        if (QFileInfo::exists(file)) {
            QFile::setPermissions(file, kOwnerOnlyFile);
        }
    }
}

// type, name, table and statement of every object the schema holds.
using SchemaObjects = std::set<std::tuple<QString, QString, QString, QString>>;

SchemaObjects schemaObjects(SqlConnection& conn) {
    SchemaObjects out;
    const SqlRows rows = conn.query("SELECT type, name, tbl_name, sql FROM sqlite_schema");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto row = rows.row(i);
        auto text = [&](std::size_t column) {
            const SqlValue& v = row.at(column);
            return v.isText() ? v.toText() : QStringLiteral("<%1>").arg(v.debugText());
        };
        out.emplace(text(0), text(1), text(2), text(3));
    }
    return out;
}

// What openSchema creates, as SQLite records it.
const SchemaObjects& expectedSchemaObjects() {
    static const SchemaObjects expected = [] {
        SqlConnection memory;
        memory.open(QStringLiteral(":memory:"));
        for (const TableSpec* table : tables::all()) {
            memory.executeScript(table->createStatement());
        }
        memory.executeScript(tables::createIndexStatement());
        return schemaObjects(memory);
    }();
    return expected;
}
} // namespace

void requireExactSchema(SqlConnection& conn) {
    const int version = conn.userVersion();
    if (version != kSchemaVersion) {
        throw SchemaVersionError(version);
    }
    const SchemaObjects found = schemaObjects(conn);
    const SchemaObjects& expected = expectedSchemaObjects();
    for (const auto& object : found) {
        if (!expected.count(object)) {
            throw UnexpectedSchemaError(
                QStringLiteral("%1 %2").arg(std::get<0>(object), std::get<1>(object)).toStdString());
        }
    }
    if (found.size() != expected.size()) {
        throw UnexpectedSchemaError("tables or index missing");
    }
}

void openSchema(SqlConnection& conn) {
    // Read the version before anything can write to the file: a file of another version must stay
    // exactly as it is.
    const int version = conn.userVersion();
    if (version != 0 && version != kSchemaVersion) {
        throw SchemaVersionError(version);
    }
    // Readers (watched queries, the consistent copy) never wait behind a writer with WAL. NORMAL
    // syncs at checkpoints rather than at every commit: a commit survives a crash of the process,
    // and a power loss can drop only the last commits, never corrupt the file.
    conn.executeScript("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL");
    if (version == 0) {
        TransactionGuard tx(conn);
        for (const TableSpec* table : tables::all()) {
            conn.executeScript(table->createStatement());
        }
        conn.executeScript(tables::createIndexStatement());
        conn.setUserVersion(kSchemaVersion);
        tx.commit();
    }
}

// ---- Worker --------------------------------------------------------------------------------------

class DatabaseWorker : public QObject {
public:
    DatabaseWorker(PathResolver resolver, int busyTimeoutMs, DatabaseCore* core)
        : m_resolver(std::move(resolver)), m_busyTimeoutMs(busyTimeoutMs), m_core(core) {}

    void run(const DatabaseCore::Work& work, bool write, const QSet<QString>& tables,
             const std::function<void(std::exception_ptr)>& done) {
        std::exception_ptr error;
        try {
            ensureOpen();
            if (write) {
                TransactionGuard tx(m_conn);
                work(m_conn);
                tx.commit();
            } else {
                work(m_conn);
            }
        } catch (...) {
            error = std::current_exception();
        }
        done(error);
        if (!write) {
            return;
        }
        // Writes are run in the order they were sent, so this count is the number the sender gave
        // this one.
        const quint64 number = ++m_writesRun;
        if (!error) {
            notify(tables);
        }
        // After the results above, so the sender sees them before it learns the write is done.
        DatabaseCore* core = m_core;
        QMetaObject::invokeMethod(
            core, [core, number] { core->writeDone(number); }, Qt::QueuedConnection);
    }

    void addWatch(quint64 id, const QSet<QString>& tables,
                  const std::function<std::any(SqlConnection&)>& query) {
        m_watches[id] = Entry{tables, query};
        runWatch(id, m_watches[id]);
    }

    void removeWatch(quint64 id) { m_watches.erase(id); }

    void close() {
        m_conn.close();
        m_closed = true;
    }

    void copyTo(const QString& target) {
        ensureOpen();
        m_conn.backupTo(target);
    }

private:
    struct Entry {
        QSet<QString> tables;
        std::function<std::any(SqlConnection&)> query;
    };

    void ensureOpen() {
        if (m_conn.isOpen()) {
            return;
        }
        if (m_openError) {
            std::rethrow_exception(m_openError);
        }
        if (m_closed) {
            throw SqlError(SQLITE_MISUSE, "the database is closed");
        }
        QString path;
        try {
            path = m_resolver ? m_resolver() : QString();
            if (path.isEmpty()) {
                throw SqlError(SQLITE_CANTOPEN, "no path for the database file");
            }
            makeOwnerOnlyDatabase(path);
            m_conn.open(path, m_busyTimeoutMs);
            openSchema(m_conn);
        } catch (const SqlError& e) {
            // A disk without room for what opening makes beside the file is told by the file's folder.
            m_openError =
                e.diskFull() ? std::make_exception_ptr(NoRoomToOpen(path, e)) : std::current_exception();
            m_conn.close();
            std::rethrow_exception(m_openError);
        } catch (...) {
            // No retry: every later operation gets the same error.
            m_openError = std::current_exception();
            m_conn.close();
            throw;
        }
    }

    void runWatch(quint64 id, const Entry& entry) {
        std::any value;
        std::exception_ptr error;
        try {
            ensureOpen();
            value = entry.query(m_conn);
        } catch (...) {
            error = std::current_exception();
        }
        DatabaseCore* core = m_core;
        QMetaObject::invokeMethod(
            core,
            [core, id, writesBefore = m_writesRun, value = std::move(value), error]() mutable {
                core->dispatch(id, writesBefore, std::move(value), error);
            },
            Qt::QueuedConnection);
    }

    // Once per committed write: every watch reading one of the written tables runs again.
    void notify(const QSet<QString>& written) {
        for (auto& [id, entry] : m_watches) {
            if (entry.tables.intersects(written)) {
                runWatch(id, entry);
            }
        }
    }

    PathResolver m_resolver;
    int m_busyTimeoutMs;
    DatabaseCore* m_core;
    SqlConnection m_conn;
    std::exception_ptr m_openError;
    bool m_closed = false;
    std::map<quint64, Entry> m_watches;
    quint64 m_writesRun = 0;
};

// ---- WatchBase -----------------------------------------------------------------------------------

WatchBase::WatchBase(DatabaseCore* core, quint64 id) : m_core(core), m_id(id) {}

WatchBase::~WatchBase() {
    if (m_core) {
        m_core->unregisterWatch(m_id);
    }
}

QString WatchBase::errorText() const {
    if (!m_error) {
        return {};
    }
    try {
        std::rethrow_exception(m_error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

void WatchBase::deliver(std::any value, std::exception_ptr error) {
    ++m_deliveries;
    m_error = error;
    if (!error) {
        acceptValue(std::move(value));
    }
    emit changed();
}

// ---- DatabaseCore --------------------------------------------------------------------------------

DatabaseCore::DatabaseCore(PathResolver resolver, QObject* parent)
    : QObject(parent), m_resolver(std::move(resolver)) {}

DatabaseCore::~DatabaseCore() {
    for (WatchBase* watch : std::as_const(m_watches)) {
        watch->m_core = nullptr;
    }
    m_watches.clear();
    if (m_thread) {
        // Queued behind every operation already sent, so none of them is dropped.
        QThread* thread = m_thread;
        QMetaObject::invokeMethod(
            m_worker, [thread] { thread->quit(); }, Qt::QueuedConnection);
        m_thread->wait();
        delete m_worker;
        delete m_thread;
    }
}

void DatabaseCore::ensureWorker() {
    if (m_thread) {
        return;
    }
    m_thread = new QThread();
    m_thread->setObjectName(QStringLiteral("database"));
    // Another connection (a backup reading the file, a second process) may briefly hold a lock.
    m_worker = new DatabaseWorker(m_resolver, static_cast<int>(timings().databaseBusy.count()), this);
    m_worker->moveToThread(m_thread);
    m_thread->start();
}

void DatabaseCore::enqueue(Work work, bool write, QSet<QString> tables,
                           std::function<void(std::exception_ptr)> done) {
    ensureWorker();
    if (write) {
        m_writesInFlight.emplace(++m_writesSent, tables);
    }
    DatabaseWorker* worker = m_worker;
    QMetaObject::invokeMethod(
        worker,
        [worker, work = std::move(work), write, tables = std::move(tables), done = std::move(done)] {
            worker->run(work, write, tables, done);
        },
        Qt::QueuedConnection);
}

void DatabaseCore::registerWatch(quint64 id, QSet<QString> tables,
                                 std::function<std::any(SqlConnection&)> run) {
    ensureWorker();
    DatabaseWorker* worker = m_worker;
    QMetaObject::invokeMethod(
        worker,
        [worker, id, tables = std::move(tables), run = std::move(run)] { worker->addWatch(id, tables, run); },
        Qt::QueuedConnection);
}

void DatabaseCore::unregisterWatch(quint64 id) {
    m_watches.remove(id);
    m_watchTables.remove(id);
    m_held.remove(id);
    if (m_worker) {
        DatabaseWorker* worker = m_worker;
        QMetaObject::invokeMethod(
            worker, [worker, id] { worker->removeWatch(id); }, Qt::QueuedConnection);
    }
}

bool DatabaseCore::superseded(quint64 id, quint64 writesBefore) const {
    const QSet<QString> tables = m_watchTables.value(id);
    for (auto it = m_writesInFlight.upper_bound(writesBefore); it != m_writesInFlight.end(); ++it) {
        if (it->second.intersects(tables)) {
            return true;
        }
    }
    return false;
}

void DatabaseCore::dispatch(quint64 id, quint64 writesBefore, std::any value, std::exception_ptr error) {
    WatchBase* watch = m_watches.value(id);
    if (!watch) {
        return;
    }
    if (superseded(id, writesBefore)) {
        // The write still to come runs the query again; should it fail, this result is still the
        // latest and is delivered then.
        m_held.insert(id, HeldResult{writesBefore, std::move(value), error});
        return;
    }
    m_held.remove(id);
    watch->deliver(std::move(value), error);
}

void DatabaseCore::writeDone(quint64 write) {
    m_writesInFlight.erase(write);
    // A held result whose superseding writes are all done without a newer result (they failed).
    const QList<quint64> ids = m_held.keys();
    for (quint64 id : ids) {
        const auto held = m_held.constFind(id);
        if (held == m_held.constEnd() || superseded(id, held->writesBefore)) {
            continue;
        }
        HeldResult result = m_held.take(id);
        if (WatchBase* watch = m_watches.value(id)) {
            watch->deliver(std::move(result.value), result.error);
        }
    }
}

QCoro::Task<void> DatabaseCore::runBatch(Batch batch) {
    QSet<QString> tables = batch.tables();
    return transaction<void>(std::move(tables),
                             [batch = std::move(batch)](SqlConnection& conn) { batch.runOn(conn); });
}

QCoro::Task<qint64> DatabaseCore::put(Companion row) {
    // Build the statement here, so that a missing required column fails before anything is sent; the
    // error reaches the caller through the task like any other.
    Statement st;
    try {
        st = upsertStatement(row);
    } catch (...) {
        return failed<qint64>(std::current_exception());
    }
    QSet<QString> tables{st.table};
    return transaction<qint64>(std::move(tables), [st = std::move(st)](SqlConnection& conn) {
        conn.execute(st.sql, st.params);
        return conn.lastInsertRowId();
    });
}

QCoro::Task<qint64> DatabaseCore::remove(const TableSpec& table, Condition where) {
    Statement st = deleteStatement(table, where);
    QSet<QString> tables{st.table};
    return transaction<qint64>(std::move(tables), [st = std::move(st)](SqlConnection& conn) {
        return conn.execute(st.sql, st.params);
    });
}

QCoro::Task<void> DatabaseCore::copyTo(QString target) {
    ensureWorker();
    DatabaseWorker* worker = m_worker;
    return read<void>([worker, target](SqlConnection&) { worker->copyTo(target); });
}

QCoro::Task<void> DatabaseCore::close() {
    ensureWorker();
    DatabaseWorker* worker = m_worker;
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    QMetaObject::invokeMethod(
        worker,
        [worker, promise] {
            worker->close();
            promise->finish();
        },
        Qt::QueuedConnection);
    return awaitFuture(future);
}

} // namespace varnel::db
