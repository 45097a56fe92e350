// The profile, rule and script accessors and the restore, on real database files: list orders,
// value encodings, link handling and the all-or-nothing restore.

#include <QTemporaryDir>

#include <sqlite3.h>

#include "common/app_path.h"
#include "storage/database/database.h"
#include "storage/database/rows.h"
#include "test_support.h"

using namespace varnel;
using namespace varnel::db;
using varnel::test::runTask;
using varnel::test::waitUntil;

namespace {

// Without an order the profile counts as unplaced, which the list puts after the placed ones.
Profile profile(qint64 id, const QString& label, std::optional<qint64> order = std::nullopt) {
    Profile p;
    p.id = id;
    p.label = label;
    p.autoUpdateDuration = std::chrono::hours(24);
    p.order = order;
    return p;
}

// The time comes from the id in whole seconds, id 3 giving 1700000003, so a second call with the
// same arguments builds a record equal to the stored one.
Script script(qint64 id, const QString& label) {
    return Script{.id = id, .label = label, .lastUpdateTime = QDateTime::fromSecsSinceEpoch(1700000000 + id)};
}

// Has no order of its own: a rule's sort key is set on its link by the order calls, and the lists
// read it from there.
Rule rule(qint64 id, const QString& value) {
    return Rule{.id = id, .value = value, .order = std::nullopt};
}

// Keeps the order of the list, so comparing ids checks the sorting as well as the contents.
std::vector<qint64> idsOf(const QList<Rule>& rules) {
    std::vector<qint64> out;
    for (const auto& r : rules) {
        out.push_back(r.id);
    }
    return out;
}

std::vector<std::pair<qint64, std::optional<qint64>>> idsAndOrders(const QList<Profile>& profiles) {
    std::vector<std::pair<qint64, std::optional<qint64>>> out;
    for (const auto& p : profiles) {
        out.emplace_back(p.id, p.order);
    }
    return out;
}

// Gives each test a database file in its own temporary directory. Tests write through the
// accessors and read back either through them or, for the stored form, through a separate
// connection.
class AccessorsTest : public ::testing::Test {
protected:
    void SetUp() override { db = std::make_unique<Database>(path()); }
    QString path() const { return dir.filePath(QStringLiteral("database.sqlite")); }

    // A plain connection beside the worker, to see the stored rows as they are.
    SqlRows raw(const std::string& sql, const SqlParams& params = {}) {
        // Opens a new connection for each query, so it sees what has been committed to the file
        // and not work still in progress on the other connection.
        SqlConnection c;
        c.open(path());
        return c.query(sql, params);
    }
    // The table name is put into the statement text because SQLite can bind values but not
    // identifiers. It must therefore be a plain table name from the test itself.
    qint64 count(const char* table) {
        return raw(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table).toStdString())
            .row(0)
            .at(0)
            .toInt64();
    }

    // Runs the query to its end. A failed read comes out of runTask as an exception, which the
    // tests on unreadable rows and on a closed database rely on.
    QList<Profile> profiles() { return *runTask(db->profilesDao().all().get()); }
    QList<Script> scripts() { return *runTask(db->scriptsDao().all().get()); }
    // The first get builds the query for the global rules, the second one runs it.
    QList<Rule> globalRules() { return *runTask(db->rulesDao().get().get()); }
    QList<Rule> added(qint64 p) { return *runTask(db->rulesDao().allAddedRules(p).get()); }
    void put(const Profile& p) { runTask(db->put(ProfilesDao::toCompanion(p))); }
    void putGlobal(const Rule& r) { runTask(db->rulesDao().put(r)); }

    // Declared before the database so that it is destroyed after it: the file is closed before its
    // directory is removed.
    QTemporaryDir dir;
    std::unique_ptr<Database> db;
};

} // namespace

// ---- profiles ---------------------------------------------------------------------------------------

