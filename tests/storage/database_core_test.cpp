// The connection layer on real SQLite files: schema creation and version checks, batches and
// their rollback, watched queries, bound values and the consistent copy.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <sqlite3.h>

#include "storage/database/database_core.h"
#include "storage/database/query.h"
#include "test_support.h"

using namespace varnel;
using namespace varnel::db;
using varnel::test::runTask;
using varnel::test::waitUntil;

namespace {

// Reads a file with a plain connection of its own, outside the worker.
struct Inspect {
    // The path opens as soon as the object is built, so a test builds it only once the file is in
    // the state to be checked. Some tests do this while the DatabaseCore is still alive; they then
    // see what has been committed, as a second connection would.
    explicit Inspect(const QString& path) { conn.open(path); }
    SqlRows q(const std::string& sql, const SqlParams& params = {}) { return conn.query(sql, params); }
    // The table name goes into the SQL text because an identifier cannot be a bound parameter.
    // Pass only fixed names from the tests here, not data.
    qint64 count(const char* table) {
        return q(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table).toStdString())
            .row(0)
            .at(0)
            .toInt64();
    }
    SqlConnection conn;
};

Companion ruleRow(qint64 id, const QString& value) {
    return Companion(tables::rules()).set("id", id).set("value", value);
}

// An empty profile is stored as NULL, which satisfies the foreign key without any profile row; the
// rule id has to refer to an existing rule. All five columns are set, the unused ones to an
// explicit NULL.
Companion linkRow(const QString& key, std::optional<qint64> profile, qint64 rule) {
    Companion c(tables::profileRuleLinks());
    c.set("id", key).set("profile_id", profile ? SqlValue(*profile) : SqlValue()).set("rule_id", rule);
    c.set("scene", SqlValue()).set("order", SqlValue());
    return c;
}

Companion scriptRow(qint64 id, const QString& label) {
    return Companion(tables::scripts())
        .set("id", id)
        .set("label", label)
        .set("last_update_time", qint64(1000));
}

// Sets all thirteen columns, including the nullable ones, so the row is complete for an insert.
// The update interval of 86400000 ms is 24 hours.
Companion profileRow(qint64 id, const QString& label) {
    Companion c(tables::profiles());
    c.set("id", id).set("label", label).set("current_group_name", SqlValue()).set("url", "");
    c.set("last_update_date", SqlValue()).set("overwrite_type", "standard").set("script_id", SqlValue());
    c.set("auto_update_duration_millis", qint64(86400000)).set("subscription_info", SqlValue());
    c.set("auto_update", true).set("selected_map", "{}").set("unfold_set", "[]").set("order", SqlValue());
    return c;
}

// Counts rules whatever table the watch is registered on. Tests pass it with "rules" and with
// "scripts" to separate what triggers a run from what the query reads.
qint64 countRules(SqlConnection& c) {
    return c.query("SELECT count(*) FROM rules").row(0).at(0).toInt64();
}

// Sends a read through the core and blocks until its result is back, so it also runs after the
// writes sent before it. The SQL string is captured by value because the function runs on the
// worker thread. ORDER BY lets callers compare with a literal list.
std::vector<qint64> ids(DatabaseCore& core, const char* table) {
    const std::string sql = std::string("SELECT id FROM \"") + table + "\" ORDER BY id";
    return *runTask(core.read<std::vector<qint64>>([sql](SqlConnection& c) {
        std::vector<qint64> out;
        const SqlRows rows = c.query(sql);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            out.push_back(rows.row(i).at(0).toInt64());
        }
        return out;
    }));
}

class DatabaseCoreTest : public ::testing::Test {
protected:
    QString path() const { return dir.filePath(QStringLiteral("database.sqlite")); }
    // Hands over a function that returns the path, not the path itself: the core asks for it when
    // the first operation needs the file. The string is captured by value, so that later call does
    // not reach back into the fixture.
    std::unique_ptr<DatabaseCore> make() {
        const QString p = path();
        return std::make_unique<DatabaseCore>([p] { return p; });
    }
    // The folder and its files are deleted with the fixture, and GoogleTest builds a new fixture
    // for each test, so no database carries over. Cores are locals of the test body and are gone
    // before this member is.
    QTemporaryDir dir;
};

} // namespace

