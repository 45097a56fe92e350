// The database-backed containers on a real SQLite file: writes shown at once and stored without
// waiting, rule reordering with order keys, unique profile labels, and the setup state that follows
// the current profile.

#include <QTemporaryDir>

#include "state/containers/database.h"
#include "state/containers/derived.h"
#include "state/containers/settings.h"
#include "storage/database/database.h"
#include "test_support.h"

using namespace varnel;
using namespace varnel::state;
using varnel::test::runTask;
using varnel::test::spin;
using varnel::test::waitUntil;

namespace {

class DatabaseContainersTest : public ::testing::Test {
protected:
    void SetUp() override {
        db = std::make_unique<Database>(dir.filePath(QStringLiteral("database.sqlite")));
        root = std::make_unique<Root>(std::vector<Override>{databaseProvider.overrideWithValue(db.get())});
    }
    void TearDown() override {
        root.reset();
        runTask(db->close());
    }

    QList<Rule> storedGlobalRules() { return runTask(db->rulesDao().get().get()).value_or(QList<Rule>()); }
    QList<Profile> storedProfiles() {
        return runTask(db->profilesDao().all().get()).value_or(QList<Profile>());
    }

    // Three global rules stored with the keys a2, a1, a0 (shown in that order).
    void seedRules() {
        for (int i = 0; i < 3; ++i) {
            Rule r{.id = 100 + i,
                   .value = QStringLiteral("DOMAIN,r%1.example,DIRECT").arg(i),
                   .order = std::nullopt};
            runTask(db->rulesDao().put(r));
            runTask(db->rulesDao().orderGlobalRule(QStringLiteral("a%1").arg(i), r.id));
        }
    }

    QTemporaryDir dir;
    std::unique_ptr<Database> db;
    std::unique_ptr<Root> root;
};

QList<qint64> ids(const QList<Rule>& rules) {
    QList<qint64> out;
    for (const auto& r : rules) {
        out.append(r.id);
    }
    return out;
}

TEST_F(DatabaseContainersTest, RuleReorderStoresAKeyBetweenTheNewNeighbours) {
    seedRules();
    auto sub = root->listen<AsyncRules>(globalRulesProvider, [](const AsyncRules*, const AsyncRules&) {});
    ASSERT_TRUE(waitUntil([&] { return globalRules(*root).value().size() == 3; }));
    ASSERT_EQ(ids(globalRules(*root).value()), (QList<qint64>{102, 101, 100}));

    // The top rule moved below the middle one: old index 0, new index 2 (counted before removal).
    globalRules(*root).order(0, 2);
    EXPECT_EQ(ids(globalRules(*root).value()), (QList<qint64>{101, 102, 100})); // shown at once

    ASSERT_TRUE(waitUntil([&] { return ids(storedGlobalRules()) == QList<qint64>{101, 102, 100}; }));
    const auto stored = storedGlobalRules();
    ASSERT_TRUE(stored[1].order.has_value());
    EXPECT_GT(*stored[1].order, QStringLiteral("a0"));
    EXPECT_LT(*stored[1].order, QStringLiteral("a1"));
    // The other links keep their keys.
    EXPECT_EQ(stored[0].order, std::optional<QString>("a1"));
    EXPECT_EQ(stored[2].order, std::optional<QString>("a0"));
    // The watched query delivers the stored order with the new key.
    ASSERT_TRUE(waitUntil([&] { return globalRules(*root).value()[1].order == stored[1].order; }));

    // To the very bottom: nothing below, so the key only has to stay under the rule above.
    globalRules(*root).order(0, 3);
    ASSERT_TRUE(waitUntil([&] { return ids(storedGlobalRules()) == QList<qint64>{102, 100, 101}; }));
    EXPECT_LT(*storedGlobalRules()[2].order, QStringLiteral("a0"));
}

TEST_F(DatabaseContainersTest, FailedReorderPutsTheListBack) {
    seedRules();
    std::vector<QList<qint64>> shown;
    auto sub = root->listen<AsyncRules>(globalRulesProvider, [&](const AsyncRules*, const AsyncRules& v) {
        shown.push_back(ids(listValue(v)));
    });
    ASSERT_TRUE(waitUntil([&] { return globalRules(*root).value().size() == 3; }));
    runTask(db->close()); // every later write fails
    shown.clear();
    globalRules(*root).order(2, 0);
    ASSERT_TRUE(waitUntil([&] { return shown.size() == 2; }));
    EXPECT_EQ(shown[0], (QList<qint64>{100, 102, 101})); // shown at once
    EXPECT_EQ(shown[1], (QList<qint64>{102, 101, 100})); // put back after the failed write
}

TEST_F(DatabaseContainersTest, KeysThatAdmitNoKeyBetweenLeaveTheListAsItWas) {
    auto sub = root->listen<AsyncRules>(globalRulesProvider, [](const AsyncRules*, const AsyncRules&) {});
    ASSERT_TRUE(waitUntil([&] { return root->read(globalRulesProvider).hasData(); }));
    // Keys in the wrong order (the list runs from the largest key down).
    globalRules(*root).setValue({Rule{1, "DOMAIN,a,DIRECT", "a0"}, Rule{2, "DOMAIN,b,DIRECT", "a1"},
                                 Rule{3, "DOMAIN,c,DIRECT", "a2"}});
    EXPECT_THROW(globalRules(*root).order(2, 1), std::exception);
    EXPECT_EQ(ids(globalRules(*root).value()), (QList<qint64>{1, 2, 3}));
}

TEST_F(DatabaseContainersTest, ConflictingProfileLabelIsRenamedAndStored) {
    Profile a = Profile::normal(QStringLiteral("A"));
    Profile a1 = Profile::normal(QStringLiteral("A(1)"));
    Profiles{*root}.put(a);
    Profiles{*root}.put(a1);
    Profile another = Profile::normal(QStringLiteral("A"));
    Profiles{*root}.put(another);
    const auto shown = root->read(profilesProvider);
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[2].label, QStringLiteral("A(2)"));
    ASSERT_TRUE(waitUntil([&] { return storedProfiles().size() == 3; }));
    EXPECT_EQ(findProfile(storedProfiles(), another.id)->label, QStringLiteral("A(2)"));

