/*
 * Wraps SQLite: typed values, results held in memory, and a connection that prepares, binds, steps
 * and reports errors. A statement's text is looked up in the connection's cache, its parameters
 * are bound, it is stepped to the end, and a guard resets it for the next use. Failures of a
 * statement go through one function that turns SQLite's state into an exception, with a full disk
 * brought to one code and one wording. A connection must be opened before use; opening again
 * closes the earlier handle first.
 */
#include "storage/database/sql.h"

#include <QFile>

#include <sqlite3.h>

#include <cerrno>

namespace varnel::db {

// ---- SqlValue ------------------------------------------------------------------------------------

namespace {
const char* typeName(const SqlValue& v) {
    if (v.isNull()) {
        return "NULL";
    }
    if (v.isInteger()) {
        return "INTEGER";
    }
    if (v.isReal()) {
        return "REAL";
    }
    if (v.isText()) {
        return "TEXT";
    }
    return "BLOB";
}

// Marked as never returning, which is why the accessors below can end with this call and no return
// value.
[[noreturn]] void wrongType(const SqlValue& v, const char* wanted) {
    throw ConversionError(std::string("expected ") + wanted + ", found " + typeName(v));
}
} // namespace

// Takes a stored integer only: the text "5" or the real 5.0 throws instead of being converted.
qint64 SqlValue::toInt64() const {
    if (const auto* p = std::get_if<qint64>(&m_v)) {
        return *p;
    }
    wrongType(*this, "INTEGER");
}

// Integers are accepted too, since a whole number may have been stored as one. Beyond 2^53 the
// conversion to double can round.
double SqlValue::toReal() const {
    if (const auto* p = std::get_if<double>(&m_v)) {
        return *p;
    }
    if (const auto* p = std::get_if<qint64>(&m_v)) {
        return static_cast<double>(*p);
    }
    wrongType(*this, "REAL");
}

QString SqlValue::toText() const {
    if (const auto* p = std::get_if<QString>(&m_v)) {
        return *p;
    }
    wrongType(*this, "TEXT");
}

QByteArray SqlValue::toBlob() const {
    if (const auto* p = std::get_if<QByteArray>(&m_v)) {
        return *p;
    }
    wrongType(*this, "BLOB");
}

// Unlike the typed accessors this does not throw on a type; a blob shows its size, not its bytes.
QString SqlValue::debugText() const {
    if (isNull()) {
        return QStringLiteral("null");
    }
    if (isInteger()) {
        return QString::number(std::get<qint64>(m_v));
    }
    if (isReal()) {
        return QString::number(std::get<double>(m_v));
    }
    if (isText()) {
        return std::get<QString>(m_v);
    }
    return QStringLiteral("<%1 bytes>").arg(std::get<QByteArray>(m_v).size());
}

SqlError::SqlError(int code, const std::string& message) : std::runtime_error(message), m_code(code) {}

bool SqlError::diskFull() const {
    return primaryCode() == SQLITE_FULL;
}

// A prefix test, because fail may append a context: "database or disk is full (COMMIT)" still
// matches.
bool isDiskFullText(const QString& text) {
    // SQLite's own words for SQLITE_FULL lead the text (SqlConnection::fail puts them first).
    return text.startsWith(QString::fromUtf8(sqlite3_errstr(SQLITE_FULL)));
}

// ---- SqlRows -------------------------------------------------------------------------------------

SqlRows::SqlRows(std::shared_ptr<const std::vector<QString>> columns, std::vector<std::vector<SqlValue>> rows)
    : m_columns(std::move(columns)), m_rows(std::move(rows)) {}

// Compares names exactly, including case. If a join yields the same name twice, the first column
// wins, so such queries need aliases or prefixes.
int SqlRows::columnIndex(const QString& name) const {
    const auto& cols = *m_columns;
    for (std::size_t i = 0; i < cols.size(); ++i) {
        if (cols[i] == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

const SqlValue& SqlRows::Row::value(const QString& column) const {
    const int index = m_owner->columnIndex(column);
    if (index < 0) {
        throw ConversionError("result has no column " + column.toStdString());
    }
    return at(static_cast<std::size_t>(index));
}

bool SqlRows::Row::has(const QString& column) const {
    return m_owner->columnIndex(column) >= 0;
}

// ---- SqlConnection -------------------------------------------------------------------------------

SqlConnection::~SqlConnection() {
    close();
}

namespace {

// The system's error of an I/O error of SQLite's that is a write refused for want of room, else 0:
// SQLite tells only ENOSPC as SQLITE_FULL, not a full quota nor a file-size limit. The system's
// error is the one SQLite kept, else errno as the failed call left it (SQLite keeps none for a
// commit's writes); only a failed write, sync or resize counts, which always set it.
int noRoomError(sqlite3* db, int code, int systemError) {
#ifdef Q_OS_WIN
    Q_UNUSED(db);
    Q_UNUSED(code);
    Q_UNUSED(systemError);
    return 0; // SQLite tells a full disk of Windows as SQLITE_FULL itself
#else
    // Other codes, such as a failed read, stop here, since errno may then be left over from some
    // unrelated call.
    if (code != SQLITE_IOERR_WRITE && code != SQLITE_IOERR_FSYNC && code != SQLITE_IOERR_TRUNCATE &&
        code != SQLITE_IOERR_SHMSIZE) {
        return 0;
    }
    const int kept = db ? sqlite3_system_errno(db) : 0;
    const int system = kept != 0 ? kept : systemError;
    // ENOSPC is a full disk, EDQUOT a used-up quota, EFBIG a file-size limit. The number itself is
    // returned so that the caller can put the system's words into the message.
    return system == ENOSPC || system == EDQUOT || system == EFBIG ? system : 0;
#endif
}

} // namespace

// Builds the exception for a failed call from what the connection still remembers of it, so it
// must run before another SQLite call on the same handle replaces that state.
void SqlConnection::fail(int rc, const std::string& context) const {
    // Read before anything else can change it: the failed call's own.
    const int systemError = errno;
    const int extended = m_db ? sqlite3_extended_errcode(m_db) : rc;
    // Falls back to the returned code when the connection has recorded no error of its own.
    int code = extended ? extended : rc;
    std::string message = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
    // A full disk always as SQLITE_FULL and in the same words, by which a failure known only by its
    // text is told (isDiskFullText).
    if (const int noRoom = noRoomError(m_db, code, systemError)) {
        // The fixed words come first and the original message follows in brackets, so the text
        // test still matches and the cause is not lost.
        message = std::string(sqlite3_errstr(SQLITE_FULL)) + " (" + message + ": " +
                  qt_error_string(noRoom).toStdString() + ")";
        code = SQLITE_FULL;
    } else if ((code & 0xff) == SQLITE_FULL) {
        message = sqlite3_errstr(SQLITE_FULL);
    }
    if (!context.empty()) {
        // The context, usually the statement's text, goes last for the same reason: the start of
        // the message has to stay as it is.
        message += " (" + context + ")";
    }
    throw SqlError(code, message);
}

void SqlConnection::open(const QString& path, int busyTimeoutMs) {
    close();
    sqlite3* db = nullptr;
    const QByteArray utf8 = path.toUtf8();
    // NOMUTEX leaves out SQLite's own locking of the handle, so a connection must not be used by
    // two threads at once.
    const int rc = sqlite3_open_v2(utf8.constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        // SQLite usually hands out a handle even when opening fails, and it has to be closed. The
        // message is copied before that, because it belongs to the handle.
        sqlite3_close_v2(db);
        throw SqlError(rc, "cannot open database " + path.toStdString() + ": " + message);
    }
    sqlite3_extended_result_codes(db, 1);
    if (busyTimeoutMs > 0) {
        sqlite3_busy_timeout(db, busyTimeoutMs);
    }
    // Assigned only after success, so a failed open leaves the connection closed and later calls
    // report that.
    m_db = db;
    m_path = path;
}

// Opens an existing file for reading only; a missing file is an error, not created. Each
// restriction must be accepted by the library, otherwise the handle is closed and the call throws:
// writes that could corrupt the file on purpose, trust in functions named by the schema, views and
// triggers are switched off.
void SqlConnection::openUntrusted(const QString& path) {
    close();
    sqlite3* db = nullptr;
    const QByteArray utf8 = path.toUtf8();
    const int rc =
        sqlite3_open_v2(utf8.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        throw SqlError(rc, "cannot open database " + path.toStdString() + ": " + message);
    }
    sqlite3_extended_result_codes(db, 1);
    // Set before the first statement, which is when SQLite reads the file's schema.
    const bool hardened = sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr) == SQLITE_OK &&
                          sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr) == SQLITE_OK &&
                          sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr) == SQLITE_OK &&
                          sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr) == SQLITE_OK;
    if (!hardened) {
        sqlite3_close_v2(db);
        throw SqlError(SQLITE_MISUSE, "cannot open database " + path.toStdString() + " safely");
    }
    // SQLite calls back about every 1000 steps of its virtual machine. It keeps the address of
    // this object, so the object must stay where it is while the handle is open.
    sqlite3_progress_handler(db, 1000, &SqlConnection::onProgress, this);
    m_db = db;
    m_path = path;
    // Comes after the handle is assigned, because executeScript works on the member and throws
    // without it.
    executeScript("PRAGMA trusted_schema = OFF; PRAGMA cell_size_check = ON");
}