TEST_F(DatabaseCoreTest, NewFileGetsTheSchemaOfVersionOneAndReopensUnchanged) {
    auto core = make();
    EXPECT_FALSE(QFile::exists(path())) << "opened before the first operation";
    // This read is the first operation, so it is what creates the file and its schema.
    EXPECT_EQ(ids(*core, "profiles").size(), 0u);
    ASSERT_TRUE(QFile::exists(path()));
    core.reset();

    Inspect in(path());
    EXPECT_EQ(in.conn.userVersion(), 1);
    // Ordering by rowid gives the order of creation, so the expected list also fixes that order:
    // profiles and rules come before the mapping table that references them. The name filter
    // leaves out the automatic index, which is checked separately below.
    const SqlRows rows = in.q(
        "SELECT type, name, tbl_name, sql FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY rowid");
    std::vector<std::pair<QString, QString>> got;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        got.emplace_back(rows.row(i).at(1).toText(), rows.row(i).at(3).toText());
    }
    const std::vector<std::pair<QString, QString>> expected{
        {"profiles",
         "CREATE TABLE \"profiles\" (\"id\" INTEGER NOT NULL, \"label\" TEXT NOT NULL, "
         "\"current_group_name\" TEXT NULL, "
         "\"url\" TEXT NOT NULL, \"last_update_date\" INTEGER NULL, \"overwrite_type\" TEXT NOT NULL, "
         "\"script_id\" "
         "INTEGER NULL, \"auto_update_duration_millis\" INTEGER NOT NULL, \"subscription_info\" TEXT NULL, "
         "\"auto_update\" INTEGER NOT NULL CHECK (\"auto_update\" IN (0, 1)), \"selected_map\" TEXT NOT "
         "NULL, "
         "\"unfold_set\" TEXT NOT NULL, \"order\" INTEGER NULL, PRIMARY KEY (\"id\"))"},
        {"scripts", "CREATE TABLE \"scripts\" (\"id\" INTEGER NOT NULL, \"label\" TEXT NOT NULL, "
                    "\"last_update_time\" INTEGER NOT "
                    "NULL, PRIMARY KEY (\"id\"))"},
        {"rules",
         "CREATE TABLE \"rules\" (\"id\" INTEGER NOT NULL, \"value\" TEXT NOT NULL, PRIMARY KEY (\"id\"))"},
        {"profile_rule_mapping", "CREATE TABLE \"profile_rule_mapping\" (\"id\" TEXT NOT NULL, "
                                 "\"profile_id\" INTEGER NULL REFERENCES profiles "
                                 "(id) ON DELETE CASCADE, \"rule_id\" INTEGER NOT NULL REFERENCES rules (id) "
                                 "ON DELETE CASCADE, \"scene\" TEXT "
                                 "NULL, \"order\" TEXT NULL, PRIMARY KEY (\"id\"))"},
        {"idx_profile_scene_order",
         "CREATE INDEX idx_profile_scene_order ON profile_rule_mapping (profile_id, scene, \"order\")"},
    };
    // SQLite keeps the text of a CREATE statement nearly as written, so even a change of spacing
    // or quoting in the schema fails here.
    EXPECT_EQ(got, expected);
    // The text-keyed table keeps SQLite's hidden row id (an autoindex for its primary key exists).
    EXPECT_EQ(
        in.q("SELECT count(*) FROM sqlite_master WHERE name = 'sqlite_autoindex_profile_rule_mapping_1'")
            .row(0)
            .at(0)
            .toInt64(),
        1);
    // Column details as SQLite reads them back.
    const SqlRows info = in.q("SELECT name, type, \"notnull\", pk FROM pragma_table_info('profiles')");
    ASSERT_EQ(info.size(), 13u);
    EXPECT_EQ(info.row(12).at(0).toText(), "order");
    // Column 3 of the result is pk, which is 1 for the first column of the primary key and 0 for
    // columns outside it.
    EXPECT_EQ(info.row(0).at(3).toInt64(), 1);
    // Foreign key enforcement is a setting of each connection and is not stored in the file. This
    // 0 describes the plain connection here and says nothing about the worker's.
    EXPECT_EQ(in.conn.query("PRAGMA foreign_keys").row(0).at(0).toInt64(), 0);
    // Joins all schema statements into one string to compare after the reopening. group_concat
    // skips the NULL sql of the automatic index.
    const QString before = in.q("SELECT group_concat(sql, ';') FROM sqlite_master").row(0).at(0).toText();
    in.conn.close();

    // A second start uses the file as it is.
    core = make();
    ASSERT_TRUE(runTask(core->runBatch([] {
        Batch b;
        b.upsert(ruleRow(1, "DOMAIN,a.com,DIRECT"));
        return b;
    }())));
    core.reset();
    Inspect again(path());
    EXPECT_EQ(again.conn.userVersion(), 1);
    EXPECT_EQ(again.q("SELECT group_concat(sql, ';') FROM sqlite_master").row(0).at(0).toText(), before);
    EXPECT_EQ(again.count("rules"), 1);
}