TEST_F(AccessorsTest, ProfileListOrder) {
    // One stored set and the list expected from it. The rows go in in a different order from the
    // expected one, so insertion order cannot pass for sorting.
    struct Case {
        const char* name;
        std::vector<std::pair<qint64, std::optional<qint64>>> stored; // id, order, in insertion order
        std::vector<qint64> expected;
    };
    // In the second case 5 and 7 share position 0 and are told apart by id; 4 and 6 have no
    // position and follow, again by id. In the third, 200 comes first because it is the one with a
    // position, although that position is 2.
    const std::vector<Case> cases{
        {"positions first, unplaced last", {{30, 1}, {20, 0}, {10, std::nullopt}}, {20, 30, 10}},
        {"equal positions by ascending id",
         {{7, 0}, {5, 0}, {6, std::nullopt}, {4, std::nullopt}},
         {5, 7, 4, 6}},
        {"unplaced in creation (id) order",
         {{300, std::nullopt}, {100, std::nullopt}, {200, 2}},
         {200, 100, 300}},
    };
    for (const auto& c : cases) {
        // Empties the table, so the rows of the previous case do not mix with this one.
        runTask(db->profilesDao().setAll({}));
        for (const auto& [id, order] : c.stored) {
            put(profile(id, QString::number(id), order));
        }
        std::vector<qint64> got;
        for (const auto& p : profiles()) {
            got.push_back(p.id);
        }
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST_F(AccessorsTest, SetAllAndPutAll) {
    for (qint64 id : {1, 2, 3}) { // A, B, C
        put(profile(id, QString::number(id)));
    }
    // The list is the whole new state: its index becomes the order, so B gets 0 and A gets 1, and
    // profile 3 is deleted because it is not in it.
    runTask(db->profilesDao().setAll({profile(2, "B"), profile(1, "A")}));
    EXPECT_EQ(idsAndOrders(profiles()),
              (std::vector<std::pair<qint64, std::optional<qint64>>>{{2, 0}, {1, 1}}));

    // putAll with the changed rows only; unknown ids are inserted, nothing is deleted.
    runTask(db->profilesDao().putAll({ProfilesDao::toCompanion(profile(1, "A"), 0),
                                      ProfilesDao::toCompanion(profile(2, "B"), 1),
                                      ProfilesDao::toCompanion(profile(9, "new"), 2)}));
    // The orders passed beside the profiles are the ones stored, though the profiles themselves
    // have none. Id 9 was not there before and is inserted.
    EXPECT_EQ(idsAndOrders(profiles()),
              (std::vector<std::pair<qint64, std::optional<qint64>>>{{1, 0}, {2, 1}, {9, 2}}));

    // An empty list is a valid state and deletes all rows; it is not taken as "nothing to do".
    runTask(db->profilesDao().setAll({}));
    EXPECT_EQ(count("profiles"), 0);
}

// Writes one profile with its fields filled, one without subscription data and one with zeros in
// it, then checks them through the accessor and as raw column values.
TEST_F(AccessorsTest, ProfileValuesRoundTripWithTheirEncodings) {
    Profile p = profile(42, "Full");
    p.currentGroupName = "Proxy";
    // The apostrophe and the query string must come back unchanged, which they would not if the
    // value were pasted into the statement text.
    p.url = "https://example.com/sub?token=a'b";
    // Has 750 ms on purpose: the column holds whole seconds, so the fraction is gone when the
    // profile is read back.
    p.lastUpdateDate = QDateTime(QDate(2024, 5, 6), QTime(12, 0, 0, 750), Qt::LocalTime);
    // 1,500,000 microseconds are exactly 1500 milliseconds, the unit of the column, so this value
    // survives without rounding.
    p.autoUpdateDuration = std::chrono::microseconds(1'500'000);
    // The total of 2 to the power of 40 does not fit into 32 bits and would be cut short by a
    // narrower conversion.
    p.subscriptionInfo =
        SubscriptionInfo{.upload = 1, .download = 2, .total = 1LL << 40, .expire = 1800000000};
    p.autoUpdate = false;
    // Zeta is put before Alpha so that a map sorted by key would be noticed.
    p.selectedMap = TextMap{{"Zeta", "b"}, {"Alpha", "a"}};
    // Given as g2, g1 but expected in the column as g1, g2: unlike the map, the set is written in
    // sorted order.
    p.unfoldSet = {"g2", "g1"};
    p.overwriteType = OverwriteType::script;
    p.scriptId = 7;
    p.order = 3;
    put(p);
    Profile plain = profile(43, "Plain");
    // No subscription data and data full of zeros are different states: the first is stored as
    // NULL, the second as an object with four zeros.
    plain.subscriptionInfo = std::nullopt;
    put(plain);
    Profile zeros = profile(44, "Zeros");
    zeros.subscriptionInfo = SubscriptionInfo{};
    put(zeros);

    const auto list = profiles();
    ASSERT_EQ(list.size(), 3);
    // Profile 42 comes first because it has a position; the other two are unplaced. It must equal
    // what was written except for the milliseconds of its date.
    Profile expected = p;
    expected.lastUpdateDate = QDateTime(QDate(2024, 5, 6), QTime(12, 0, 0), Qt::LocalTime);
    EXPECT_EQ(list[0], expected) << list[0].toString().toStdString();
    EXPECT_EQ(list[0].autoUpdateDuration, std::chrono::milliseconds(1500));
    EXPECT_EQ(list[0].selectedMap.entries().front().first, "Zeta") << "map key order kept";

    // Sorted by id, so row 0 is the full profile, row 1 the plain one and row 2 the one with
    // zeros. Columns are read by their place in the select list.
    const SqlRows rows =
        raw("SELECT id, selected_map, unfold_set, subscription_info, overwrite_type, auto_update, "
            "last_update_date, auto_update_duration_millis FROM profiles ORDER BY id");
    EXPECT_EQ(rows.row(0).at(1).toText(), R"({"Zeta":"b","Alpha":"a"})");
    EXPECT_EQ(rows.row(0).at(2).toText(), R"(["g1","g2"])");
    EXPECT_EQ(rows.row(0).at(4).toText(), "script");
    EXPECT_EQ(rows.row(0).at(5).toInt64(), 0);
    EXPECT_EQ(rows.row(0).at(6).toInt64(), expected.lastUpdateDate->toSecsSinceEpoch());
    EXPECT_EQ(rows.row(0).at(7).toInt64(), 1500);
    EXPECT_EQ(rows.row(1).at(1).toText(), "{}");
    EXPECT_EQ(rows.row(1).at(2).toText(), "[]");
    EXPECT_TRUE(rows.row(1).at(3).isNull());
    EXPECT_EQ(rows.row(2).at(3).toText(), R"({"upload":0,"download":0,"total":0,"expire":0})");
}

// A row that cannot be converted must surface as an error. Leaving it out of the list would look
// as if the profile had been deleted.
TEST_F(AccessorsTest, UnreadableRowFailsTheWholeListAndItsWatchers) {
    put(profile(1, "ok"));
    put(profile(2, "bad"));
    auto watched = db->profilesDao().all().watch();
    // Waits for the first good delivery before the row is spoiled, so that the second one can be
    // told apart from it.
    ASSERT_TRUE(waitUntil([&] { return watched->deliveries() == 1; }));
    EXPECT_EQ(watched->value().size(), 2);
    {
        // Changes the row past the Database object, which therefore does not re-run its watches.
        // The block closes the connection before the reading goes on.
        SqlConnection c;
        c.open(path());
        c.execute("UPDATE profiles SET overwrite_type = ? WHERE id = 2", {"merge"});
    }
    // One bad row fails the whole read, although profile 1 is still readable.
    EXPECT_THROW(profiles(), ConversionError);
    // The next write through the database re-runs the watch, which now reports the error.
    put(profile(3, "third"));
    // A failed run counts as a delivery too, which is why the counter can be used to wait for the
    // error.
    ASSERT_TRUE(waitUntil([&] { return watched->deliveries() == 2; }));
    EXPECT_TRUE(watched->hasError());
    EXPECT_NE(watched->errorText().indexOf("merge"), -1) << watched->errorText().toStdString();
}

// ---- rules and links --------------------------------------------------------------------------------

TEST_F(AccessorsTest, AddedRulesOfAProfile) {
    auto& rules = db->rulesDao();
    // Two profiles share the same global rules, so what is set for one can be checked not to reach
    // the other. Neither needs a row in the profiles table.
    const qint64 P = 100, Q = 200;
    putGlobal(rule(1, "G1"));
    putGlobal(rule(2, "G2"));
    putGlobal(rule(3, "G3 switched off for P"));
    runTask(rules.putProfileAddedRule(P, rule(4, "added to P")));
    runTask(rules.putProfileAddedRule(Q, rule(5, "added to Q")));
    // Keys sort in descending text order, so a2, a1, a0 puts the rules at 1, 2, 3.
    runTask(rules.orderGlobalRule("a2", 1));
    runTask(rules.orderGlobalRule("a1", 2));
    runTask(rules.orderGlobalRule("a0", 3));
    runTask(rules.orderProfileAddedRule(P, "z0", 4)); // larger than every global key
    runTask(rules.putDisabledLink(P, 3));

    // Global rules come first and the profile's own after them, even though z0 is above all the
    // global keys. Rule 3 is missing here because of its disabled link, while the other profile
    // still has it.
    EXPECT_EQ(idsOf(added(P)), (std::vector<qint64>{1, 2, 4}));
    EXPECT_EQ(idsOf(added(Q)), (std::vector<qint64>{1, 2, 3, 5}));
    const auto list = added(P);
    EXPECT_EQ(list[0].order, "a2") << "a rule carries its link's key";
    // The two narrower lists look at one kind of link each: the added rules without the global
    // ones, and the global rules that were switched off.
    EXPECT_EQ(idsOf(*runTask(rules.allProfileAddedRules(P).get())), std::vector<qint64>{4});
    EXPECT_EQ(idsOf(*runTask(rules.allProfileDisabledRules(P).get())), std::vector<qint64>{3});
    // Global rules are listed whatever their links to profiles say.
    EXPECT_EQ(idsOf(globalRules()), (std::vector<qint64>{1, 2, 3}));
}

TEST_F(AccessorsTest, GlobalRuleOrder) {
    auto& rules = db->rulesDao();
    putGlobal(rule(10, "keyed low"));
    putGlobal(rule(20, "keyed high"));
    putGlobal(rule(9, "unkeyed, id 9"));
    putGlobal(rule(100, "unkeyed, id 100"));
    runTask(rules.orderGlobalRule("a0", 10));
    runTask(rules.orderGlobalRule("a1", 20));
    // Unkeyed links after every keyed one, larger link id first compared as text ("9" > "100").
    EXPECT_EQ(idsOf(globalRules()), (std::vector<qint64>{20, 10, 9, 100}));

    // A new rule comes after the keyed ones; giving it a key moves it among them.
    putGlobal(rule(300, "new"));
    // The unkeyed ids are compared as text in descending order: 9, then 300, then 100.
    EXPECT_EQ(idsOf(globalRules()), (std::vector<qint64>{20, 10, 9, 300, 100}));
    // As text a0V lies between a0 and a1, so rule 300 moves between 10 and 20 without a new key
    // for either neighbour. The result is the number of links changed.
    EXPECT_EQ(*runTask(rules.orderGlobalRule("a0V", 300)), 1);
    EXPECT_EQ(idsOf(globalRules()), (std::vector<qint64>{20, 300, 10, 9, 100}));

    // Ordering a link that does not exist (a rule of another profile) changes nothing.
    runTask(rules.putProfileAddedRule(55, rule(400, "of profile 55")));
    // The rule exists, but its link belongs to profile 55. Neither a link of profile 66 nor a
    // global one is there to update, so the count is 0 and no link is created.
    EXPECT_EQ(*runTask(rules.orderProfileAddedRule(66, "b0", 400)), 0);
    EXPECT_EQ(*runTask(rules.orderGlobalRule("b0", 400)), 0);
    // The existing link was not touched by the two failed attempts either.
    EXPECT_EQ((*runTask(rules.allProfileAddedRules(55).get()))[0].order, std::nullopt);
}

// An edit passes a rule without a sort key, while the key sits on the link. Storing the rule again
// must replace its text and leave that key alone.
TEST_F(AccessorsTest, EditingARuleKeepsItsPlace) {
    auto& rules = db->rulesDao();
    putGlobal(rule(1, "DOMAIN,a.com,DIRECT"));
    putGlobal(rule(2, "DOMAIN,b.com,DIRECT"));
    runTask(rules.orderGlobalRule("a1", 1));
    runTask(rules.orderGlobalRule("a0", 2));
    runTask(rules.putProfileAddedRule(7, rule(3, "DOMAIN,c.com,REJECT")));
    runTask(rules.orderProfileAddedRule(7, "a5", 3));

    // After an insert on this connection: the edit must not clear the key.
    putGlobal(rule(2, "DOMAIN,b.com,REJECT"));
    // On a fresh connection, which has inserted nothing yet: the edit must still be stored whole.
    db = std::make_unique<Database>(path());
    // Both kinds of rule are edited on the new connection, since global and profile rules go
    // through different calls.
    putGlobal(rule(1, "DOMAIN,a.com,REJECT"));
    runTask(db->rulesDao().putProfileAddedRule(7, rule(3, "DOMAIN,c.com,DIRECT")));

    // Checks text and key together: the new texts are in, and a1 still puts rule 1 before rule 2.
    const auto list = globalRules();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0], (Rule{.id = 1, .value = "DOMAIN,a.com,REJECT", .order = "a1"}));
    EXPECT_EQ(list[1], (Rule{.id = 2, .value = "DOMAIN,b.com,REJECT", .order = "a0"}));
    const auto ofProfile = *runTask(db->rulesDao().allProfileAddedRules(7).get());
    ASSERT_EQ(ofProfile.size(), 1);
    EXPECT_EQ(ofProfile[0], (Rule{.id = 3, .value = "DOMAIN,c.com,DIRECT", .order = "a5"}));
    // Three rules have three links: writing a rule again reuses its link instead of adding
    // another.
    EXPECT_EQ(count("profile_rule_mapping"), 3);
}

