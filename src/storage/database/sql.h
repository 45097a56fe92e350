#pragma once
// A thin typed layer over the SQLite C library: values, errors, result rows and one connection with
// its cache of prepared statements. Every value reaches SQLite as a bound parameter; statement texts
// are fixed strings built from our own table and column names only.
//
// A SqlConnection is not thread-safe: the database worker owns one and uses it from its thread only.
// A background task may also open its own connection (for example over a restored file) and use it
// synchronously.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace varnel::db {

// One SQL value: NULL, a 64-bit integer, a real, a text or a blob.
class SqlValue {
public:
    SqlValue() = default;
    SqlValue(std::nullptr_t) {}
    SqlValue(int v) : m_v(static_cast<qint64>(v)) {}
    SqlValue(long v) : m_v(static_cast<qint64>(v)) {}
    SqlValue(long long v) : m_v(static_cast<qint64>(v)) {}
    SqlValue(bool v) : m_v(static_cast<qint64>(v ? 1 : 0)) {}
    SqlValue(double v) : m_v(v) {}
    SqlValue(const QString& v) : m_v(v) {}
    SqlValue(const char* v) : m_v(QString::fromUtf8(v)) {}
    SqlValue(const QByteArray& v) : m_v(v) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(m_v); }
    bool isInteger() const { return std::holds_alternative<qint64>(m_v); }
    bool isReal() const { return std::holds_alternative<double>(m_v); }
    bool isText() const { return std::holds_alternative<QString>(m_v); }
    bool isBlob() const { return std::holds_alternative<QByteArray>(m_v); }

    // Strict readers: the stored type must match (an integer column holding text is a conversion
    // error, not a silent 0).
    qint64 toInt64() const;
    double toReal() const;
    QString toText() const;
    QByteArray toBlob() const;

    // The SQL-literal-like text form used in error messages and the text form of partial rows.
    QString debugText() const;

    bool operator==(const SqlValue& other) const = default;

    using Storage = std::variant<std::monostate, qint64, double, QString, QByteArray>;
    const Storage& storage() const { return m_v; }

private:
    Storage m_v;
};

using SqlParams = std::vector<SqlValue>;

// An error reported by SQLite (code is the extended result code) or by the typed layer
// (code 0: a value that cannot be converted, a missing required column).
class SqlError : public std::runtime_error {
public:
    SqlError(int code, const std::string& message);
    int code() const { return m_code; }
    int primaryCode() const { return m_code & 0xff; }
    // A write SQLite refused because the disk has no room (SQLITE_FULL).
    bool diskFull() const;

private:
    int m_code;
};

// Whether a failure known only by its text (what() of a SqlError) is a write refused because the disk
// has no room: the lists the database stores tell a refused change by that text.
bool isDiskFullText(const QString& text);

// Raised when a stored value cannot be turned into its record field.
class ConversionError : public SqlError {
public:
    explicit ConversionError(const std::string& message) : SqlError(0, message) {}
};

// The rows of one query, with their column names.
class SqlRows {
public:
    SqlRows() = default;
    SqlRows(std::shared_ptr<const std::vector<QString>> columns, std::vector<std::vector<SqlValue>> rows);

    std::size_t size() const { return m_rows.size(); }
    bool empty() const { return m_rows.empty(); }
    const std::vector<QString>& columns() const { return *m_columns; }

    // One row: values read by column name (exact match on the result column's name).
    class Row {
    public:
        Row(const SqlRows* owner, std::size_t index) : m_owner(owner), m_index(index) {}
        const SqlValue& at(std::size_t column) const { return m_owner->m_rows[m_index][column]; }
        // Throws ConversionError when the result has no such column.
        const SqlValue& value(const QString& column) const;
        bool has(const QString& column) const;

    private:
        const SqlRows* m_owner;
        std::size_t m_index;
    };

    Row row(std::size_t index) const { return Row(this, index); }
    int columnIndex(const QString& name) const;

private:
    std::shared_ptr<const std::vector<QString>> m_columns = std::make_shared<std::vector<QString>>();
    std::vector<std::vector<SqlValue>> m_rows;
};

class SqlConnection {
public:
    SqlConnection() = default;
    ~SqlConnection();
    SqlConnection(const SqlConnection&) = delete;
    SqlConnection& operator=(const SqlConnection&) = delete;

    // Opens (and creates when missing) the file. A statement meeting a lock that another connection
    // holds waits up to busyTimeoutMs before failing with SQLITE_BUSY. Throws SqlError.
    void open(const QString& path, int busyTimeoutMs = 0);
    // Opens an existing file read-only as data from outside: SQLite's defensive mode, functions the
    // schema names are not trusted, views and triggers do not run. Throws SqlError.
    void openUntrusted(const QString& path);
    // A statement still running at the deadline is interrupted (SqlError, SQLITE_INTERRUPT); none
    // lifts the limit.
    void setDeadline(std::optional<std::chrono::steady_clock::time_point> deadline);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    QString path() const { return m_path; }

    // Runs a statement that may return rows; the rows are read completely.
    SqlRows query(const std::string& sql, const SqlParams& params = {});
    // Runs a statement without rows; returns the number of rows it changed.
    qint64 execute(const std::string& sql, const SqlParams& params = {});
    // Runs several statements of fixed text (schema, pragmas); no parameters possible.
    void executeScript(const std::string& sql);

    qint64 lastInsertRowId() const;

    int userVersion();
    void setUserVersion(int version);

    // Transaction control. Nested use is an error of the caller; inTransaction() tells.
    void begin();
    void commit();
    void rollback() noexcept;
    bool inTransaction() const;

    // Writes a consistent snapshot of the whole database into a new file at target (an existing file
    // there is replaced). Safe while this connection is in use by writers of this process: the copy
    // is taken through SQLite's online backup, never by copying the file's bytes.
    void backupTo(const QString& target);

    std::size_t cachedStatementCount() const { return m_cache.size(); }
    sqlite3* handle() const { return m_db; }

private:
    sqlite3_stmt* prepared(const std::string& sql);
    void bindAll(sqlite3_stmt* stmt, const SqlParams& params, const std::string& sql);
    [[noreturn]] void fail(int rc, const std::string& context) const;

    static int onProgress(void* self);

    sqlite3* m_db = nullptr;
    QString m_path;
    std::optional<std::chrono::steady_clock::time_point> m_deadline;
    std::unordered_map<std::string, sqlite3_stmt*> m_cache;
};

// Commits on commit(); rolls back in the destructor otherwise (an exception unwinding through it).
class TransactionGuard {
public:
    explicit TransactionGuard(SqlConnection& conn) : m_conn(conn) { m_conn.begin(); }
    ~TransactionGuard() {
        if (!m_done) {
            m_conn.rollback();
        }
    }
    void commit() {
        m_conn.commit();
        m_done = true;
    }

private:
    SqlConnection& m_conn;
    bool m_done = false;
};

} // namespace varnel::db