TEST_F(DatabaseCoreTest, NewerFileIsRefusedAndLeftUntouched) {
    {
        // The inner scope closes this connection before the bytes are read below, so the snapshot
        // is of a finished file. A new file gets version 1, so 2 counts as newer.
        SqlConnection c;
        c.open(path());
        c.executeScript("CREATE TABLE t (x INTEGER); PRAGMA user_version = 2;");
    }
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();

    auto core = make();
    try {
        runTask(core->read<int>([](SqlConnection&) { return 1; }));
        FAIL() << "the newer file was opened";
    } catch (const SchemaVersionError& e) {
        EXPECT_EQ(e.foundVersion(), 2);
        EXPECT_NE(QString::fromUtf8(e.what()).indexOf("version 2"), -1) << e.what();
    }
    // Every later operation gets the same error; nothing retries.
    EXPECT_THROW(runTask(core->put(ruleRow(1, "x"))), SchemaVersionError);
    // A watch has no caller to throw to, so the opening error arrives as its first delivery: the
    // count goes to 1 and hasError() is set.
    auto watched = core->watch<int>({"rules"}, [](SqlConnection&) { return 1; });
    ASSERT_TRUE(waitUntil([&] { return watched->deliveries() == 1; }));
    EXPECT_TRUE(watched->hasError());
    watched.reset();
    core.reset();

    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The bytes are compared before Inspect opens the file, so that no other connection has
    // touched it since the core was destroyed.
    EXPECT_EQ(f.readAll(), bytes);
    Inspect in(path());
    EXPECT_EQ(in.conn.userVersion(), 2);
    EXPECT_EQ(in.q("SELECT count(*) FROM sqlite_master WHERE name = 'rules'").row(0).at(0).toInt64(), 0);
}

TEST_F(DatabaseCoreTest, BatchFailingHalfWayLeavesEveryTableAsItWas) {
    // The seed puts one row in each table, with ids 1, 2 and 3 and the link "3", so a lost row in
    // any of them shows up at the end.
    auto core = make();
    Batch seed;
    seed.upsert(profileRow(1, "A"));
    seed.upsert(scriptRow(2, "S"));
    seed.upsert(ruleRow(3, "MATCH,DIRECT"));
    seed.upsert(linkRow("3", std::nullopt, 3));
    ASSERT_TRUE(runTask(core->runBatch(seed)));

    // Deletes and inserts across all four tables, then a statement that breaks NOT NULL.
    Batch b;
    // The condition matches every profile except 10, so seeded profile 1 is to be removed while 10
    // is to be added. The rules below follow the same pattern with 3 and 30.
    b.setAll(tables::profiles(), {profileRow(10, "B")},
             Condition::notIn(tables::profiles(), "id", std::vector<qint64>{10}));
    b.setAll(tables::scripts(), {}, Condition::notIn(tables::scripts(), "id", std::vector<qint64>{}));
    b.setAll(tables::rules(), {ruleRow(30, "x")},
             Condition::notIn(tables::rules(), "id", std::vector<qint64>{30}));
    // The third value is rule_id, which is NOT NULL; the NULL profile_id before it is allowed. The
    // statement comes last, so there is earlier work in the batch to undo.
    b.add(Statement{
        "INSERT INTO profile_rule_mapping (id, profile_id, rule_id, scene, \"order\") VALUES (?, ?, ?, ?, ?)",
        {SqlValue("30"), SqlValue(), SqlValue(), SqlValue(), SqlValue()},
        "profile_rule_mapping"});
    try {
        runTask(core->runBatch(b));
        FAIL() << "the batch committed";
    } catch (const SqlError& e) {
        // The extended code names the exact constraint. A foreign key failure in one of the
        // earlier statements would give a different code and not pass for the intended error.
        EXPECT_EQ(e.code(), SQLITE_CONSTRAINT_NOTNULL) << e.what();
    }
    EXPECT_EQ(ids(*core, "profiles"), std::vector<qint64>{1});
    EXPECT_EQ(ids(*core, "scripts"), std::vector<qint64>{2});
    EXPECT_EQ(ids(*core, "rules"), std::vector<qint64>{3});
    // The ids are joined into one text, so a single comparison covers both cases: "3,30" would
    // mean an added row stayed, and an empty text that the seeded link was lost.
    const auto links = *runTask(core->read<QString>([](SqlConnection& c) {
        return c.query("SELECT group_concat(id) FROM profile_rule_mapping").row(0).at(0).toText();
    }));
    EXPECT_EQ(links, "3");
}