// Follows the link rows themselves: how their ids are formed, that repeated writes hit the same
// row, and what stays behind after a deletion.
TEST_F(AccessorsTest, LinkRowsAndDisabledLinks) {
    auto& rules = db->rulesDao();
    putGlobal(rule(9, "MATCH,DIRECT"));
    SqlRows link = raw("SELECT id, profile_id, rule_id, scene, \"order\" FROM profile_rule_mapping");
    ASSERT_EQ(link.size(), 1u);
    // The link of a global rule has the rule's id as text for its own id, and neither profile nor
    // scene.
    EXPECT_EQ(link.row(0).at(0).toText(), "9");
    EXPECT_TRUE(link.row(0).at(1).isNull());
    EXPECT_TRUE(link.row(0).at(3).isNull());

    runTask(rules.putProfileAddedRule(7, rule(11, "x")));
    // A profile's link id is made of profile, rule and scene, so one rule can be added to and
    // disabled for a profile in separate rows.
    EXPECT_EQ(raw("SELECT id FROM profile_rule_mapping WHERE rule_id = 11").row(0).at(0).toText(),
              "7_11_added");

    // Switching off twice builds the same id, 7_9_disabled, and so leaves one row rather than two.
    runTask(rules.putDisabledLink(7, 9));
    runTask(rules.putDisabledLink(7, 9));
    EXPECT_EQ(
        raw("SELECT count(*) FROM profile_rule_mapping WHERE id = '7_9_disabled'").row(0).at(0).toInt64(), 1);
    // The result tells whether a row was removed, so the second call reports false instead of
    // failing.
    EXPECT_TRUE(*runTask(rules.delDisabledLink(7, 9)));
    EXPECT_FALSE(*runTask(rules.delDisabledLink(7, 9)));

    // Deleting a switched-off global rule leaves both link rows; no list shows the rule.
    runTask(rules.putDisabledLink(7, 9));
    // Counts the links of this point: the global one, the added one and the disabled one.
    const qint64 linksBefore = count("profile_rule_mapping");
    // Returns the number of rules deleted. The links are left in place, so each list must cope
    // with links whose rule is gone.
    EXPECT_EQ(*runTask(rules.delAll({9})), 1);
    EXPECT_EQ(count("profile_rule_mapping"), linksBefore);
    EXPECT_TRUE(globalRules().isEmpty());
    // The leftover links of rule 9 bring nothing into the list; the profile's own rule is what
    // remains.
    EXPECT_EQ(idsOf(added(7)), std::vector<qint64>{11});
    EXPECT_TRUE(runTask(rules.allProfileDisabledRules(7).get())->isEmpty());

    // Deleting a profile leaves its links too.
    put(profile(7, "P"));
    // Removes the row through the general call with a condition, and gets back the number of rows
    // deleted.
    EXPECT_EQ(*runTask(db->remove(tables::profiles(), Condition::equals(tables::profiles(), "id", 7))), 1);
    EXPECT_EQ(count("profile_rule_mapping"), linksBefore);
}