void SqlConnection::setDeadline(std::optional<std::chrono::steady_clock::time_point> deadline) {
    // Passing none lifts the limit: an installed handler stays but then lets statements go on.
    m_deadline = deadline;
    if (m_db && deadline) {
        sqlite3_progress_handler(m_db, 1000, &SqlConnection::onProgress, this);
    }
}

// A nonzero result makes SQLite abort the running statement with SQLITE_INTERRUPT, which reaches
// the caller as an SqlError. The deadline is a point in time, not a duration per statement, so
// once it has passed, later long statements are aborted too.
int SqlConnection::onProgress(void* self) {
    const auto& deadline = static_cast<SqlConnection*>(self)->m_deadline;
    return deadline && std::chrono::steady_clock::now() >= *deadline ? 1 : 0;
}

void SqlConnection::close() {
    // Statements go before the handle: sqlite3_close_v2 keeps a database alive as long as
    // unfinalized statements remain.
    for (auto& [sql, stmt] : m_cache) {
        sqlite3_finalize(stmt);
    }
    m_cache.clear();
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

// The cache owns the returned statement. Callers reset it but must not finalize it, and must not
// keep it across another call of this function, which may empty the cache.
sqlite3_stmt* SqlConnection::prepared(const std::string& sql) {
    if (!m_db) {
        throw SqlError(SQLITE_MISUSE, "database connection is not open");
    }
    if (auto it = m_cache.find(sql); it != m_cache.end()) {
        return it->second;
    }
    sqlite3_stmt* stmt = nullptr;
    // The length includes the closing zero byte, which spares SQLite a copy of the text. With no
    // tail pointer, only the first statement of the text is compiled.
    const int rc = sqlite3_prepare_v3(m_db, sql.c_str(), static_cast<int>(sql.size() + 1),
                                      SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        fail(rc, sql);
    }
    // The set of statement texts is small and fixed (lists of ids are bound as one JSON array), so the
    // cache stays small; the cap only guards against a caller building texts in a loop.
    if (m_cache.size() >= 256) {
        for (auto& [text, old] : m_cache) {
            sqlite3_finalize(old);
        }
        m_cache.clear();
    }
    m_cache.emplace(sql, stmt);
    return stmt;
}

void SqlConnection::bindAll(sqlite3_stmt* stmt, const SqlParams& params, const std::string& sql) {
    const int expected = sqlite3_bind_parameter_count(stmt);
    // Checked here because SQLite would silently treat a parameter left unbound as NULL. For
    // numbered parameters the count is the highest number: ?1, ?2, ?1, ?3 expects three values.
    if (expected != static_cast<int>(params.size())) {
        throw SqlError(SQLITE_RANGE, "statement expects " + std::to_string(expected) + " parameters, got " +
                                         std::to_string(params.size()) + " (" + sql + ")");
    }
    for (std::size_t i = 0; i < params.size(); ++i) {
        // SQLite numbers parameters from 1, the vector from 0.
        const int index = static_cast<int>(i) + 1;
        const auto& storage = params[i].storage();
        int rc = SQLITE_OK;
        if (std::holds_alternative<std::monostate>(storage)) {
            rc = sqlite3_bind_null(stmt, index);
        } else if (const auto* n = std::get_if<qint64>(&storage)) {
            rc = sqlite3_bind_int64(stmt, index, *n);
        } else if (const auto* d = std::get_if<double>(&storage)) {
            rc = sqlite3_bind_double(stmt, index, *d);
        } else if (const auto* s = std::get_if<QString>(&storage)) {
            const QByteArray utf8 = s->toUtf8();
            // SQLITE_TRANSIENT makes SQLite take its own copy; the converted text is gone at the
            // end of this branch, before the statement is stepped.
            rc = sqlite3_bind_text64(stmt, index, utf8.constData(), static_cast<sqlite3_uint64>(utf8.size()),
                                     SQLITE_TRANSIENT, SQLITE_UTF8);
        } else if (const auto* b = std::get_if<QByteArray>(&storage)) {
            rc = sqlite3_bind_blob64(stmt, index, b->constData(), static_cast<sqlite3_uint64>(b->size()),
                                     SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK) {
            fail(rc, sql);
        }
    }
}

namespace {
// Resets a cached statement however the step loop ends, so that it never keeps a read open.
struct StatementReset {
    sqlite3_stmt* stmt;
    ~StatementReset() {
        sqlite3_reset(stmt);
        // A reset alone keeps the bound values, so a large text or blob would stay in memory with
        // the cached statement.
        sqlite3_clear_bindings(stmt);
    }
};

SqlValue columnValue(sqlite3_stmt* stmt, int i) {
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
        return SqlValue(static_cast<qint64>(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT:
        return SqlValue(sqlite3_column_double(stmt, i));
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
        // The byte count is asked after the text, when it is the length in UTF-8. Using it instead
        // of the closing zero keeps text with embedded zero characters whole, and the copy is
        // needed because SQLite's buffer lasts only until the next step.
        return SqlValue(QString::fromUtf8(text, sqlite3_column_bytes(stmt, i)));
    }
    case SQLITE_BLOB: {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, i));
        return SqlValue(QByteArray(data, sqlite3_column_bytes(stmt, i)));
    }
    default:
        return SqlValue();
    }
}
} // namespace

