// Proxy ordering and real selection: name and delay orders, nested groups ranking by the proxy they
// really use, test URL fallbacks, chains of selections and chains that come back on themselves.

#include <gtest/gtest.h>

#include "pipeline/compute.h"
#include "test_support.h"

namespace varnel {
namespace {

// Members that stand for groups in these tests keep this plain type too. A nested group is
// therefore recognised by finding its name in the group list, not by its type.
Proxy member(const QString& name, const QString& type = QStringLiteral("Shadowsocks")) {
    return Proxy{.name = name, .type = type};
}

// Leaving out now or testUrl means unset, which the tests keep apart from empty text and from
// blanks.
Group group(const QString& name, GroupType type, QStringList members,
            std::optional<QString> now = std::nullopt, std::optional<QString> testUrl = std::nullopt) {
    Group g{.type = type, .now = now, .testUrl = testUrl, .name = name};
    for (const QString& m : members) {
        g.all.append(member(m));
    }
    return g;
}

// Reduces a sorted list to its names, so a failed comparison prints the order and not whole
// records.
QStringList namesOf(const QList<Proxy>& proxies) {
    QStringList out;
    for (const Proxy& p : proxies) {
        out.append(p.name);
    }
    return out;
}

const QString kDefaultUrl = QStringLiteral("https://default.test/204");

TEST(ComputeSort, EmptyInputsStayEmptyInEveryOrder) {
    for (ProxiesSortType type : {ProxiesSortType::none, ProxiesSortType::name, ProxiesSortType::delay}) {
        // The empty group list and, below, a group without members are separate cases: the first
        // returns nothing, the second must return the group itself.
        EXPECT_TRUE(computeSort({}, type, {}, {}, kDefaultUrl).isEmpty());
        const auto out =
            computeSort({group(QStringLiteral("G"), GroupType::Selector, {})}, type, {}, {}, kDefaultUrl);
        // Guards the access to out[0] that follows.
        ASSERT_EQ(out.size(), 1);
        EXPECT_TRUE(out[0].all.isEmpty());
    }
}

TEST(ComputeSort, NoneKeepsTheCoreOrderAndNameSortsByCodeUnits) {
    // now and the test URL are set here so that the whole-group comparison at the end notices if
    // sorting drops either of them.
    const QList<Group> groups = {group(QStringLiteral("G"), GroupType::Selector,
                                       {"abc", "a", "B", "ab", QStringLiteral("Ä"), "_", "Z"},
                                       QStringLiteral("a"), QStringLiteral("u"))};
    EXPECT_EQ(computeSort(groups, ProxiesSortType::none, {}, {}, kDefaultUrl), groups);
    const auto sorted = computeSort(groups, ProxiesSortType::name, {}, {}, kDefaultUrl);
    // Code units rank capitals before the underscore and the underscore before small letters: B is
    // 66, Z 90, _ 95, a 97 and Ä 196. A name that is a prefix of another comes first, so "a",
    // "ab", "abc".
    EXPECT_EQ(namesOf(sorted[0].all), (QStringList{"B", "Z", "_", "a", "ab", "abc", QStringLiteral("Ä")}));
    // Every other field stays.
    Group expected = groups[0];
    expected.all = sorted[0].all;
    EXPECT_EQ(sorted[0], expected);
}

TEST(ComputeSort, DelayOrderMeasuredThenUntestedThenFailed) {
    const QList<Group> groups = {group(QStringLiteral("G"), GroupType::Selector, {"A", "B", "C", "D", "E"})};
    DelayMap delays;
    // C has no entry and E has 0, and both count as untested. D with 35 and A with 120 are
    // measured, and B with -1 has failed.
    delays[kDefaultUrl] = {{"A", 120}, {"B", -1}, {"D", 35}, {"E", 0}};
    const QStringList order =
        namesOf(computeSort(groups, ProxiesSortType::delay, delays, {}, kDefaultUrl)[0].all);
    ASSERT_EQ(order.size(), 5);
    EXPECT_EQ(order.mid(0, 2), (QStringList{"D", "A"}));
    // C and E tie, so the check accepts either order between them and looks just at which two
    // names fill positions 2 and 3.
    EXPECT_EQ(QSet<QString>(order.begin() + 2, order.begin() + 4), (QSet<QString>{"C", "E"}));
    EXPECT_EQ(order[4], QStringLiteral("B"));

    // Without any measurement every member is untested and each appears once.
    const QStringList untested =
        namesOf(computeSort(groups, ProxiesSortType::delay, {}, {}, kDefaultUrl)[0].all);
    EXPECT_EQ(QSet<QString>(untested.begin(), untested.end()), (QSet<QString>{"A", "B", "C", "D", "E"}));
    // The set above would hide a repeated name; the length rules that out.
    EXPECT_EQ(untested.size(), 5);
}

TEST(ComputeSort, GroupTestUrlIsTrimmedAndFallsBackToTheDefault) {
    DelayMap delays;
    // The two URLs rank the members in opposite ways, so the resulting order reveals which URL was
    // used: B before A here (100 against 300), A before B under the default (10 against 900).
    delays[QStringLiteral("https://own.test")] = {{"A", 300}, {"B", 100}};
    delays[kDefaultUrl] = {{"A", 10}, {"B", 900}};
    delays[QString()] = {{"A", 1}, {"B", 2}};
    struct Case {
        std::optional<QString> groupUrl;
        QString defaultUrl;
        QStringList order;
    } cases[] = {
        {QStringLiteral("  https://own.test "), kDefaultUrl, {"B", "A"}},
        {QStringLiteral("   "), kDefaultUrl, {"A", "B"}},
        {std::nullopt, QStringLiteral(" ") + kDefaultUrl, {"A", "B"}},
        {std::nullopt, QStringLiteral(" "), {"A", "B"}},
    };
    // A group URL is trimmed before the lookup, so the first row finds the group's own delays. One
    // made of blanks counts as missing and gives way to the default, which is trimmed as well.
    for (const Case& c : cases) {
        const QList<Group> groups = {
            group(QStringLiteral("G"), GroupType::Selector, {"A", "B"}, std::nullopt, c.groupUrl)};
        EXPECT_EQ(namesOf(computeSort(groups, ProxiesSortType::delay, delays, {}, c.defaultUrl)[0].all),
                  c.order)
            << c.groupUrl.value_or(QStringLiteral("<none>")).toStdString();
    }
}

TEST(ComputeSort, NestedGroupsRankByTheProxyTheyReallyUse) {
    const QString innerUrl = QStringLiteral("https://inner.test");
    // Top lists four groups and one plain proxy. The other groups differ in type, in having a now
    // value, and in having a URL of their own, so they take different routes to a delay.
    const QList<Group> groups = {
        group(QStringLiteral("Top"), GroupType::Selector, {"Sel", "Url", "Bare", "SelNoUrl", "P3"}),
        group(QStringLiteral("Sel"), GroupType::Selector, {"P1", "P2"}, QStringLiteral("P1"), innerUrl),
        group(QStringLiteral("SelNoUrl"), GroupType::Selector, {"P1", "P2"}),
        group(QStringLiteral("Url"), GroupType::URLTest, {"P1", "P2"}, QStringLiteral("P2")),
        group(QStringLiteral("Bare"), GroupType::Selector, {"P1"}),
    };
    // Maps a group's name to the member chosen in it. The entries contradict now for both Sel and
    // Url, which shows which of the two a group type prefers.
    const TextMap selected{{QStringLiteral("Sel"), QStringLiteral("P2")},
                           {QStringLiteral("Url"), QStringLiteral("P1")},
                           {QStringLiteral("SelNoUrl"), QStringLiteral("P1")}};
    DelayMap delays;
    delays[innerUrl] = {{"P2", 50}}; // Sel: its stored choice under its URL
    delays[kDefaultUrl] = {{"P1", 400}, {"P2", 200}, {"P3", -1}, {"Bare", 300}};
    // Url ranks by its own now (P2: 200), not by the stored P1; SelNoUrl by P1 under the base URL;
    // Bare, with no selection and no now, by the delay stored under its own name.
    const auto sorted = computeSort(groups, ProxiesSortType::delay, delays, selected, kDefaultUrl);
    // The ranks come out as Sel 50, Url 200, Bare 300 and SelNoUrl 400, with P3 last because -1
    // marks a failure. If Sel had followed its now value P1, it would find no delay under its own
    // URL and count as untested.
    EXPECT_EQ(namesOf(sorted[0].all), (QStringList{"Sel", "Url", "Bare", "SelNoUrl", "P3"}));

    const DelayState urlTest =
        computeProxyDelayState(delays, groups, QStringLiteral("Url"), selected, kDefaultUrl);
    // The state returned for a group carries the delay of the proxy behind it, here 200 for P2.
    EXPECT_EQ(urlTest, (DelayState{.delay = 200, .group = true}));
    // An empty now counts as no choice, so the URL test group falls back to the stored P1 with its
    // 400. The original list is constant, so the changed group goes into a new one.
    Group noNow = groups[3];
    noNow.now = QString();
    const QList<Group> withoutNow = {groups[0], groups[1], groups[2], noNow, groups[4]};
    EXPECT_EQ(computeProxyDelayState(delays, withoutNow, QStringLiteral("Url"), selected, kDefaultUrl).delay,
              400);
    // A name that is neither a group nor measured gives 0, the untested value, with the group flag
    // still set. An empty name returns the default state instead.
    EXPECT_EQ(computeProxyDelayState(delays, groups, QStringLiteral("Nobody"), selected, kDefaultUrl),
              (DelayState{.delay = 0, .group = true}));
    EXPECT_EQ(computeProxyDelayState(delays, groups, QString(), selected, kDefaultUrl), (DelayState{}));
}

TEST(RealSelection, Table) {
    const QString u1 = QStringLiteral("https://u1.test");
    const QString u2 = QStringLiteral("https://u2.test");
    // Outer has a URL and its inner group has none, while Outer2 is the other way round. Together
    // they show that the URL comes from the last group on the path and not from the first.
    const QList<Group> groups = {
        group(QStringLiteral("Outer"), GroupType::Selector, {"Inner"}, std::nullopt, u1),
        group(QStringLiteral("Inner"), GroupType::Selector, {"P"}),
        group(QStringLiteral("Outer2"), GroupType::Selector, {"Inner2"}),
        group(QStringLiteral("Inner2"), GroupType::Selector, {"P"}, std::nullopt, u2),
        group(QStringLiteral("Empty"), GroupType::Selector, {}),
        group(QStringLiteral("NowOnly"), GroupType::LoadBalance, {"P"}, QStringLiteral("P")),
        group(QStringLiteral("Fb"), GroupType::Fallback, {"P", "Q"}, QString()),
        group(QStringLiteral("G1"), GroupType::Selector, {"G2"}),
        group(QStringLiteral("G2"), GroupType::Selector, {"G1"}),
        group(QStringLiteral("Self"), GroupType::Selector, {"Self"}),
        group(QStringLiteral("case"), GroupType::Selector, {"P"}),
    };
    // The stored choices form the chains to follow. Empty and NowOnly have no entry on purpose, so
    // the first resolves to itself and the second falls back to its now value.
    const TextMap selected{{QStringLiteral("Outer"), QStringLiteral("Inner")},
                           {QStringLiteral("Inner"), QStringLiteral("P")},
                           {QStringLiteral("Outer2"), QStringLiteral("Inner2")},
                           {QStringLiteral("Inner2"), QStringLiteral("P")},
                           {QStringLiteral("Fb"), QStringLiteral("Q")},
                           {QStringLiteral("G1"), QStringLiteral("G2")},
                           {QStringLiteral("G2"), QStringLiteral("G1")},
                           {QStringLiteral("Self"), QStringLiteral("Self")},
                           {QStringLiteral("case"), QStringLiteral("Missing")}};
    // In the expected states the group flag is set for each name that is not empty, even for the
    // plain proxy P. A test URL that is not listed must be unset, so the Outer row also proves
    // that u1 was dropped.
    struct Case {
        QString name;
        SelectedProxyState expected;
    } cases[] = {
        {QString(), {.proxyName = QString(), .group = false}},
        {QStringLiteral("P"), {.proxyName = QStringLiteral("P"), .group = true}},
        {QStringLiteral("Outer"), {.proxyName = QStringLiteral("P"), .group = true}},
        {QStringLiteral("Outer2"), {.proxyName = QStringLiteral("P"), .group = true, .testUrl = u2}},
        {QStringLiteral("Inner2"), {.proxyName = QStringLiteral("P"), .group = true, .testUrl = u2}},
        {QStringLiteral("Empty"), {.proxyName = QStringLiteral("Empty"), .group = true}},
        {QStringLiteral("NowOnly"), {.proxyName = QStringLiteral("P"), .group = true}},
        {QStringLiteral("Fb"), {.proxyName = QStringLiteral("Q"), .group = true}},
        // Cycles end at the first group met a second time.
        {QStringLiteral("G1"), {.proxyName = QStringLiteral("G1"), .group = true}},
        {QStringLiteral("Self"), {.proxyName = QStringLiteral("Self"), .group = true}},
        // A selection naming nothing known ends there; names compare case-sensitively.
        {QStringLiteral("case"), {.proxyName = QStringLiteral("Missing"), .group = true}},
        {QStringLiteral("CASE"), {.proxyName = QStringLiteral("CASE"), .group = true}},
    };
    for (const Case& c : cases) {
        // The whole state is compared, which covers the URL and the flag along with the final
        // name.
        EXPECT_EQ(computeRealSelectedProxyState(c.name, groups, selected), c.expected)
            << c.name.toStdString();
    }
    // The recursive step replaces a carried test URL even when the next group has none.
    const SelectedProxyState carried{.proxyName = QStringLiteral("Inner"), .group = true, .testUrl = u1};
    // Starting from Inner with u1 already carried, the step reaches P and the URL is gone, because
    // Inner has none of its own.
    EXPECT_EQ(getRealSelectedProxyState(carried, groups, selected),
              (SelectedProxyState{.proxyName = QStringLiteral("P"), .group = true}));
}

TEST(ComputeSort, CyclicGroupsStillSort) {
    // G1 and G2 point at each other through now, and no selections are passed to the sort, so the
    // loop is entered by the fallback route and not by stored choices.
    const QList<Group> groups = {
        group(QStringLiteral("Top"), GroupType::Selector, {"G1", "P"}),
        group(QStringLiteral("G1"), GroupType::Selector, {"G2"}, QStringLiteral("G2")),
        group(QStringLiteral("G2"), GroupType::Selector, {"G1"}, QStringLiteral("G1")),
    };
    DelayMap delays;
    // G2 has no delay here. If the search stopped at G2, G1 would count as untested and land
    // behind P with its 80; ending at G1 gives 20 and puts it first.
    delays[kDefaultUrl] = {{"P", 80}, {"G1", 20}};
    // G1 -> G2 -> G1 stops at G1, whose own entry is 20.
    EXPECT_EQ(namesOf(computeSort(groups, ProxiesSortType::delay, delays, {}, kDefaultUrl)[0].all),
              (QStringList{"G1", "P"}));
}

} // namespace
} // namespace varnel