// ---- scripts and restore ----------------------------------------------------------------------------

TEST_F(AccessorsTest, ScriptsReplaceAndListByAscendingId) {
    runTask(db->put(ScriptsDao::toCompanion(script(3, "three"))));
    runTask(db->put(ScriptsDao::toCompanion(script(4, "four"))));
    Batch batch;
    // Puts its statements into the batch; they take effect when the batch is run. The list is the
    // whole new state: 5 is inserted, 3 is replaced and 4 is deleted.
    ScriptsDao::setAllWithBatch(batch, {script(5, "five"), script(3, "three again")});
    runTask(db->runBatch(batch));
    const auto list = scripts();
    ASSERT_EQ(list.size(), 2);
    // Sorted by id, not by the order in the given list, which had 5 first.
    EXPECT_EQ(list[0], script(3, "three again"));
    EXPECT_EQ(list[1], script(5, "five"));
}

TEST_F(AccessorsTest, RestoreOfProfiles) {
    struct Case {
        const char* name;
        bool isOverride;
        std::vector<std::pair<qint64, std::optional<qint64>>> expected;
    };
    // Stored: A (1, order 0) and B (2, order 1). Restored: C (3, no order) and A (1, order 5).
    const std::vector<Case> cases{
        {"override: the given list in its order", true, {{3, 0}, {1, 1}}},
        {"merge: own orders, B stays", false, {{2, 1}, {1, 5}, {3, std::nullopt}}},
    };
    // With override the index in the list is the position, so C gets 0, A gets 1 in spite of its
    // own 5, and B is deleted. Without it, B keeps 1, A takes its 5, and C has no position and
    // comes last.
    for (const auto& c : cases) {
        // Resets both rows for each case, since the first case deletes B and renumbers A.
        runTask(db->profilesDao().setAll({profile(1, "A"), profile(2, "B")}));
        runTask(db->restore({profile(3, "C"), profile(1, "A restored", 5)}, {}, {}, {}, c.isOverride));
        EXPECT_EQ(idsAndOrders(profiles()), c.expected) << c.name;
        // Checks that the content is replaced along with the order: in the override case the last
        // profile is A with its restored label.
        EXPECT_EQ(profiles().last().label, c.isOverride ? "A restored" : "C") << c.name;
    }
}