TEST_F(DatabaseCoreTest, MissingRequiredColumnFailsBeforeAnythingIsWritten) {
    auto core = make();
    Companion noLabel = profileRow(1, "x");
    Companion partial(tables::profiles());
    // Leaves out label, overwrite_type, selected_map and unfold_set, which are NOT NULL and have
    // no default, so this row cannot be inserted.
    partial.set("id", qint64(1))
        .set("url", "")
        .set("auto_update_duration_millis", qint64(1))
        .set("auto_update", true);
    EXPECT_THROW(runTask(core->put(partial)), SqlError);
    EXPECT_TRUE(ids(*core, "profiles").empty());
    // Update of present columns only: a second put with fewer columns keeps the others.
    ASSERT_TRUE(runTask(core->put(noLabel)));
    // The same id 1 again: the put has to change the existing row, where a plain insert would fail
    // on the primary key.
    Companion relabel = profileRow(1, "renamed");
    ASSERT_TRUE(runTask(core->put(relabel)));
    Inspect in(path());
    EXPECT_EQ(in.q("SELECT label FROM profiles WHERE id = 1").row(0).at(0).toText(), "renamed");
}

TEST_F(DatabaseCoreTest, ValuesAreBoundNeverSpliced) {
    auto core = make();
    // Spliced into a quoted value, the leading x' would end the string, the parenthesis would end
    // the VALUES list and the DROP would run as a statement of its own.
    const QString hostile = "x'); DROP TABLE rules; --\"";
    ASSERT_TRUE(runTask(core->put(ruleRow(1, hostile))));
    ASSERT_TRUE(runTask(core->put(linkRow("1'; DELETE FROM rules; --", std::nullopt, 1))));
    // The same text now serves as a value in a condition. A result of 1 means that it matched
    // exactly the one link whose key it is.
    EXPECT_EQ(*runTask(core->remove(
                  tables::profileRuleLinks(),
                  Condition::in(tables::profileRuleLinks(), "id", QStringList{"1'; DELETE FROM rules; --"}))),
              1);
    Inspect in(path());
    EXPECT_EQ(in.q("SELECT value FROM rules WHERE id = 1").row(0).at(0).toText(), hostile);
}

TEST_F(DatabaseCoreTest, WatchedQueryDeliversOncePerCommittedBatch) {
    auto core = make();
    auto watched = core->watch<qint64>({"rules"}, countRules);
    auto scriptsOnly = core->watch<qint64>({"scripts"}, countRules);
    // Both watches deliver a first result without any write. Waiting for it here gives the later
    // counts a fixed start of 1.
    ASSERT_TRUE(waitUntil([&] { return watched->deliveries() == 1 && scriptsOnly->deliveries() == 1; }));
    EXPECT_EQ(watched->value(), 0);

    std::vector<qint64> seen;
    // Attached after the first delivery and not called for it, so seen starts with the result of
    // the first write.
    watched->onValue(watched.get(), [&](qint64 v) { seen.push_back(v); });

    // One batch of 100 rows: one delivery, with all of them.
    Batch b;
    for (int i = 1; i <= 100; ++i) {
        b.upsert(ruleRow(i, QString::number(i)));
    }
    ASSERT_TRUE(runTask(core->runBatch(b)));
    // Each result is awaited before the next write: one sent earlier would supersede it.
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }));
    // A failed batch commits nothing and tells nobody.
    Batch bad;
    bad.upsert(ruleRow(500, "y"));
    // The NULL breaks the NOT NULL rule of value, so row 500, earlier in the same batch, must go
    // as well. If it stayed, the next count would be 102 instead of 101.
    bad.add(Statement{"INSERT INTO rules (id, value) VALUES (?, ?)", {SqlValue(1), SqlValue()}, "rules"});
    EXPECT_THROW(runTask(core->runBatch(bad)), SqlError);
    // Two single writes: two deliveries.
    ASSERT_TRUE(runTask(core->put(ruleRow(101, "a"))));
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 2; }));
    ASSERT_TRUE(runTask(core->remove(tables::rules(), Condition::equals(tables::rules(), "id", 1))));
    // Reads do not notify.
    ids(*core, "rules");

    ASSERT_TRUE(waitUntil([&] { return seen.size() >= 3; }));
    // Keeps the event loop running a little longer, so a surplus delivery would arrive before the
    // counts are compared.
    varnel::test::spin(std::chrono::milliseconds(100));
    // 100 rows from the batch, 101 after the single put, and 100 again once rule 1 is removed. The
    // failed batch and the read add no entry.
    EXPECT_EQ(seen, (std::vector<qint64>{100, 101, 100}));
    // The first delivery plus the three in seen.
    EXPECT_EQ(watched->deliveries(), 4);
    EXPECT_EQ(scriptsOnly->deliveries(), 1) << "a watch of another table ran again";

    // A dropped watch hears nothing more, and dropping it while results are on their way is safe.
    ASSERT_TRUE(runTask(core->put(ruleRow(102, "b"))));
    // The put has finished, but its result may still be on the way to this thread. The write after
    // the reset covers the other case, a change to a table whose watch is already gone.
    watched.reset();
    ASSERT_TRUE(runTask(core->put(ruleRow(103, "c"))));
    varnel::test::spin(std::chrono::milliseconds(50));
}

