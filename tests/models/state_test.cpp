/*
 * Checks when state records count as equal, hash alike and what they hold at the start. Most
 * comparisons go by content, with order ignored for sets and maps but kept for lists, while stored
 * functions compare by identity. Where two records are equal their hashes must agree too, or
 * hashed containers would treat them as different keys. The rest covers lookup of the current
 * page, menu entries, value tuples and the values the application state begins with.
 */
#include <gtest/gtest.h>

#include "models/app_state.h"
#include "models/task_state.h"
#include "models/view_state.h"
#include "models/vm.h"

using namespace varnel;

TEST(SetupState, EqualityOverRulesAndDns) {
    const SetupState none;
    EXPECT_FALSE(none.profileId.has_value());
    EXPECT_EQ(none.overwriteType, OverwriteType::standard);
    EXPECT_TRUE(none.addedRules.isEmpty());

    const Rule a{1, "DOMAIN,a,DIRECT", {}};
    const Rule b{2, "DOMAIN,b,DIRECT", {}};
    const SetupState ab{.profileId = 1, .addedRules = {a, b}};
    EXPECT_EQ(ab, (SetupState{.profileId = 1, .addedRules = {a, b}}));
    EXPECT_EQ(qHash(ab), qHash(SetupState{.profileId = 1, .addedRules = {a, b}}));
    // The same two rules in another order make a different state, because rule order is part of
    // the content.
    EXPECT_NE(ab, (SetupState{.profileId = 1, .addedRules = {b, a}}));
    // The DNS section counts even while the DNS override is off.
    SetupState otherDns = ab;
    otherDns.dns = ab.dns.copyWith({.nameserver = QStringList{"https://other/dns-query"}});
    EXPECT_NE(ab, otherDns);
    // Just the beginning of the text is compared, so fields further back may change without
    // touching this test.
    EXPECT_TRUE(
        ab.toString().startsWith(QStringLiteral("SetupState(profileId: 1, profileLastUpdateDate: null, ")));
}

TEST(TaskRecords, DeepEqualityOfWorkerInputs) {
    const MakeRealProfileState x{.profileId = 9007199254740993LL,
                                 .rawConfig = Json::parse(R"({"proxies": [{"name": "a"}], "mode": "rule"})")};
    MakeRealProfileState y = x;
    // The content matches that of x, but the keys are written in the other order. Equality and
    // hash must both ignore key order in JSON objects.
    y.rawConfig = Json::parse(R"({"mode": "rule", "proxies": [{"name": "a"}]})");
    EXPECT_EQ(x, y);
    EXPECT_EQ(qHash(x), qHash(y));
    // The change sits two levels down, inside an array element, so a shallow comparison would miss
    // it.
    y.rawConfig = Json::parse(R"({"mode": "rule", "proxies": [{"name": "b"}]})");
    EXPECT_NE(x, y);

    // "q" is present without a delay, which differs from not being in the map. Both maps hold the
    // same pairs, listed in different order.
    ComputeGroupsState g1{.delayMap = {{"u", {{"p", 10}, {"q", std::nullopt}}}}};
    ComputeGroupsState g2{.delayMap = {{"u", {{"q", std::nullopt}, {"p", 10}}}}};
    EXPECT_EQ(g1, g2);
    EXPECT_EQ(qHash(g1), qHash(g2));
    g2.delayMap["u"]["p"] = -1;
    EXPECT_NE(g1, g2);

    const MigrationData fromBackup{.configMap = JsonValue(Json::parse(R"({"overrideDns": true})"))};
    EXPECT_TRUE(fromBackup.rules.isEmpty() && fromBackup.profiles.isEmpty() && fromBackup.links.isEmpty());
    EXPECT_TRUE(fromBackup.toString().startsWith(
        QStringLiteral("MigrationData(configMap: {\"overrideDns\":true}, rules: [], ")));
}