TEST_F(AccessorsTest, RestoreReplacesScriptsRulesAndLinks) {
    auto& rules = db->rulesDao();
    runTask(db->put(ScriptsDao::toCompanion(script(1, "s"))));
    putGlobal(rule(1, "G"));
    runTask(rules.putDisabledLink(7, 1));
    runTask(rules.putProfileAddedRule(7, rule(2, "added")));

    // Four empty lists: nothing changes, whatever the flag.
    runTask(db->restore({}, {}, {}, {}, true));
    EXPECT_EQ(count("scripts"), 1);
    // The global link of rule 1, its disabled link for profile 7 and the link of added rule 2.
    EXPECT_EQ(count("profile_rule_mapping"), 3);

    // The restored set: rule 1 global again (no disabled link), a link to a profile that does not
    // exist and a link to a rule that is not restored.
    const QList<ProfileRuleLink> links{
        {.profileId = std::nullopt, .ruleId = 1, .scene = std::nullopt, .order = "a0"},
        {.profileId = 999, .ruleId = 1, .scene = RuleScene::added, .order = std::nullopt},
        {.profileId = std::nullopt, .ruleId = 77, .scene = std::nullopt, .order = std::nullopt},
    };
    runTask(db->restore({profile(7, "P")}, {script(2, "t")}, {rule(1, "G")}, links));
    // Still one script, but a different one: script 1 was deleted and script 2 took its place.
    EXPECT_EQ(count("scripts"), 1);
    EXPECT_EQ(scripts().front().id, 2);
    EXPECT_EQ(idsOf(added(7)), std::vector<qint64>{1}) << "switched on again";
    EXPECT_EQ(count("rules"), 1);
    // The two links that point to a missing profile or a missing rule are stored as given; the
    // restore does not check their targets.
    const SqlRows stored = raw("SELECT id FROM profile_rule_mapping ORDER BY id");
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored.row(0).at(0).toText(), "1");
    EXPECT_EQ(stored.row(1).at(0).toText(), "77");
    EXPECT_EQ(stored.row(2).at(0).toText(), "999_1_added");
    EXPECT_EQ(globalRules().front().order, "a0");

    // Profiles only: the other three tables are emptied.
    runTask(db->restore({profile(8, "Q")}, {}, {}, {}));
    EXPECT_EQ(count("scripts"), 0);
    EXPECT_EQ(count("rules"), 0);
    EXPECT_EQ(count("profile_rule_mapping"), 0);
    // Profile 7 from the previous restore is still there beside 8, so without the flag the
    // profiles are merged while the other tables are replaced.
    EXPECT_EQ(count("profiles"), 2);
}

