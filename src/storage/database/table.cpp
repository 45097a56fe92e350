/*
 * Turns table declarations into SQL text with matching bound parameters. A spec supplies the
 * quoted names, a partial row or a condition supplies the values, and the statement builders join
 * them so that the order of the placeholders equals the order of the parameters. A batch then
 * collects the finished statements and runs them in order on a connection. Specs are
 * function-local statics, so their addresses stay fixed and partial rows can refer to them and
 * compare them by pointer. Undeclared column names raise std::logic_error while a statement is
 * being built, before SQLite sees any text.
 */
#include "storage/database/table.h"

#include <QStringList>

#include <nlohmann/json.hpp>

#include <cstring>
#include <stdexcept>

namespace varnel::db {

namespace {
// Quoting lets a keyword such as order serve as a column name. Quotes inside the identifier are
// not doubled, so only declared names without a double quote may be passed.
std::string quoted(const char* identifier) {
    return std::string("\"") + identifier + "\"";
}
} // namespace

// ---- TableSpec -----------------------------------------------------------------------------------

int TableSpec::columnIndex(const char* column) const {
    // The match is exact and case-sensitive, on the SQL name and not on the record field name:
    // "script_id" is found, "scriptId" gives -1.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (std::strcmp(columns[i].name, column) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

const ColumnSpec& TableSpec::column(const char* column) const {
    const int index = columnIndex(column);
    if (index < 0) {
        throw std::logic_error(std::string("table ") + name + " has no column " + column);
    }
    return columns[static_cast<std::size_t>(index)];
}

// A spec must declare an "id" column, since the key clause names it unconditionally. For rules the
// text is: CREATE TABLE IF NOT EXISTS "rules" ("id" INTEGER NOT NULL, "value" TEXT NOT NULL,
// PRIMARY KEY ("id")).
std::string TableSpec::createStatement() const {
    std::string sql = "CREATE TABLE IF NOT EXISTS " + quoted(name) + " (";
    for (const auto& col : columns) {
        sql += quoted(col.name) + " " + col.type + (col.notNull ? " NOT NULL" : " NULL");
        if (col.constraint) {
            sql += std::string(" ") + col.constraint;
        }
        // The separator can follow the last column too, because the key clause still comes after
        // it.
        sql += ", ";
    }
    sql += "PRIMARY KEY (\"id\"))";
    return sql;
}

namespace tables {

const TableSpec& profiles() {
    static const TableSpec spec{
        "profiles",
        "Profiles",
        "RawProfile",
        "ProfilesCompanion",
        {
            {"id", "id", "INTEGER", true, nullptr},
            {"label", "label", "TEXT", true, nullptr},
            {"current_group_name", "currentGroupName", "TEXT", false, nullptr},
            {"url", "url", "TEXT", true, nullptr},
            {"last_update_date", "lastUpdateDate", "INTEGER", false, nullptr},
            {"overwrite_type", "overwriteType", "TEXT", true, nullptr},
            {"script_id", "scriptId", "INTEGER", false, nullptr},
            {"auto_update_duration_millis", "autoUpdateDurationMillis", "INTEGER", true, nullptr},
            {"subscription_info", "subscriptionInfo", "TEXT", false, nullptr},
            {"auto_update", "autoUpdate", "INTEGER", true, "CHECK (\"auto_update\" IN (0, 1))"},
            {"selected_map", "selectedMap", "TEXT", true, nullptr},
            {"unfold_set", "unfoldSet", "TEXT", true, nullptr},
            {"order", "order", "INTEGER", false, nullptr},
        },
        {"label", "url", "auto_update_duration_millis", "auto_update"},
    };
    return spec;
}

const TableSpec& scripts() {
    static const TableSpec spec{
        "scripts",
        "Scripts",
        "RawScript",
        "ScriptsCompanion",
        {
            {"id", "id", "INTEGER", true, nullptr},
            {"label", "label", "TEXT", true, nullptr},
            {"last_update_time", "lastUpdateTime", "INTEGER", true, nullptr},
        },
        {"label", "last_update_time"},
    };
    return spec;
}

const TableSpec& rules() {
    static const TableSpec spec{
        "rules",
        "Rules",
        "RawRule",
        "RulesCompanion",
        {
            {"id", "id", "INTEGER", true, nullptr},
            {"value", "value", "TEXT", true, nullptr},
        },
        {"value"},
    };
    return spec;
}

// The id here is TEXT, so SQLite does not assign one and inserts must bring it. A NULL profile_id
// is exempt from the foreign key check. The cascades act only on connections where SQLite's
// foreign key enforcement is switched on.
const TableSpec& profileRuleLinks() {
    static const TableSpec spec{
        "profile_rule_mapping",
        "ProfileRuleLinks",
        "RawProfileRuleLink",
        "ProfileRuleLinksCompanion",
        {
            {"id", "id", "TEXT", true, nullptr},
            {"profile_id", "profileId", "INTEGER", false, "REFERENCES profiles (id) ON DELETE CASCADE"},
            {"rule_id", "ruleId", "INTEGER", true, "REFERENCES rules (id) ON DELETE CASCADE"},
            {"scene", "scene", "TEXT", false, nullptr},
            {"order", "order", "TEXT", false, nullptr},
        },
        {"id", "rule_id"},
    };
    return spec;
}

const std::vector<const TableSpec*>& all() {
    static const std::vector<const TableSpec*> list{&profiles(), &scripts(), &rules(), &profileRuleLinks()};
    return list;
}

// Must stay equal to the name spelled out in createIndexStatement().
const char* const kIndexName = "idx_profile_scene_order";

// Unlike the table statements this has no IF NOT EXISTS, so running it where the index already
// exists is an SQLite error.
std::string createIndexStatement() {
    return "CREATE INDEX idx_profile_scene_order ON profile_rule_mapping (profile_id, scene, \"order\")";
}

} // namespace tables

// ---- Companion -----------------------------------------------------------------------------------

Companion::Companion(const TableSpec& table)
    : m_table(&table), m_present(table.columns.size(), false), m_values(table.columns.size()) {}

Companion& Companion::set(const char* column, SqlValue value) {
    const int index = m_table->columnIndex(column);
    if (index < 0) {
        throw std::logic_error(std::string("table ") + m_table->name + " has no column " + column);
    }
    // A NULL value also marks the column as present, which is how an update can clear a stored
    // value. Setting a column again replaces its earlier value.
    m_present[static_cast<std::size_t>(index)] = true;
    m_values[static_cast<std::size_t>(index)] = std::move(value);
    return *this;
}

bool Companion::has(const char* column) const {
    const int index = m_table->columnIndex(column);
    // An undeclared column counts as absent here instead of throwing; the index test must come
    // first so that -1 never reaches the vector.
    return index >= 0 && m_present[static_cast<std::size_t>(index)];
}

const SqlValue& Companion::value(const char* column) const {
    if (!has(column)) {
        throw std::logic_error(std::string("column ") + column + " is absent");
    }
    return m_values[static_cast<std::size_t>(m_table->columnIndex(column))];
}

std::vector<std::pair<int, SqlValue>> Companion::present() const {
    std::vector<std::pair<int, SqlValue>> out;
    for (std::size_t i = 0; i < m_values.size(); ++i) {
        if (m_present[i]) {
            out.emplace_back(static_cast<int>(i), m_values[i]);
        }
    }
    return out;
}

bool Companion::operator==(const Companion& other) const {
    // Absent columns still hold the default NULL, so the presence flags are what tells an absent
    // column from one set to NULL.
    return m_table == other.m_table && m_present == other.m_present && m_values == other.m_values;
}

std::size_t Companion::hash() const {
    std::size_t h = std::hash<const void*>()(m_table);
    for (std::size_t i = 0; i < m_values.size(); ++i) {
        // The flag is mixed in apart from the text, so absent and present NULL feed different
        // input to the hash, in line with operator==.
        h = h * 31 + (m_present[i] ? 1 : 0);
        h = h * 31 + qHash(m_values[i].debugText());
    }
    return h;
}

QString Companion::toString() const {
    QStringList parts;
    for (std::size_t i = 0; i < m_values.size(); ++i) {
        // Both arguments go into one arg() call, so a value that itself contains "%2" is not
        // substituted again.
        parts << QStringLiteral("%1: %2").arg(QString::fromLatin1(m_table->columns[i].field),
                                              m_present[i] ? m_values[i].debugText()
                                                           : QStringLiteral("absent"));
    }
    return QStringLiteral("%1(%2)").arg(QString::fromLatin1(m_table->companionName),
                                        parts.join(QStringLiteral(", ")));
}

// ---- Condition -----------------------------------------------------------------------------------

Condition Condition::equals(const TableSpec& table, const char* column, SqlValue value) {
    Condition c;
    // A NULL value bound here matches no row, since = NULL is never true in SQL; isNull() is the
    // condition for that.
    c.m_sql = quoted(table.column(column).name) + " = ?";
    c.m_params.push_back(std::move(value));
    return c;
}

Condition Condition::isNull(const TableSpec& table, const char* column) {
    Condition c;
    c.m_sql = quoted(table.column(column).name) + " IS NULL";
    return c;
}

namespace {
// json_each yields one row per array element. Ids 3 and 7 on "id" give "id" IN (SELECT value FROM
// json_each(?)) with the single parameter [3,7]. With an empty list IN matches nothing and NOT IN
// matches every row. With a non-empty list, a row whose column is NULL matches neither.
void listCondition(const TableSpec& table, const char* column, const std::string& op, QString json,
                   std::string& sqlOut, SqlParams& paramsOut) {
    sqlOut = quoted(table.column(column).name) + " " + op + " (SELECT value FROM json_each(?))";
    paramsOut.push_back(SqlValue(std::move(json)));
}

QString jsonOf(const std::vector<qint64>& ids) {
    return QString::fromStdString(nlohmann::json(ids).dump());
}

QString jsonOf(const QStringList& keys) {
    // Starting from an explicit array makes an empty list dump as [] and not as null.
    nlohmann::json array = nlohmann::json::array();
    for (const auto& key : keys) {
        array.push_back(key.toStdString());
    }
    return QString::fromStdString(array.dump());
}
} // namespace

Condition Condition::in(const TableSpec& table, const char* column, const std::vector<qint64>& ids) {
    Condition c;
    listCondition(table, column, "IN", jsonOf(ids), c.m_sql, c.m_params);
    return c;
}

Condition Condition::in(const TableSpec& table, const char* column, const QStringList& keys) {
    Condition c;
    listCondition(table, column, "IN", jsonOf(keys), c.m_sql, c.m_params);
    return c;
}

Condition Condition::notIn(const TableSpec& table, const char* column, const std::vector<qint64>& ids) {
    Condition c;
    listCondition(table, column, "NOT IN", jsonOf(ids), c.m_sql, c.m_params);
    return c;
}

Condition Condition::notIn(const TableSpec& table, const char* column, const QStringList& keys) {
    Condition c;
    listCondition(table, column, "NOT IN", jsonOf(keys), c.m_sql, c.m_params);
    return c;
}

Condition Condition::operator&&(const Condition& other) const {
    Condition c;
    // The parentheses keep each side whole whatever operators it contains. Both sides need a text,
    // as an empty one would leave "()", which SQLite rejects.
    c.m_sql = "(" + m_sql + ") AND (" + other.m_sql + ")";
    c.m_params = m_params;
    // Parameters are appended left then right, the order in which their placeholders stand in the
    // joined text.
    c.m_params.insert(c.m_params.end(), other.m_params.begin(), other.m_params.end());
    return c;
}

// ---- Statements ----------------------------------------------------------------------------------

Statement upsertStatement(const Companion& row) {
    const TableSpec& table = row.table();
    for (const char* required : table.requiredOnInsert) {
        // Only presence is tested: a required column set to NULL passes here and is left to the
        // table's NOT NULL constraint.
        if (!row.has(required)) {
            throw SqlError(0, std::string("cannot insert into ") + table.name + ": required column " +
                                  required + " is absent");
        }
    }
    const auto present = row.present();
    std::string columns;
    std::string placeholders;
    std::string updates;
    Statement st;
    st.table = QString::fromLatin1(table.name);
    st.params.reserve(present.size());
    // Names, placeholders and parameters grow in the same pass, which keeps the nth placeholder
    // tied to the nth value.
    for (const auto& [index, value] : present) {
        const std::string col = quoted(table.columns[static_cast<std::size_t>(index)].name);
        if (!columns.empty()) {
            columns += ", ";
            placeholders += ", ";
        }
        columns += col;
        placeholders += "?";
        // The id is the conflict key, so it is inserted but not updated. The comparison uses the
        // quoted form because col is already quoted.
        if (col != "\"id\"") {
            if (!updates.empty()) {
                updates += ", ";
            }
            // The excluded prefix refers to the value offered for insertion, so values are bound
            // once. Columns absent from the partial row are not listed and keep their stored
            // values.
            updates += col + " = excluded." + col;
        }
        st.params.push_back(value);
    }
    // A row with only an id has nothing to update, hence DO NOTHING. The four tables declared
    // above each require some other column, so their rows take the DO UPDATE branch.
    st.sql = "INSERT INTO " + quoted(table.name) + " (" + columns + ") VALUES (" + placeholders +
             ") ON CONFLICT (\"id\") " +
             (updates.empty() ? std::string("DO NOTHING") : "DO UPDATE SET " + updates);
    return st;
}

Statement deleteStatement(const TableSpec& table, const Condition& where) {
    // The condition must not be empty: a bare WHERE is a syntax error, not a delete of the whole
    // table.
    return Statement{"DELETE FROM " + quoted(table.name) + " WHERE " + where.sql(), where.params(),
                     QString::fromLatin1(table.name)};
}

Statement updateStatement(const Companion& values, const Condition& where) {
    const TableSpec& table = values.table();
    Statement st;
    st.table = QString::fromLatin1(table.name);
    std::string sets;
    for (const auto& [index, value] : values.present()) {
        if (!sets.empty()) {
            sets += ", ";
        }
        // The id gets no special treatment here, unlike in the upsert: if present, it is written
        // to the matching rows.
        sets += quoted(table.columns[static_cast<std::size_t>(index)].name) + " = ?";
        st.params.push_back(value);
    }
    if (sets.empty()) {
        throw std::logic_error("update without columns");
    }
    st.sql = "UPDATE " + quoted(table.name) + " SET " + sets + " WHERE " + where.sql();
    // The SET placeholders precede those of WHERE, so the condition's parameters must come last.
    st.params.insert(st.params.end(), where.params().begin(), where.params().end());
    return st;
}

// ---- Batch ---------------------------------------------------------------------------------------

void Batch::add(Statement statement) {
    // The name is recorded before the moves below empty the statement.
    if (!statement.table.isEmpty()) {
        m_tables.insert(statement.table);
    }
    // Only the last step is compared, so texts A, A, B, A are held as three strings, the second
    // step sharing the first one's.
    if (!m_steps.empty() && *m_steps.back().sql == statement.sql && m_steps.back().table == statement.table) {
        const Step& previous = m_steps.back();
        // The new Step is complete before push_back can reallocate the vector, and previous is not
        // used after that.
        m_steps.push_back(Step{previous.sql, std::move(statement.params), previous.table});
        return;
    }
    m_steps.push_back(Step{std::make_shared<const std::string>(std::move(statement.sql)),
                           std::move(statement.params), std::move(statement.table)});
}

std::vector<Statement> Batch::statements() const {
    std::vector<Statement> out;
    out.reserve(m_steps.size());
    for (const Step& step : m_steps) {
        out.push_back(Statement{*step.sql, step.params, step.table});
    }
    return out;
}

void Batch::setAll(const TableSpec& table, const std::vector<Companion>& rows, const Condition& staleRows) {
    // Upserts come first, so a condition that also matches a row just written would delete it
    // again. With notIn() over the kept ids, an empty list clears the table. If a row lacks a
    // required column, the exception leaves the earlier upserts in the batch.
    for (const auto& row : rows) {
        upsert(row);
    }
    remove(table, staleRows);
}

void Batch::runOn(SqlConnection& conn) const {
    // An exception ends the loop with the earlier statements already executed, so undoing them
    // depends on the caller's transaction.
    for (const Step& step : m_steps) {
        conn.execute(*step.sql, step.params);
    }
}

} // namespace varnel::db