TEST(ViewState, CollectionsByContentFunctionsByIdentity) {
    // Unfolded names form a set, so their order is irrelevant. The group list further down is
    // ordered, and swapping two groups gives a different state.
    ProxiesListState a{.currentUnfoldSet = {"x", "y"}};
    ProxiesListState b{.currentUnfoldSet = {"y", "x"}};
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));

    const Group g1{.type = GroupType::Selector, .name = "1"};
    const Group g2{.type = GroupType::Selector, .name = "2"};
    EXPECT_NE((GroupsState{{g1, g2}}), (GroupsState{{g2, g1}}));

    // A call creates a new shared function object. The two items below agree in icon, label and
    // code but hold different pointers, so they are unequal, while a copy shares the pointer and
    // is equal.
    auto builder = [] {
        return std::make_shared<const std::function<QObject*(QObject*)>>([](QObject*) { return nullptr; });
    };
    const NavigationItem n1{.icon = "home", .label = PageLabel::tools, .builder = builder()};
    const NavigationItem n2{.icon = "home", .label = PageLabel::tools, .builder = builder()};
    EXPECT_NE(n1, n2);
    EXPECT_EQ(n1, NavigationItem(n1));

    const NavigationItem dash{.label = PageLabel::dashboard};
    const NavigationItem tools{.label = PageLabel::tools};
    // A label that is missing from the items falls back to index 0.
    EXPECT_EQ(NavigationState::make(PageLabel::logs, {dash, tools}, ViewMode::desktop, {}).currentIndex, 0);
    // With the same label at positions 1 and 2 the later one is chosen.
    EXPECT_EQ(
        NavigationState::make(PageLabel::tools, {dash, tools, tools}, ViewMode::desktop, {}).currentIndex, 2);

    // No query and an empty query are separate states, so they must not be merged when comparing.
    EXPECT_NE((AppBarSearchState{.query = std::nullopt}), (AppBarSearchState{.query = QString()}));

    const CommonMessage m1 = CommonMessage::create(QStringLiteral("hi"));
    const CommonMessage m2 = CommonMessage::create(QStringLiteral("hi"));
    // Two messages with the same text stay distinct, so showing one again still counts as a
    // change.
    EXPECT_NE(m1, m2);
    EXPECT_EQ(m1.duration, std::chrono::seconds(3));
    EXPECT_FALSE(m1.actionState.has_value());

    EXPECT_EQ(NetworkDetectionState().isLoading, true);
    // Without a validator any text passes; an empty optional means there is no error to show.
    EXPECT_EQ(Field{.label = "a"}.validate("anything"), std::nullopt);
}

TEST(ViewState, PopupMenuEntryWithSubItemsNeverRunsItsAction) {
    int runs = 0;
    PopupMenuItemData entry{.label = "More", .onPressed = [&] { ++runs; }};
    entry.subItems.append(PopupMenuItemData{.label = "Child"});
    EXPECT_TRUE(entry.opensSubmenu());
    // Choosing an entry that has children must not run its action. Once the children are removed,
    // the same entry runs it, which takes the counter from 0 to 1.
    entry.choose();
    EXPECT_EQ(runs, 0);
    entry.subItems.clear();
    entry.choose();
    EXPECT_EQ(runs, 1);
    // An entry with neither an action nor children counts as disabled.
    EXPECT_FALSE((PopupMenuItemData{.label = "inert"}).enabled());
}

TEST(Tuples, ElementWiseEqualityAndText) {
    const VM2<QStringList, int> a{{"x"}, 1};
    EXPECT_EQ(a, (VM2<QStringList, int>{{"x"}, 1}));
    EXPECT_NE(a, (VM2<QStringList, int>{{"x"}, 2}));
    EXPECT_EQ(qHash(a), qHash(VM2<QStringList, int>{{"x"}, 1}));
    // The text names the tuple type and its members, with a list printed in brackets.
    EXPECT_EQ(toString(a), QStringLiteral("VM2(a: [x], b: 1)"));
    // Different element types are different types: they cannot even be compared.
    static_assert(!std::equality_comparable_with<VM2<int, int>, VM2<qint64, int>>);
}

TEST(AppState, StartUpValues) {
    const AppState s = AppState::initial(Brightness::dark, 10);
    EXPECT_EQ(s.pageLabel, PageLabel::dashboard);
    EXPECT_EQ(s.coreStatus, CoreStatus::connecting);
    EXPECT_FALSE(s.runTime.has_value());
    EXPECT_TRUE(s.traffics.isEmpty() && s.logs.isEmpty() && s.requests.isEmpty());
    // The buffers start empty but already carry their limits, 30 traffic samples and 1000 log
    // lines.
    EXPECT_EQ(s.traffics.maxLength(), 30);
    EXPECT_EQ(s.logs.maxLength(), 1000);
    EXPECT_TRUE(s.packages.isEmpty());
    // The second argument of initial ends up as the version.
    EXPECT_EQ(s.version, 10);
    EXPECT_TRUE(s.toString().startsWith(
        QStringLiteral("AppState(isInit: false, backBlock: false, pageLabel: PageLabel.dashboard, ")));
}