// Reads the whole result into memory, so no statement is left open when it returns and the caller
// may write or query while going through the rows.
SqlRows SqlConnection::query(const std::string& sql, const SqlParams& params) {
    sqlite3_stmt* stmt = prepared(sql);
    // Placed before the binding so that a failed bind is cleaned up too. On an error the exception
    // is built first and the reset follows, which keeps the error state readable.
    StatementReset reset{stmt};
    bindAll(stmt, params, sql);
    const int count = sqlite3_column_count(stmt);
    auto columns = std::make_shared<std::vector<QString>>();
    columns->reserve(count);
    for (int i = 0; i < count; ++i) {
        columns->push_back(QString::fromUtf8(sqlite3_column_name(stmt, i)));
    }
    std::vector<std::vector<SqlValue>> rows;
    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE) {
            break;
        }
        if (rc != SQLITE_ROW) {
            fail(rc, sql);
        }
        std::vector<SqlValue> row;
        row.reserve(count);
        for (int i = 0; i < count; ++i) {
            row.push_back(columnValue(stmt, i));
        }
        rows.push_back(std::move(row));
    }
    return SqlRows(std::move(columns), std::move(rows));
}

qint64 SqlConnection::execute(const std::string& sql, const SqlParams& params) {
    sqlite3_stmt* stmt = prepared(sql);
    StatementReset reset{stmt};
    bindAll(stmt, params, sql);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        fail(rc, sql);
    }
    // Counts the rows of the latest insert, update or delete. Statements of other kinds leave the
    // number as it was, so the result means nothing after BEGIN or COMMIT.
    return sqlite3_changes64(m_db);
}