// Runs a restore that breaks in the middle and compares the full contents of all four tables
// before and after. The unbroken one then shows that the watches were still working.
TEST_F(AccessorsTest, RestoreFailingHalfWayChangesNothingAndTellsNobody) {
    runTask(db->profilesDao().setAll({profile(1, "A"), profile(2, "B")}));
    runTask(db->put(ScriptsDao::toCompanion(script(1, "s"))));
    putGlobal(rule(1, "G"));
    runTask(db->rulesDao().orderGlobalRule("a0", 1));
    // Writes all rows out as one text, read through the database itself, so that a difference in
    // any column is found.
    const auto before = *runTask(db->read<QString>([](SqlConnection& c) {
        QString dump;
        for (const char* t : {"profiles", "scripts", "rules", "profile_rule_mapping"}) {
            // Sorted by id, because without an order SQLite may return the rows in another
            // sequence and the two texts would differ for no reason.
            const SqlRows rows = c.query(std::string("SELECT * FROM \"") + t + "\" ORDER BY id");
            for (std::size_t i = 0; i < rows.size(); ++i) {
                for (const auto& col : rows.columns()) {
                    // The separator keeps neighbouring values apart, so 1 and 23 do not read the
                    // same as 12 and 3.
                    dump += rows.row(i).value(col).debugText() + "|";
                }
                dump += "\n";
            }
        }
        return dump;
    }));

    // Both watches are started and have delivered once before the failure, so any later delivery
    // can be counted from 1.
    auto watchedProfiles = db->profilesDao().all().watch();
    auto watchedRules = db->rulesDao().get().watch();
    ASSERT_TRUE(
        waitUntil([&] { return watchedProfiles->deliveries() == 1 && watchedRules->deliveries() == 1; }));

    // The restore's own statements, with a NOT NULL violation between the script and rule steps.
    const Batch full = Database::restoreBatch(
        {profile(3, "C")}, {script(2, "t")}, {rule(5, "R")},
        {{.profileId = std::nullopt, .ruleId = 5, .scene = std::nullopt, .order = std::nullopt}}, true);
    // Copies the real statements one by one and slips a failing one in after the first four. By
    // then profiles and scripts have already been changed, so there is something to roll back.
    Batch broken;
    const auto& statements = full.statements();
    const std::size_t half = 4; // profiles upsert + delete, scripts upsert + delete
    for (std::size_t i = 0; i < statements.size(); ++i) {
        if (i == half) {
            broken.add(
                Statement{"INSERT INTO rules (id, value) VALUES (?, ?)", {SqlValue(6), SqlValue()}, "rules"});
        }
        broken.add(statements[i]);
    }
    try {
        runTask(db->runBatch(broken));
        // Reached when the batch did not throw, which would mean that the failing statement was
        // ignored.
        FAIL() << "the broken restore committed";
    } catch (const SqlError& e) {
        // The extended result code names the kind of constraint, so a failure for another reason,
        // such as a duplicate key, does not pass for the intended one.
        EXPECT_EQ(e.code(), SQLITE_CONSTRAINT_NOTNULL);
    }
    const auto after = *runTask(db->read<QString>([&](SqlConnection& c) {
        QString dump;
        for (const char* t : {"profiles", "scripts", "rules", "profile_rule_mapping"}) {
            const SqlRows rows = c.query(std::string("SELECT * FROM \"") + t + "\" ORDER BY id");
            for (std::size_t i = 0; i < rows.size(); ++i) {
                for (const auto& col : rows.columns()) {
                    dump += rows.row(i).value(col).debugText() + "|";
                }
                dump += "\n";
            }
        }
        return dump;
    }));
    // Equal texts mean that the profile and script changes made before the failure were undone as
    // well.
    EXPECT_EQ(after, before);

    // The full restore commits and each watcher hears of it once.
    runTask(db->runBatch(full));
    ASSERT_TRUE(
        waitUntil([&] { return watchedProfiles->deliveries() == 2 && watchedRules->deliveries() == 2; }));
    // Leaves time for a late delivery. Had the broken batch told the watchers, or the full one
    // told them once per statement, the counters would now be above 2.
    varnel::test::spin(std::chrono::milliseconds(100));
    EXPECT_EQ(watchedProfiles->deliveries(), 2);
    EXPECT_EQ(watchedRules->deliveries(), 2);
    // The restore was built with the override flag, so A and B are gone and C stands at position
    // 0.
    EXPECT_EQ(idsAndOrders(watchedProfiles->value()),
              (std::vector<std::pair<qint64, std::optional<qint64>>>{{3, 0}}));
    EXPECT_EQ(idsOf(watchedRules->value()), std::vector<qint64>{5});
}

