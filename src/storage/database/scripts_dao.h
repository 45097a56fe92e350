#pragma once
// The override-script list: every script (ascending id), and the replacement of the whole table
// inside a batch. Single scripts are written with Database::put and deleted with Database::remove.

#include <QList>

#include "models/profile.h"
#include "storage/database/query.h"

namespace varnel {

class Database;

class ScriptsDao {
public:
    explicit ScriptsDao(Database& db) : m_db(db) {}

    db::Query<QList<Script>> all() const;
    static QList<Script> all(db::SqlConnection& conn);

    // Adds to the batch one insert-or-update per script, in list order, then the delete of every
    // script not in the list.
    static void setAllWithBatch(db::Batch& batch, const QList<Script>& scripts);

    static db::Companion toCompanion(const Script& script);

private:
    Database& m_db;
};

} // namespace varnel