    // Putting the profile again under its own label keeps it.
    Profiles{*root}.put(*findProfile(root->read(profilesProvider), another.id));
    EXPECT_EQ(findProfile(root->read(profilesProvider), another.id)->label, QStringLiteral("A(2)"));

    Profiles{*root}.del(a.id);
    EXPECT_EQ(root->read(profilesProvider).size(), 2);
    ASSERT_TRUE(waitUntil([&] { return storedProfiles().size() == 2; }));
}

TEST_F(DatabaseContainersTest, ProfileReorderWritesOnlyMovedRows) {
    QList<Profile> list{Profile::normal("p0"), Profile::normal("p1"), Profile::normal("p2")};
    Profiles{*root}.setAndReorder(list);
    ASSERT_TRUE(waitUntil([&] {
        const auto shown = root->read(profilesProvider);
        return shown.size() == 3 && shown[2].order == std::optional<qint64>(2);
    }));
    int told = 0;
    auto sub = root->listen<QList<Profile>>(profilesProvider,
                                            [&](const QList<Profile>*, const QList<Profile>&) { ++told; });
    const auto current = root->read(profilesProvider);
    Profiles{*root}.reorder(current); // the same order: no row written, nobody told
    spin(std::chrono::milliseconds(100));
    EXPECT_EQ(told, 0);
    Profiles{*root}.reorder({current[2], current[0], current[1]});
    ASSERT_TRUE(waitUntil([&] {
        const auto stored = storedProfiles();
        return stored.size() == 3 && stored[0].id == current[2].id &&
               stored[0].order == std::optional<qint64>(0);
    }));
}

