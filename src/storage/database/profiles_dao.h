#pragma once
// The profile list: every profile in list order (stored position ascending, profiles never placed
// last, then id ascending), and the multi-row writes that store a new order or replace the table.
// Single profiles are written with Database::put and deleted with Database::remove.

#include <QList>

#include "models/profile.h"
#include "storage/database/query.h"

namespace varnel {

class Database;

class ProfilesDao {
public:
    explicit ProfilesDao(Database& db) : m_db(db) {}

    db::Query<QList<Profile>> all() const;
    static QList<Profile> all(db::SqlConnection& conn);

    // Inserts or updates each row, in list order, in one batch; deletes nothing.
    QCoro::Task<void> putAll(std::vector<db::Companion> rows);
    static void putAllWithBatch(db::Batch& batch, const std::vector<db::Companion>& rows);

    // Replaces the table by the list: each profile stored with its index as its order, every other
    // profile deleted.
    QCoro::Task<void> setAll(QList<Profile> profiles);
    static void setAllWithBatch(db::Batch& batch, const QList<Profile>& profiles);

    // The partial row that stores a profile with every column (its own order unless one is given).
    static db::Companion toCompanion(const Profile& profile);
    static db::Companion toCompanion(const Profile& profile, std::optional<qint64> order);

private:
    Database& m_db;
};

} // namespace varnel
