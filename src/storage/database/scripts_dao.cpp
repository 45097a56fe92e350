/*
 * Reads the script table into records and queues its replacement in a batch. The replacement is
 * only added to the caller's batch, so it takes effect when the caller runs that batch, together
 * with whatever else is in it.
 */
#include "storage/database/scripts_dao.h"

#include "storage/database/database.h"
#include "storage/database/rows.h"

namespace varnel {

using namespace db;

QList<Script> ScriptsDao::all(SqlConnection& conn) {
    // The table's storage order is ascending id; saying so keeps it that way whatever the plan.
    const SqlRows rows = conn.query("SELECT * FROM scripts ORDER BY id");
    QList<Script> out;
    out.reserve(static_cast<qsizetype>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        out.push_back(rows::toScript(rows.row(i)));
    }
    return out;
}

Query<QList<Script>> ScriptsDao::all() const {
    return Query<QList<Script>>(&m_db, {QStringLiteral("scripts")}, [](SqlConnection& c) { return all(c); });
}

void ScriptsDao::setAllWithBatch(Batch& batch, const QList<Script>& scripts) {
    std::vector<Companion> rows;
    std::vector<qint64> ids;
    rows.reserve(static_cast<std::size_t>(scripts.size()));
    for (const Script& script : scripts) {
        rows.push_back(rows::toCompanion(script));
        ids.push_back(script.id);
    }
    // The ids of the list mark the rows to keep. Unlike profiles, scripts store no position: the
    // list's order is lost and reads come back by id.
    batch.setAll(tables::scripts(), rows, Condition::notIn(tables::scripts(), "id", ids));
}

Companion ScriptsDao::toCompanion(const Script& script) {
    return rows::toCompanion(script);
}

} // namespace varnel
