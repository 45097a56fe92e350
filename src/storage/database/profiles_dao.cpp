/*
 * Reads the profile table into records and stores lists of profiles through batches. The static
 * functions do the work on a connection or batch they are handed; the others wrap them in a query
 * that can be watched or in a batch run at once.
 */
#include "storage/database/profiles_dao.h"

#include "storage/database/database.h"
#include "storage/database/rows.h"

namespace varnel {

using namespace db;

QList<Profile> ProfilesDao::all(SqlConnection& conn) {
    const SqlRows rows = conn.query("SELECT * FROM profiles ORDER BY \"order\" ASC NULLS LAST, id ASC");
    QList<Profile> out;
    out.reserve(static_cast<qsizetype>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        out.push_back(rows::toProfile(rows.row(i)));
    }
    return out;
}

Query<QList<Profile>> ProfilesDao::all() const {
    return Query<QList<Profile>>(&m_db, {QStringLiteral("profiles")},
                                 [](SqlConnection& c) { return all(c); });
}

void ProfilesDao::putAllWithBatch(Batch& batch, const std::vector<Companion>& rows) {
    for (const Companion& row : rows) {
        batch.upsert(row);
    }
}

QCoro::Task<void> ProfilesDao::putAll(std::vector<Companion> rows) {
    Batch batch;
    putAllWithBatch(batch, rows);
    return m_db.runBatch(std::move(batch));
}

void ProfilesDao::setAllWithBatch(Batch& batch, const QList<Profile>& profiles) {
    std::vector<Companion> rows;
    std::vector<qint64> ids;
    rows.reserve(static_cast<std::size_t>(profiles.size()));
    for (qsizetype i = 0; i < profiles.size(); ++i) {
        // The index replaces the profile's own order: a list of ids 7, 3 stores order 0 for id 7
        // and 1 for id 3, so the next read gives the same sequence.
        rows.push_back(toCompanion(profiles[i], static_cast<qint64>(i)));
        ids.push_back(profiles[i].id);
    }
    batch.setAll(tables::profiles(), rows, Condition::notIn(tables::profiles(), "id", ids));
}

QCoro::Task<void> ProfilesDao::setAll(QList<Profile> profiles) {
    Batch batch;
    setAllWithBatch(batch, profiles);
    return m_db.runBatch(std::move(batch));
}

Companion ProfilesDao::toCompanion(const Profile& profile) {
    return rows::toCompanion(profile);
}

Companion ProfilesDao::toCompanion(const Profile& profile, std::optional<qint64> order) {
    // Wrapped twice so that an order of none still counts as given and stores NULL, not the
    // profile's own order.
    return rows::toCompanion(profile, std::optional<std::optional<qint64>>(order));
}

} // namespace varnel