TEST_F(DatabaseContainersTest, EqualScriptDeliveryTellsNobody) {
    int told = 0;
    auto sub = root->listen<AsyncScripts>(scriptsProvider,
                                          [&](const AsyncScripts*, const AsyncScripts&) { ++told; });
    ASSERT_TRUE(waitUntil([&] { return root->read(scriptsProvider).hasData(); }));
    told = 0;
    // The table keeps whole seconds, so the stored script reads back equal.
    Script s{.id = 7, .label = "s", .lastUpdateTime = QDateTime::fromSecsSinceEpoch(1700000000)};
    Scripts{*root}.put(s);
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(Scripts{*root}.isExits("s"));
    EXPECT_FALSE(Scripts{*root}.isExits("S"));
    ASSERT_TRUE(waitUntil([&] { return runTask(db->scriptsDao().all().get())->size() == 1; }));
    spin(std::chrono::milliseconds(100));
    EXPECT_EQ(told, 1);
    Scripts{*root}.del(999); // not in the list: nothing
    EXPECT_EQ(told, 1);

    // Built again from its query: loading with the same data, then the same data: nobody told.
    root->invalidate(scriptsProvider);
    EXPECT_TRUE(root->read(scriptsProvider).isLoading());
    ASSERT_TRUE(waitUntil([&] { return root->read(scriptsProvider).hasData(); }));
    EXPECT_EQ(told, 1);
}

TEST_F(DatabaseContainersTest, SwitchingGlobalRulesOffForAProfile) {
    const qint64 profileId = 5;
    runTask(db->rulesDao().put(Rule{.id = 1, .value = "DOMAIN,a,DIRECT", .order = std::nullopt}));
    runTask(db->rulesDao().put(Rule{.id = 2, .value = "DOMAIN,b,DIRECT", .order = std::nullopt}));
    auto sub = root->listen<AsyncRuleIds>(profileDisabledRuleIdsProvider(profileId),
                                          [](const AsyncRuleIds*, const AsyncRuleIds&) {});
    ASSERT_TRUE(waitUntil([&] { return root->read(profileDisabledRuleIdsProvider(profileId)).hasData(); }));
    ProfileDisabledRuleIds off{*root, profileId};
    off.put(1);
    off.put(2);
    off.put(1); // already off: neither repeated nor moved
    EXPECT_EQ(off.value(), (QList<qint64>{2, 1}));
    ASSERT_TRUE(waitUntil(
        [&] { return runTask(db->rulesDao().allProfileDisabledRules(profileId).get())->size() == 2; }));
    // The rules in effect for the profile leave out the switched-off ones.
    ASSERT_TRUE(waitUntil([&] { return runTask(db->rulesDao().allAddedRules(profileId).get())->isEmpty(); }));
    off.del(2);
    EXPECT_EQ(off.value(), (QList<qint64>{1}));
    ASSERT_TRUE(
        waitUntil([&] { return runTask(db->rulesDao().allAddedRules(profileId).get())->size() == 1; }));
}

TEST_F(DatabaseContainersTest, CurrentSetupStateGoesThroughNoneOnAProfileSwitch) {
    Profile a = Profile::normal(QStringLiteral("A"));
    Profile b = Profile::normal(QStringLiteral("B"));
    Profiles{*root}.setAndReorder({a, b});
    root->set(currentProfileIdProvider, std::optional<qint64>(a.id));

    std::vector<std::optional<qint64>> seen;
    auto sub = root->listen<std::optional<SetupState>>(
        currentSetupStateProvider, [&](const std::optional<SetupState>*, const std::optional<SetupState>& v) {
            seen.push_back(v ? v->profileId : std::nullopt);
        });
    ASSERT_TRUE(waitUntil([&] { return root->read(currentSetupStateProvider).has_value(); }));
    EXPECT_EQ(root->read(currentSetupStateProvider)->profileId, std::optional<qint64>(a.id));
    seen.clear();

    root->set(currentProfileIdProvider, std::optional<qint64>(b.id));
    ASSERT_TRUE(waitUntil([&] { return seen.size() >= 2; }));
    spin(std::chrono::milliseconds(100));
    EXPECT_EQ(seen, (std::vector<std::optional<qint64>>{std::nullopt, b.id}));

    // Only a selected proxy changes: the profile record differs, the setup state does not.
    seen.clear();
    Profiles{*root}.updateProfile(b.id, [](const Profile& p) {
        return p.copyWith({.selectedMap = p.selectedMap.inserted("G", "node")});
    });
    spin(std::chrono::milliseconds(200));
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(root->read(currentSetupStateProvider)->profileId, std::optional<qint64>(b.id));

    // A rule added to the profile changes it.
    profileAddedRules(*root, b.id).put(Rule::create("DOMAIN,x.example,DIRECT"));
    ASSERT_TRUE(waitUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(root->read(currentSetupStateProvider)->addedRules.size(), 1);
}

} // namespace