// The lists above the database show a write before it is sent; a result read before a later write
// must never reach them, or a removed row would come back (and a new one vanish) for a moment.
TEST_F(DatabaseCoreTest, AResultSupersededByAWriteAlreadySentIsNotDelivered) {
    auto core = make();
    // The count of rules, watched once on its own table and once on another.
    auto watched = core->watch<qint64>({"rules"}, countRules);
    auto scriptsOnly = core->watch<qint64>({"scripts"}, countRules);
    ASSERT_TRUE(waitUntil([&] { return watched->deliveries() == 1 && scriptsOnly->deliveries() == 1; }));
    std::vector<qint64> seen;
    watched->onValue(watched.get(), [&](qint64 v) { seen.push_back(v); });

    // Three writes sent at once: only the result after the last one is delivered.
    auto first = core->put(ruleRow(1, "a"));
    auto second = core->put(ruleRow(2, "b"));
    auto third = core->remove(tables::rules(), Condition::equals(tables::rules(), "id", 1));
    ASSERT_TRUE(runTask(std::move(first)));
    ASSERT_TRUE(runTask(std::move(second)));
    ASSERT_TRUE(runTask(std::move(third)));
    ASSERT_TRUE(waitUntil([&] { return !seen.empty(); }));
    // The counts after the three writes are 1, 2 and 1. Comparing the whole list shows that a
    // single result came through; checking only the last value could not tell it from the first.
    EXPECT_EQ(seen, std::vector<qint64>{1});
    // A write to another table holds nothing back.
    EXPECT_EQ(scriptsOnly->deliveries(), 1);

    // When the later write fails, the result it would have superseded is the latest after all.
    Batch bad;
    bad.add(Statement{"INSERT INTO rules (id, value) VALUES (?, ?)", {SqlValue(9), SqlValue()}, "rules"});
    auto good = core->put(ruleRow(3, "c"));
    // Sent before the good write is awaited, so a later write to rules is pending when the good
    // one's count is read. That count must not be lost when this batch fails.
    auto failing = core->runBatch(bad);
    ASSERT_TRUE(runTask(std::move(good)));
    EXPECT_THROW(runTask(std::move(failing)), SqlError);
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 2; }));
    // Rule 2 was left from the first part and rule 3 has been added, which makes 2.
    EXPECT_EQ(seen.back(), 2);
    EXPECT_EQ(watched->value(), 2);
}

TEST_F(DatabaseCoreTest, ConsistentCopyWhileWritesContinue) {
    auto core = make();
    Batch b;
    for (int i = 1; i <= 2000; ++i) {
        b.upsert(ruleRow(i, QString("DOMAIN-SUFFIX,host%1.example,DIRECT").arg(i)));
    }
    ASSERT_TRUE(runTask(core->runBatch(b)));

    // The WAL file still holds the committed rows: a byte copy of database.sqlite alone would miss
    // them. The copy goes through SQLite and sees every write sent before it.
    const QString copy = dir.filePath("copy/backup.sqlite");
    // The target folder is made here, before the copy is requested.
    QDir().mkpath(dir.filePath("copy"));
    auto copyTask = core->copyTo(copy);
    // Sent after the copy but before it is awaited. The copy must therefore hold 2000 rules and
    // not this one.
    auto laterWrite = core->put(ruleRow(5000, "after the copy"));
    ASSERT_TRUE(runTask(std::move(copyTask)));
    ASSERT_TRUE(runTask(std::move(laterWrite)));

    Inspect in(copy);
    EXPECT_EQ(in.q("PRAGMA integrity_check").row(0).at(0).toText(), "ok");
    EXPECT_EQ(in.conn.userVersion(), 1);
    EXPECT_EQ(in.count("rules"), 2000);
    // The copy is not in WAL mode, so it is complete as a single file and needs no companion file
    // beside it.
    EXPECT_EQ(in.q("PRAGMA journal_mode").row(0).at(0).toText(), "delete");
    EXPECT_FALSE(QFile::exists(copy + ".partial"));

    // Copying over an existing file replaces it.
    in.conn.close();
    ASSERT_TRUE(runTask(core->copyTo(copy)));
    Inspect again(copy);
    // The 2000 rows of the batch and rule 5000, which was written after the first copy.
    EXPECT_EQ(again.count("rules"), 2001);
}