void SqlConnection::executeScript(const std::string& sql) {
    if (!m_db) {
        throw SqlError(SQLITE_MISUSE, "database connection is not open");
    }
    char* error = nullptr;
    // Runs several statements separated by semicolons, without parameters and outside the cache;
    // it stops at the first that fails, and what ran before stays done unless a transaction is
    // rolled back.
    const int rc = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        std::string message = error ? error : sqlite3_errstr(rc);
        sqlite3_free(error);
        throw SqlError(sqlite3_extended_errcode(m_db), message);
    }
}

qint64 SqlConnection::lastInsertRowId() const {
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

int SqlConnection::userVersion() {
    const SqlRows rows = query("PRAGMA user_version");
    return rows.empty() ? 0 : static_cast<int>(rows.row(0).at(0).toInt64());
}

void SqlConnection::setUserVersion(int version) {
    // PRAGMA takes no parameters; the value is our own integer, never outside input.
    executeScript("PRAGMA user_version = " + std::to_string(version));
}

void SqlConnection::begin() {
    // Takes the write lock at once, so a competing writer shows up here, before any work is done,
    // and not at the first write.
    execute("BEGIN IMMEDIATE");
}

void SqlConnection::commit() {
    execute("COMMIT");
}

void SqlConnection::rollback() noexcept {
    // SQLite ends a transaction by itself on some errors, such as a full disk; a ROLLBACK after
    // that would be an error. The plain call is used because execute can throw, which would end
    // the program in a noexcept function.
    if (m_db && !sqlite3_get_autocommit(m_db)) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

bool SqlConnection::inTransaction() const {
    return m_db && !sqlite3_get_autocommit(m_db);
}

void SqlConnection::backupTo(const QString& target) {
    if (!m_db) {
        throw SqlError(SQLITE_MISUSE, "database connection is not open");
    }
    // Write into a temporary name first and rename, so that a failed copy never leaves a partial
    // file under the target's name.
    const QString partial = target + QStringLiteral(".partial");
    // Clears what an interrupted earlier copy may have left.
    QFile::remove(partial);
    {
        // The block closes the copy before it is renamed, which Windows refuses for an open file.
        SqlConnection dest;
        dest.open(partial);
        sqlite3_backup* backup = sqlite3_backup_init(dest.m_db, "main", m_db, "main");
        if (!backup) {
            const std::string message = sqlite3_errmsg(dest.m_db);
            const int code = sqlite3_extended_errcode(dest.m_db);
            dest.close();
            QFile::remove(partial);
            throw SqlError(code, "backup failed: " + message);
        }
        // A count of -1 copies all pages in one step. A busy or locked source is not retried but
        // reported as a failure.
        int rc = sqlite3_backup_step(backup, -1);
        // Read before the backup is finished, since that call may overwrite errno.
        const int systemError = errno;
        sqlite3_backup_finish(backup);
        if (rc != SQLITE_DONE) {
            if (noRoomError(dest.m_db, rc, systemError) != 0) {
                rc = SQLITE_FULL;
            }
            dest.close();
            QFile::remove(partial);
            throw SqlError(rc, std::string("backup failed: ") + sqlite3_errstr(rc));
        }
        // The copy is one self-contained file: a rollback journal instead of the live file's WAL.
        dest.executeScript("PRAGMA journal_mode = DELETE");
    }
    // QFile::rename does not replace an existing file, so the old copy has to go first.
    QFile::remove(target);
    if (!QFile::rename(partial, target)) {
        QFile::remove(partial);
        throw SqlError(SQLITE_CANTOPEN, "cannot move the database copy to " + target.toStdString());
    }
}

} // namespace varnel::db
