#pragma once
// Typed tables: the declaration of each table (columns, types, constraints), partial rows
// ("companions": each column present with a value or absent), conditions on columns, and the
// statements and batches built from them. Statement texts are made only from the declared table
// and column names; every value is a bound parameter.

#include <QSet>
#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "storage/database/sql.h"

namespace varnel::db {

struct ColumnSpec {
    const char* name;  // SQL column name
    const char* field; // field name of the row record, used in text forms
    const char* type;  // "INTEGER" or "TEXT"
    bool notNull;
    const char* constraint; // extra column constraint text, or nullptr
};

struct TableSpec {
    const char* name;          // SQL name
    const char* className;     // declared table name
    const char* rowName;       // row record name
    const char* companionName; // partial row name
    std::vector<ColumnSpec> columns;
    std::vector<const char*> requiredOnInsert; // NOT NULL columns without a row-id role

    int columnIndex(const char* column) const;
    const ColumnSpec& column(const char* column) const; // throws std::logic_error when undeclared
    std::string createStatement() const;
};

// The four tables and the index, in creation order.
namespace tables {
const TableSpec& profiles();
const TableSpec& scripts();
const TableSpec& rules();
const TableSpec& profileRuleLinks();
const std::vector<const TableSpec*>& all();
extern const char* const kIndexName;
std::string createIndexStatement();
} // namespace tables

// A partial row of one table: each column present (possibly NULL) or absent.
class Companion {
public:
    explicit Companion(const TableSpec& table);

    const TableSpec& table() const { return *m_table; }
    Companion& set(const char* column, SqlValue value);
    bool has(const char* column) const;
    const SqlValue& value(const char* column) const; // throws when absent

    // The present columns in declaration order.
    std::vector<std::pair<int, SqlValue>> present() const;

    bool operator==(const Companion& other) const;
    std::size_t hash() const;
    // "ProfilesCompanion(id: 1, label: x, url: absent, ...)"
    QString toString() const;

private:
    const TableSpec* m_table;
    std::vector<bool> m_present;
    std::vector<SqlValue> m_values;
};

// A WHERE condition built from declared columns. Lists are bound as one JSON array, so the statement
// text stays the same whatever their length.
class Condition {
public:
    static Condition equals(const TableSpec& table, const char* column, SqlValue value);
    static Condition isNull(const TableSpec& table, const char* column);
    static Condition in(const TableSpec& table, const char* column, const std::vector<qint64>& ids);
    static Condition in(const TableSpec& table, const char* column, const QStringList& keys);
    static Condition notIn(const TableSpec& table, const char* column, const std::vector<qint64>& ids);
    static Condition notIn(const TableSpec& table, const char* column, const QStringList& keys);
    Condition operator&&(const Condition& other) const;

    const std::string& sql() const { return m_sql; }
    const SqlParams& params() const { return m_params; }

private:
    std::string m_sql;
    SqlParams m_params;
};

// One statement with its parameters and the table it writes (empty for reads).
struct Statement {
    std::string sql;
    SqlParams params;
    QString table;
};

// Insert the partial row, or update the present columns of the row with the same id. Throws
// SqlError before anything is written when a required column is absent.
Statement upsertStatement(const Companion& row);
Statement deleteStatement(const TableSpec& table, const Condition& where);
// Sets the given columns (present in the partial row) on the rows matching the condition.
Statement updateStatement(const Companion& values, const Condition& where);

// Statements collected by a caller and run in collection order in one transaction.
class Batch {
public:
    void add(Statement statement);
    void upsert(const Companion& row) { add(upsertStatement(row)); }
    void remove(const TableSpec& table, const Condition& where) { add(deleteStatement(table, where)); }
    // One upsert per row in list order, then the delete of the rows matching `staleRows`.
    void setAll(const TableSpec& table, const std::vector<Companion>& rows, const Condition& staleRows);

    // The statements in order, each with its own copy of its text.
    std::vector<Statement> statements() const;
    QSet<QString> tables() const { return m_tables; }
    bool empty() const { return m_steps.empty(); }

    // Runs every statement in order on the connection (the caller holds the transaction).
    void runOn(SqlConnection& conn) const;

private:
    // A statement as the batch keeps it. A list written row by row gives one statement of the same
    // text per row: consecutive ones share that text, so a restore of many rules holds one text a
    // table beside each row's values, not one a row.
    struct Step {
        std::shared_ptr<const std::string> sql;
        SqlParams params;
        QString table; // shared with the step before when of the same text
    };
    std::vector<Step> m_steps;
    QSet<QString> m_tables;
};

} // namespace varnel::db
