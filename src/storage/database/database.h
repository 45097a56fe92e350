#pragma once
// The client's database "database.sqlite": profiles, override scripts, user rules and their links.
// One long-lived worker thread owns the connection, opened on the first operation (see
// database_core.h); callers on the UI thread get QCoro tasks resolved on their own thread, and
// watched lists that deliver again after each committed write to their tables.
//
//   auto profiles = co_await database().profilesDao().all().get();
//   auto watched = database().rulesDao().allAddedRules(id).watch();   // Watched<QList<Rule>>
//   co_await database().put(ProfilesDao::toCompanion(profile));
//   co_await database().copyTo(path);   // a consistent copy for the backup

#include <QList>

#include <limits>
#include <memory>
#include <optional>

#include "models/profile.h"
#include "models/rule.h"
#include "storage/database/database_core.h"
#include "storage/database/profiles_dao.h"
#include "storage/database/rules_dao.h"
#include "storage/database/scripts_dao.h"

namespace varnel {

class Database : public db::DatabaseCore {
    Q_OBJECT
public:
    // A database over the file the resolver names (asked on the worker thread at the first
    // operation; a failure there fails that operation and every later one).
    explicit Database(db::PathResolver resolver, QObject* parent = nullptr);
    // A database over the file at path (a second instance over a restored copy, tests).
    explicit Database(const QString& path, QObject* parent = nullptr);
    ~Database() override;

    ProfilesDao& profilesDao();
    ScriptsDao& scriptsDao();
    RulesDao& rulesDao();

    // Writes a complete data set in one batch: profiles merged (or, with isOverride, replacing the
    // table in the given order), scripts, rules and links replaced. Four empty lists change nothing.
    // The rows are made on the database's thread, never the caller's: a restore brings them by the
    // hundred thousand. With a mark, the file's application id is set to it in the same transaction,
    // so that whether the write was committed can be told after the process ended (restoreMark()).
    // On failure nothing is stored and the error is raised.
    QCoro::Task<void> restore(QList<Profile> profiles, QList<Script> scripts, QList<Rule> rules,
                              QList<ProfileRuleLink> links, bool isOverride = false,
                              std::optional<qint32> mark = std::nullopt);
    // The mark of the last restore committed with one (0: none ever was).
    QCoro::Task<qint32> restoreMark();
    // The batch that restore runs (empty when all four lists are).
    static db::Batch restoreBatch(const QList<Profile>& profiles, const QList<Script>& scripts,
                                  const QList<Rule>& rules, const QList<ProfileRuleLink>& links,
                                  bool isOverride);

private:
    std::unique_ptr<ProfilesDao> m_profiles;
    std::unique_ptr<ScriptsDao> m_scripts;
    std::unique_ptr<RulesDao> m_rules;
};

// The process-wide database over "database.sqlite" in the home directory; created on first access
// and never closed (it ends with the process).
Database& database();

// Everything stored in a database file from outside (the database of a backup archive), read at
// once on the calling thread. The file is treated as hostile: a private copy of it is opened
// read-only and defensively (see SqlConnection::openUntrusted), its schema must be exactly this
// build's (requireExactSchema), a file of more than maxRows rows in its four tables is refused
// (TooManyRowsError) before any row is read, and a read still running after readLimit is
// interrupted. The file itself is never written. Throws SqlError (SchemaVersionError,
// UnexpectedSchemaError, TooManyRowsError, an interrupted read) or FileError.
struct DatabaseContents {
    QList<Profile> profiles;
    QList<Script> scripts;
    QList<Rule> rules;
    QList<ProfileRuleLink> links;
};
class TooManyRowsError : public db::SqlError {
public:
    TooManyRowsError(qint64 rows, qint64 maxRows);
};
DatabaseContents readDatabaseFile(const QString& path, std::chrono::milliseconds readLimit,
                                  qint64 maxRows = std::numeric_limits<qint64>::max());

// The rows of the four tables of a database file, counted as readDatabaseFile counts them (the file is
// opened read-only and never written). Throws SqlError.
qint64 databaseFileRows(const QString& path);

} // namespace varnel
