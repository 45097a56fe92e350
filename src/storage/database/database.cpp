#include "storage/database/database.h"

#include "storage/database/rows.h"

#include "common/app_path.h"
#include "common/file.h"

#include <QFile>

#include <algorithm>
#include <string>

namespace varnel {

using namespace db;

Database::Database(PathResolver resolver, QObject* parent) : DatabaseCore(std::move(resolver), parent) {}

Database::Database(const QString& path, QObject* parent) : DatabaseCore([path] { return path; }, parent) {}

Database::~Database() = default;

ProfilesDao& Database::profilesDao() {
    if (!m_profiles) {
        m_profiles = std::make_unique<ProfilesDao>(*this);
    }
    return *m_profiles;
}

ScriptsDao& Database::scriptsDao() {
    if (!m_scripts) {
        m_scripts = std::make_unique<ScriptsDao>(*this);
    }
    return *m_scripts;
}

RulesDao& Database::rulesDao() {
    if (!m_rules) {
        m_rules = std::make_unique<RulesDao>(*this);
    }
    return *m_rules;
}

Batch Database::restoreBatch(const QList<Profile>& profiles, const QList<Script>& scripts,
                             const QList<Rule>& rules, const QList<ProfileRuleLink>& links, bool isOverride) {
    Batch batch;
    if (profiles.isEmpty() && scripts.isEmpty() && rules.isEmpty() && links.isEmpty()) {
        return batch;
    }
    if (isOverride) {
        ProfilesDao::setAllWithBatch(batch, profiles);
    } else {
        std::vector<Companion> rowsToPut;
        rowsToPut.reserve(static_cast<std::size_t>(profiles.size()));
        for (const Profile& profile : profiles) {
            rowsToPut.push_back(rows::toCompanion(profile));
        }
        ProfilesDao::putAllWithBatch(batch, rowsToPut);
    }
    ScriptsDao::setAllWithBatch(batch, scripts);
    RulesDao::restoreWithBatch(batch, rules, links);
    return batch;
}

QCoro::Task<void> Database::restore(QList<Profile> profiles, QList<Script> scripts, QList<Rule> rules,
                                    QList<ProfileRuleLink> links, bool isOverride,
                                    std::optional<qint32> mark) {
    // The tables the batch writes, known without making its rows: the lists cut to their first item
    // give a batch of the same statements.
    const QSet<QString> tables = restoreBatch(profiles.first(std::min<qsizetype>(profiles.size(), 1)),
                                              scripts.first(std::min<qsizetype>(scripts.size(), 1)),
                                              rules.first(std::min<qsizetype>(rules.size(), 1)),
                                              links.first(std::min<qsizetype>(links.size(), 1)), isOverride)
                                     .tables();
    if (tables.isEmpty() && !mark) {
        return [](Database* self) -> QCoro::Task<void> {
            // Still ordered behind the operations sent before it, like every other call.
            co_await self->read<void>([](SqlConnection&) {});
        }(this);
    }
    // A record that cannot be stored fails the transaction before its commit.
    return transaction<void>(tables, [profiles = std::move(profiles), scripts = std::move(scripts),
                                      rules = std::move(rules), links = std::move(links), isOverride,
                                      mark](SqlConnection& conn) {
        restoreBatch(profiles, scripts, rules, links, isOverride).runOn(conn);
        if (mark) {
            conn.execute("PRAGMA application_id = " + std::to_string(*mark));
        }
    });
}

QCoro::Task<qint32> Database::restoreMark() {
    return read<qint32>([](SqlConnection& conn) {
        return static_cast<qint32>(conn.query("PRAGMA application_id").row(0).at(0).toInt64());
    });
}

Database& database() {
    // Deliberately never destroyed: the connection lives until the process ends.
    static Database* instance = new Database([] { return appPath().databasePath(); });
    return *instance;
}

TooManyRowsError::TooManyRowsError(qint64 rows, qint64 maxRows)
    : db::SqlError(0, "the database holds " + std::to_string(rows) + " rows, more than " +
                          std::to_string(maxRows)) {}

namespace {

qint64 countRows(SqlConnection& conn) {
    return conn
        .query("SELECT (SELECT count(*) FROM profiles) + (SELECT count(*) FROM scripts) + "
               "(SELECT count(*) FROM rules) + (SELECT count(*) FROM profile_rule_mapping)")
        .row(0)
        .at(0)
        .toInt64();
}

} // namespace

qint64 databaseFileRows(const QString& path) {
    SqlConnection conn;
    conn.openUntrusted(path);
    return countRows(conn);
}

DatabaseContents readDatabaseFile(const QString& path, std::chrono::milliseconds readLimit, qint64 maxRows) {
    // A copy of our own in the private folder: the file is never changed, and no journal or WAL file
    // lying beside it is ever read.
    const QString copy = createTempFile(QStringLiteral(".sqlite"));
    struct Cleanup {
        QString path;
        ~Cleanup() {
            for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
                QFile::remove(path + QLatin1String(suffix));
            }
        }
    } cleanup{copy};
    safeCopy(path, copy);

    SqlConnection conn;
    conn.setDeadline(std::chrono::steady_clock::now() + readLimit);
    conn.openUntrusted(copy);
    requireExactSchema(conn);
    // Counted before anything is read: every row read is a record held several times over.
    const qint64 rows = countRows(conn);
    if (rows > maxRows) {
        throw TooManyRowsError(rows, maxRows);
    }
    DatabaseContents out;
    out.profiles = ProfilesDao::all(conn);
    out.scripts = ScriptsDao::all(conn);
    out.rules = RulesDao::allRules(conn);
    out.links = RulesDao::allLinks(conn);
    return out;
}

} // namespace varnel