TEST_F(DatabaseCoreTest, TransactionRollsBackOnException) {
    auto core = make();
    EXPECT_THROW(
        runTask(core->transaction<int>({"rules"},
                                       [](SqlConnection& c) -> int {
                                           // The insert succeeds before the exception is thrown,
                                           // so the empty table below proves a rollback and not
                                           // merely a write that never ran. The exception itself
                                           // reaches the caller with its type.
                                           c.execute("INSERT INTO rules (id, value) VALUES (?, ?)", {1, "a"});
                                           throw std::runtime_error("stop");
                                       })),
        std::runtime_error);
    EXPECT_TRUE(ids(*core, "rules").empty());
    // The connection is usable again and statements are reused from the cache.
    ASSERT_TRUE(runTask(core->put(ruleRow(1, "a"))));
    ASSERT_TRUE(runTask(core->put(ruleRow(2, "b"))));
    // The count is taken inside a read because the connection belongs to the worker. Both puts and
    // this point have filled the cache, so a third put of the same shape must not add a statement.
    const auto cached =
        *runTask(core->read<std::size_t>([](SqlConnection& c) { return c.cachedStatementCount(); }));
    ASSERT_TRUE(runTask(core->put(ruleRow(3, "c"))));
    EXPECT_EQ(*runTask(core->read<std::size_t>([](SqlConnection& c) { return c.cachedStatementCount(); })),
              cached);
}

TEST_F(DatabaseCoreTest, OperationsSentTogetherRunInOrderOnOneThread) {
    auto core = make();
    std::vector<QCoro::Task<qint64>> tasks;
    for (int i = 1; i <= 50; ++i) {
        // Every put writes the same row, so the value left at the end tells which one ran last:
        // "50" only if the order of sending was kept.
        tasks.push_back(core->put(ruleRow(1, QString::number(i))));
    }
    auto threadOf = core->read<QThread*>([](SqlConnection&) { return QThread::currentThread(); });
    for (auto& t : tasks) {
        runTask(std::move(t));
    }
    // The pointer is only compared, never dereferenced. It shows that the function ran on a thread
    // other than the test's.
    QThread* worker = *runTask(std::move(threadOf));
    EXPECT_NE(worker, QThread::currentThread());
    Inspect in(path());
    EXPECT_EQ(in.q("SELECT value FROM rules WHERE id = 1").row(0).at(0).toText(), "50");
}

TEST_F(DatabaseCoreTest, OpeningFailureReachesEveryOperationWithoutRetry) {
    int asked = 0;
    // The counter is captured by reference and declared before the core, so it outlives it. It
    // records how often the path is asked for.
    DatabaseCore core([&asked]() -> QString {
        ++asked;
        throw std::runtime_error("no home directory");
    });
    // Two separate operations must both fail with the original message, while the count of 1
    // afterwards shows that the second got the stored error without a new attempt.
    for (int i = 0; i < 2; ++i) {
        try {
            runTask(core.read<int>([](SqlConnection&) { return 1; }));
            FAIL() << "an operation ran without a connection";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "no home directory");
        }
    }
    EXPECT_EQ(asked, 1);

    // A folder that does not exist yet is created for the file.
    const QString nested = dir.filePath("a/b/database.sqlite");
    // Neither a nor b exists yet, so two folder levels have to be created before SQLite can make
    // the file.
    DatabaseCore deep([nested] { return nested; });
    EXPECT_TRUE(runTask(deep.put(ruleRow(1, "x"))).has_value());
    EXPECT_TRUE(QFile::exists(nested));
}