TEST_F(AccessorsTest, ReadingACopyOfTheDatabase) {
    runTask(db->profilesDao().setAll({profile(1, "A"), profile(2, "B")}));
    runTask(db->put(ScriptsDao::toCompanion(script(1, "s"))));
    putGlobal(rule(1, "G"));
    runTask(db->rulesDao().putDisabledLink(2, 1));
    const QString copy = dir.filePath("restore/database.sqlite");
    // SQLite creates a missing file but not a missing directory, so the target directory has to
    // exist before the copy.
    QDir().mkpath(dir.filePath("restore"));
    runTask(db->copyTo(copy));

    const DatabaseContents contents = readDatabaseFile(copy, std::chrono::seconds(10));
    // The contents read from the file must match the accessors' lists, including the order of
    // their elements.
    EXPECT_EQ(contents.profiles, profiles());
    EXPECT_EQ(contents.scripts, scripts());
    EXPECT_EQ(contents.rules, QList<Rule>{rule(1, "G")});
    ASSERT_EQ(contents.links.size(), 2);
    // The first link is that of the global rule; the second is the disabled one, whose key has the
    // same form as the stored id.
    EXPECT_EQ(contents.links[1].key(), "2_1_disabled");

    // A second Database over the copy reads the same lists.
    Database second(copy);
    EXPECT_EQ(*runTask(second.profilesDao().all().get()), profiles());
    // After closing, a read must fail with an error instead of waiting for an answer that cannot
    // come.
    runTask(second.close());
    EXPECT_THROW(runTask(second.scriptsDao().all().get()), SqlError);
}

TEST(ProcessDatabaseTest, LivesInTheHomeDirectory) {
    // The process-wide database opens once, in the home of its first use.
    static bool opened = false;
    // When the tests are repeated within one process, the database still belongs to the first
    // temporary home, so the checks below would compare it with the wrong path.
    if (opened) {
        GTEST_SKIP() << "already opened in this process";
    }
    opened = true;
    // Has to exist before the first use of the paths and the database, because the location is
    // settled at that point.
    varnel::test::TempHome home;
    const QString expected = appPath().databasePath();
    // Stops before the database is opened if the path lies outside the temporary home, so that a
    // user's real file is not touched.
    ASSERT_TRUE(expected.startsWith(home.path())) << expected.toStdString();
    // This first call opens the database, which creates the file checked next.
    EXPECT_TRUE(runTask(database().profilesDao().all().get())->isEmpty());
    EXPECT_TRUE(QFile::exists(expected));
    // Both calls must return the same object, as callers take it by reference and share it.
    EXPECT_EQ(&database(), &database());
}
