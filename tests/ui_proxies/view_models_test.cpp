// The proxies page's view models on a state root: the card source beside the containers it mirrors,
// the delay display, the tab cards, the tabs and the current group, the list view's window and pinned
// header, the providers and the display settings, and the difference updates every list model uses.

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>

#include "l10n/app_localizations.h"
#include "state/containers/database.h"
#include "state/containers/derived.h"
#include "state/containers/runtime.h"
#include "state/containers/settings.h"
#include "test_support.h"
#include "ui/app/proxies/providers_model.h"
#include "ui/app/proxies/proxies_list_model.h"
#include "ui/app/proxies/proxies_style_model.h"
#include "ui/app/proxies/proxies_tabs_model.h"
#include "ui/app/proxies/proxy_cards_model.h"

using namespace varnel;
using namespace varnel::state;
using namespace varnel::ui;
using namespace varnel::test;
using namespace std::chrono_literals;

namespace {

const TextHeights kHeights{.bodyMedium = 20, .bodySmall = 16, .labelSmall = 16, .titleMedium = 24};

Proxy member(const QString& name, const QString& type = QStringLiteral("Shadowsocks")) {
    return Proxy{.name = name, .type = type, .now = std::nullopt};
}

Group group(const QString& name, QList<Proxy> members, GroupType type = GroupType::Selector,
            std::optional<QString> now = std::nullopt, std::optional<QString> testUrl = std::nullopt) {
    return Group{.type = type,
                 .all = std::move(members),
                 .now = now,
                 .hidden = false,
                 .testUrl = testUrl,
                 .icon = {},
                 .name = name};
}

QList<Proxy> members(const QString& prefix, int n) {
    QList<Proxy> out;
    for (int i = 0; i < n; ++i) {
        out.append(member(prefix + QString::number(i)));
    }
    return out;
}

// A root with one current profile (its choices and unfolded groups given) and a wide view.
struct Page {
    Profile profile;
    std::unique_ptr<Root> root;

    explicit Page(TextMap selected = {}, QSet<QString> unfolded = {}) {
        profile = Profile::normal(QStringLiteral("P"));
        profile.selectedMap = std::move(selected);
        profile.unfoldSet = std::move(unfolded);
        root = std::make_unique<Root>(
            std::vector<Override>{profilesProvider.overrideWithValue({profile}),
                                  currentProfileIdProvider.overrideWithValue(profile.id)});
        root->set(viewSizeProvider, QSizeF(1000, 800)); // 4 columns in the standard layout
        root->update<AppSettingProps>(appSettingProvider, [](const AppSettingProps& s) {
            return s.copyWith({.testUrl = QStringLiteral("https://default")});
        });
    }
    void setGroups(QList<Group> groups) { root->set(groupsProvider, std::move(groups)); }
    void setDelay(const QString& url, const QString& name, std::optional<qint64> delay) {
        DelayDataSource{*root}.setDelay(url, name, delay);
    }
    void search(const QString& text) { root->set(queryProvider(QueryTag::proxies), text); }
};

QStringList column(const QAbstractItemModel& model, const QByteArray& role) {
    const int r = model.roleNames().key(role, -1);
    QStringList out;
    for (int i = 0; i < model.rowCount(); ++i) {
        out << model.data(model.index(i, 0), r).toString();
    }
    return out;
}

QVariant cell(const QAbstractItemModel& model, int row, const QByteArray& role) {
    return model.data(model.index(row, 0), model.roleNames().key(role, -1));
}

} // namespace

TEST(ProxyCards, SourceAnswersWhatTheContainersAnswer) {
    // Nested choices (Outer -> Inner -> node), a URLTest group with the core's choice and a pin, a loop
    // of selections, a group whose test URL is padded, and plain members.
    Page page(TextMap{
        {"Outer", "Inner"}, {"Inner", "node"}, {"Auto", "b"}, {"LoopA", "LoopB"}, {"LoopB", "LoopA"}});
    page.setGroups({group("Outer", {member("Inner", "Selector"), member("other")}),
                    group("Inner", {member("node"), member("Missing", "Selector")}, GroupType::Selector,
                          std::nullopt, QStringLiteral("https://inner")),
                    group("Auto", {member("a"), member("b")}, GroupType::URLTest, QStringLiteral("a")),
                    group("LoopA", {member("LoopB", "Selector")}),
                    group("LoopB", {member("LoopA", "Selector")})});
    page.setDelay("https://inner", "node", 88);
    page.setDelay("https://default", "node", 11);
    page.setDelay("https://default", "other", -1);
    page.setDelay("https://g", "a", 0);
    page.setDelay("https://default", "LoopA", 700);
    ProxyCardSource source(*page.root);

    struct Case {
        QString name;
        std::optional<QString> testUrl;
    };
    for (const Case& c :
         {Case{"Outer", std::nullopt}, Case{"Inner", QStringLiteral("https://g")}, Case{"node", std::nullopt},
          Case{"node", QStringLiteral("https://inner")}, Case{"other", std::nullopt},
          Case{"a", QStringLiteral("https://g")}, Case{"a", std::nullopt}, Case{"LoopA", std::nullopt},
          Case{"nobody", std::nullopt}}) {
        EXPECT_EQ(source.delayOf(c.name, c.testUrl),
                  page.root->read(getDelayProvider(DelayKey{c.name, c.testUrl})))
            << c.name.toStdString();
    }
    for (const Proxy& p : {member("Inner", "Selector"), member("Missing", "Selector"), member("node"),
                           member("LoopB", "Selector"), member("Auto", "URLTest")}) {
        EXPECT_EQ(source.descOf(p), page.root->read(getProxyDescProvider(p))) << p.name.toStdString();
    }
    for (const QString g : {"Outer", "Inner", "Auto", "LoopA", "Nope"}) {
        EXPECT_EQ(source.selectedNameOf(g), page.root->read(getSelectedProxyNameProvider(g)))
            << g.toStdString();
        EXPECT_EQ(source.storedNameOf(g), page.root->read(getProxyNameProvider(g))) << g.toStdString();
    }
    // The core's choice counts in a computed group; the user's pin is what is stored.
    EXPECT_EQ(source.selectedNameOf("Auto"), std::optional<QString>("a"));
    EXPECT_EQ(source.storedNameOf("Auto"), std::optional<QString>("b"));

    // A changed delay, choice or group is told once, after the turn of the event loop.
    QSignalSpy told(&source, &ProxyCardSource::changed);
    page.setDelay("https://default", "other", 42);
    page.setDelay("https://default", "other", 43);
    EXPECT_EQ(told.count(), 0);
    spin(10ms);
    EXPECT_EQ(told.count(), 1);
    EXPECT_EQ(source.delayOf("other", std::nullopt), std::optional<qint64>(43));
}

TEST(ProxyCards, DelayDisplay) {
    struct Case {
        std::optional<qint64> delay;
        DelayKind kind;
        QString text;
        QColor color;
    };
    for (const Case& c :
         {Case{std::nullopt, DelayKind::untested, {}, {}}, Case{0, DelayKind::testing, {}, {}},
          Case{-1, DelayKind::failed, "Timeout", QColor(0xFFF44336)},
          Case{1, DelayKind::fast, "1 ms", QColor(0xFF4CAF50)},
          Case{599, DelayKind::fast, "599 ms", QColor(0xFF4CAF50)},
          Case{600, DelayKind::slow, "600 ms", QColor(0xFFC57F0A)}}) {
        EXPECT_EQ(delayView(c.delay), (DelayView{c.kind, c.text, c.color})) << c.delay.value_or(-99);
    }
    // One language at a time: a Chinese interface reads the failure in Chinese.
    AppLocalizations::load(l10n::LocaleId(QStringLiteral("zh_CN")));
    EXPECT_EQ(delayView(-1).text, QStringLiteral("超时"));
    AppLocalizations::load(l10n::LocaleId(QStringLiteral("en")));
    EXPECT_EQ(delayView(-1).text, QStringLiteral("Timeout"));
}

TEST(ProxyCards, TabCardsFollowSearchSortAndChoicesByDifference) {
    Page page(TextMap{{"Auto", "HK-2"}});
    page.setGroups({group("Auto", {member("HK-1"), member("HK-2"), member("JP-1"), member("US-1")},
                          GroupType::URLTest, QStringLiteral("HK-1"), QStringLiteral("https://auto")),
                    group("Other", members("o", 3))});
    ProxyCardsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setGroupName(QStringLiteral("Auto"));
    model.attach(*page.root);
    ASSERT_EQ(column(model, "name"), (QStringList{"HK-1", "HK-2", "JP-1", "US-1"}));
    EXPECT_EQ(model.groupType(), QStringLiteral("URLTest"));
    EXPECT_EQ(model.testUrl(), QVariant(QStringLiteral("https://auto")));
    // The core's choice is the selected card; the stored choice carries the pin.
    EXPECT_EQ(column(model, "selected"), (QStringList{"true", "false", "false", "false"}));
    EXPECT_EQ(column(model, "pinned"), (QStringList{"false", "true", "false", "false"}));
    EXPECT_EQ(cell(model, 0, "delayKind"), QVariant("untested"));

    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // The search narrows the rows by removal, clearing it brings them back by insertion.
    page.search(QStringLiteral("hk"));
    EXPECT_EQ(column(model, "name"), (QStringList{"HK-1", "HK-2"}));
    page.search(QString());
    EXPECT_EQ(column(model, "name"), (QStringList{"HK-1", "HK-2", "JP-1", "US-1"}));
    // A new order (a sort) moves the rows.
    page.setGroups({group("Auto", {member("US-1"), member("JP-1"), member("HK-2"), member("HK-1")},
                          GroupType::URLTest, QStringLiteral("HK-1"), QStringLiteral("https://auto")),
                    group("Other", members("o", 3))});
    EXPECT_EQ(column(model, "name"), (QStringList{"US-1", "JP-1", "HK-2", "HK-1"}));
    EXPECT_EQ(resets.count(), 0);
    EXPECT_GE(removed.count(), 1);
    EXPECT_GE(inserted.count(), 1);
    EXPECT_GE(moved.count(), 1);

    // A delay under the group's test URL shows after the turn of the event loop.
    changed.clear();
    page.setDelay("https://auto", "JP-1", 650);
    spin(10ms);
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(cell(model, 1, "delayKind"), QVariant("slow"));
    EXPECT_EQ(cell(model, 1, "delayText"), QVariant("650 ms"));

    // The group gone (another mode, a search that hides it): no rows.
    page.search(QStringLiteral("zzz"));
    EXPECT_EQ(model.count(), 0);
    EXPECT_EQ(model.groupType(), QString());
}

TEST(ProxyTabs, CurrentTabAndCurrentGroupFollowEachOther) {
    Page page;
    page.profile.currentGroupName = QStringLiteral("B");
    page.root->set(profilesProvider, QList<Profile>{page.profile});
    page.setGroups({group("A", {member("a1"), member("x")}), group("B", {member("b1")}),
                    group("C", {member("c1"), member("x2")})});
    QStringList stored;
    ProxiesTabsModel tabs;
    QAbstractItemModelTester tester(&tabs, QAbstractItemModelTester::FailureReportingMode::Fatal);
    tabs.setTextHeights(kHeights);
    auto store = [&](const QString& name) {
        stored << name;
        Profile p = page.root->read(profilesProvider).first();
        p.currentGroupName = name;
        page.root->set(profilesProvider, QList<Profile>{p});
    };
    tabs.attach(*page.root, store);
    EXPECT_EQ(column(tabs, "name"), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(tabs.currentIndex(), 1);
    spin(10ms);
    EXPECT_TRUE(stored.isEmpty()); // the shown tab is the current group already
    EXPECT_EQ(tabs.columns(), 4);
    EXPECT_EQ(tabs.cardHeight(), proxyCardHeight(ProxyCardType::expand, kHeights));

    // A search that hides the current group: the first tab, stored as the current group.
    page.search(QStringLiteral("x"));
    EXPECT_EQ(column(tabs, "name"), (QStringList{"A", "C"}));
    EXPECT_EQ(tabs.currentIndex(), 0);
    spin(10ms);
    EXPECT_EQ(stored, QStringList{"A"});
    // Clearing the search shows that same group.
    page.search(QString());
    EXPECT_EQ(tabs.currentIndex(), 0);
    EXPECT_EQ(tabs.currentName(), QStringLiteral("A"));

    // A tab the user chooses is stored; a new current group alone moves no tab.
    tabs.select(2);
    EXPECT_EQ(tabs.currentIndex(), 2);
    spin(10ms);
    EXPECT_EQ(stored.last(), QStringLiteral("C"));
    store(QStringLiteral("B"));
    EXPECT_EQ(tabs.currentIndex(), 2);

    // No group: no tab.
    page.search(QStringLiteral("nothing"));
    EXPECT_EQ(tabs.count(), 0);
    EXPECT_EQ(tabs.currentIndex(), -1);

    // Grids keep their scroll positions per profile and group.
    tabs.saveScroll(QStringLiteral("A"), 120);
    EXPECT_EQ(tabs.savedScroll(QStringLiteral("A")), 120);
    EXPECT_EQ(tabs.savedScroll(QStringLiteral("C")), 0);
}

TEST(ProxyTabs, AdjustTarget) {
    Page page(TextMap{{"G", "m9"}});
    page.setGroups({group("G", members("m", 20))});
    ProxiesTabsModel tabs;
    tabs.setTextHeights(kHeights);
    tabs.attach(*page.root, [](const QString&) {});
    const double h = tabs.cardHeight();
    // m9 sits in row 2 of four columns.
    EXPECT_EQ(tabs.selectedTarget(QStringLiteral("G"), 1e6), 2 * h + 8 + 16);
    EXPECT_EQ(tabs.selectedTarget(QStringLiteral("G"), 50), 50);
    EXPECT_EQ(tabs.selectedTarget(QStringLiteral("G"), 0), -1); // a grid that does not scroll
}

TEST(ProxyList, WindowHoldsOnlyWhatIsVisibleAndThePinnedHeaderFollows) {
    // Twenty groups; the third is unfolded and holds ten thousand members.
    QList<Group> groups;
    for (int g = 0; g < 20; ++g) {
        groups.append(
            group(QStringLiteral("G%1").arg(g), members(QStringLiteral("g%1-").arg(g), g == 2 ? 10000 : 5)));
    }
    Page page({}, {QStringLiteral("G2")});
    page.setGroups(groups);
    ProxiesListModel list;
    QAbstractItemModelTester headersTester(list.headers(),
                                           QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester cardsTester(list.cards(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    list.setTextHeights(kHeights);
    list.attach(*page.root);
    list.setViewport(0, 600, 1000);
    const double H = list.headerHeight();
    const double h = list.cardHeight();
    ASSERT_EQ(list.columns(), 4);
    EXPECT_EQ(list.contentHeight(), 20 * (H + 8) + 2500 * (h + 8) + 32);
    EXPECT_EQ(column(*list.headers(), "groupName"), (QStringList{"G0", "G1", "G2"}));
    const int visibleCards = list.cards()->rowCount();
    EXPECT_GT(visibleCards, 0);
    EXPECT_LE(visibleCards, 4 * int((600 + 2 * ProxiesListModel::kOverscan) / (h + 8) + 2));
    // Cards sit in four columns of equal width, 8 apart, inside the padding.
    const double width = (1000 - 32 - 3 * 8) / 4.0;
    EXPECT_EQ(cell(*list.cards(), 1, "itemX").toDouble(), 16 + width + 8);
    EXPECT_EQ(cell(*list.cards(), 1, "itemWidth").toDouble(), width);
    EXPECT_EQ(cell(*list.cards(), 0, "name"), QVariant("g2-0"));
    EXPECT_EQ(list.pinnedIndex(), 0);
    EXPECT_EQ(list.pinnedHeader().value("groupName"), QVariant("G0"));

    // Deep inside the big group: still only a window of cards, and G2's header is pinned.
    const double g2 = list.layout().headerOffsets()[2];
    list.setViewport(g2 + 1000 * (h + 8), 600, 1000);
    EXPECT_EQ(list.headers()->rowCount(), 0);
    EXPECT_LE(list.cards()->rowCount(), 4 * int((600 + 2 * ProxiesListModel::kOverscan) / (h + 8) + 2));
    EXPECT_EQ(list.pinnedIndex(), 2);
    EXPECT_EQ(list.pinnedOffset(), 0);
    // Where G3's header reaches the pinned box, it pushes G2's copy up.
    const double g3 = list.layout().headerOffsets()[3];
    list.setViewport(g3 - H - 8 + 5, 600, 1000);
    EXPECT_EQ(list.pinnedIndex(), 2);
    EXPECT_EQ(list.pinnedOffset(), 5);

    // Folding G2 from its header: the header comes into view first, then the rows go.
    list.setViewport(g2 + H / 2, 600, 1000);
    EXPECT_EQ(list.foldTarget(QStringLiteral("G2")), g2);
    page.root->set(profilesProvider, QList<Profile>{page.profile.copyWith({.unfoldSet = QSet<QString>{}})});
    EXPECT_EQ(list.contentHeight(), 20 * (H + 8) + 32);
    EXPECT_EQ(list.cards()->rowCount(), 0);

    // With a search, the groups are addressed as shown.
    page.search(QStringLiteral("g7-"));
    EXPECT_EQ(list.groupCount(), 1);
    list.setViewport(0, 600, 1000);
    EXPECT_EQ(column(*list.headers(), "groupName"), QStringList{"G7"});
    EXPECT_EQ(list.memberNames(QStringLiteral("G7")).size(), 5);
    EXPECT_EQ(list.foldTarget(QStringLiteral("G7")), 0); // the list does not scroll: it keeps its place
}

TEST(ProxyList, HeaderSubtitleShowsTheCurrentSelection) {
    // F is a member of S too: the core reports its choice on both.
    const auto groups = [](std::optional<QString> fallbackChoice) {
        return QList<Group>{group("S", {member("one"), member("two"),
                                        Proxy{.name = "F", .type = "Fallback", .now = fallbackChoice}}),
                            group("F", {member("x"), member("y")}, GroupType::Fallback, fallbackChoice)};
    };
    Page page(TextMap{{"S", "two"}});
    page.setGroups(groups(std::nullopt));
    ProxiesListModel list;
    list.setTextHeights(kHeights);
    list.attach(*page.root);
    list.setViewport(0, 600, 800);
    EXPECT_EQ(column(*list.headers(), "subtitle"),
              (QStringList{QString::fromUtf8("Selector · two"), "Fallback"}));
    EXPECT_EQ(list.pinnedHeader().value("subtitle"), QVariant(QString::fromUtf8("Selector · two")));

    // The core's automatic choice shows there too, and the list is not laid out again for it.
    QSignalSpy laidOut(&list, &ProxiesListModel::layoutChanged);
    page.setGroups(groups(QStringLiteral("y")));
    EXPECT_TRUE(waitUntil([&] {
        return column(*list.headers(), "subtitle") ==
               QStringList{QString::fromUtf8("Selector · two"), QString::fromUtf8("Fallback · y")};
    }));
    EXPECT_EQ(laidOut.count(), 0);
}

TEST(ProxyNames, ShownWithoutControlsAndKeptAsKeys) {
    // A group and a member named by a hostile profile: a right-to-left override that turns the rest
    // around, CR/LF, NUL and a terminal's colour sequence. Every row a view draws shows the name
    // cleaned; the key a pick, a fold or a test sends stays the name as given.
    const QString groupName = QStringLiteral("G\u202Eevil\r\nx");
    const QString raw =
        QString::fromUtf8("red\u202Egnp.exe\r\nnext") + QChar(0) + QStringLiteral("\x1b[31mred");
    const QString shownGroup = QStringLiteral("Gevil x");
    const QString shown = QStringLiteral("redgnp.exe nextred");
    Page page(TextMap{{groupName, raw}}, {groupName});
    page.setGroups({group(groupName, {member(raw), member(QStringLiteral("plain"))}),
                    group(QStringLiteral("Outer"), {member(groupName, QStringLiteral("Selector"))})});

    ProxyCardsModel cards;
    cards.setGroupName(groupName);
    cards.attach(*page.root);
    EXPECT_EQ(column(cards, "name"), (QStringList{raw, "plain"}));
    EXPECT_EQ(column(cards, "shownName"), (QStringList{shown, "plain"}));
    EXPECT_EQ(column(cards, "groupName"), (QStringList{groupName, groupName}));
    ProxyCardsModel outer;
    outer.setGroupName(QStringLiteral("Outer"));
    outer.attach(*page.root);
    EXPECT_EQ(column(outer, "name"), QStringList{groupName});
    EXPECT_EQ(column(outer, "shownName"), QStringList{shownGroup});
    // The member that is a group names the proxy it uses, cleaned as well.
    EXPECT_EQ(column(outer, "desc"), QStringList{QStringLiteral("Selector(") + shown + u')'});

    ProxiesTabsModel tabs;
    tabs.setTextHeights(kHeights);
    tabs.attach(*page.root, [](const QString&) {});
    EXPECT_EQ(column(tabs, "name"), (QStringList{groupName, "Outer"}));
    EXPECT_EQ(column(tabs, "shownName"), (QStringList{shownGroup, "Outer"}));
    const QVariantMap sheetCard = tabs.sheetLines(1000).first().toList().first().toMap();
    EXPECT_EQ(sheetCard.value("name"), QVariant(groupName));
    EXPECT_EQ(sheetCard.value("label"), QVariant(shownGroup));

    ProxiesListModel list;
    list.setTextHeights(kHeights);
    list.attach(*page.root);
    list.setViewport(0, 600, 1000);
    EXPECT_EQ(column(*list.headers(), "groupName"), (QStringList{groupName, "Outer"}));
    EXPECT_EQ(column(*list.headers(), "shownGroupName"), (QStringList{shownGroup, "Outer"}));
    EXPECT_EQ(cell(*list.headers(), 0, "subtitle"), QVariant(QStringLiteral("Selector · ") + shown));
    EXPECT_EQ(list.pinnedHeader().value("groupName"), QVariant(groupName));
    EXPECT_EQ(list.pinnedHeader().value("shownGroupName"), QVariant(shownGroup));
    EXPECT_EQ(cell(*list.cards(), 0, "name"), QVariant(raw));
    EXPECT_EQ(cell(*list.cards(), 0, "shownName"), QVariant(shown));

    // What the page shows can be searched for, and finds the member under its own name.
    page.search(QStringLiteral("gnp.exe next"));
    EXPECT_EQ(column(cards, "name"), QStringList{raw});

    Root root;
    root.set(providersProvider,
             QList<ExternalProvider>{ExternalProvider{.name = raw,
                                                      .type = QStringLiteral("Proxy"),
                                                      .path = std::nullopt,
                                                      .count = 1,
                                                      .subscriptionInfo = std::nullopt,
                                                      .vehicleType = QStringLiteral("HTTP"),
                                                      .updateAt = {}}});
    ProvidersModel providers;
    providers.attach(root);
    EXPECT_EQ(column(providers, "name"), QStringList{raw});
    EXPECT_EQ(column(providers, "shownName"), QStringList{shown});
}

TEST(ProvidersList, DescriptionsAndKinds) {
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    auto provider = [&](const QString& name, const QString& type, QDateTime at, qint64 count,
                        const QString& vehicle = QStringLiteral("HTTP")) {
        return ExternalProvider{.name = name,
                                .type = type,
                                .path = std::nullopt,
                                .count = count,
                                .subscriptionInfo = std::nullopt,
                                .vehicleType = vehicle,
                                .updateAt = at};
    };
    EXPECT_EQ(providerDescription(
                  provider("p", "Proxy", QDateTime::fromSecsSinceEpoch(-62135596800LL, Qt::UTC), 3), now),
              std::nullopt);
    EXPECT_EQ(providerDescription(provider("p", "Proxy", now.addSecs(-3 * 3600), 120), now),
              std::optional<QString>(QString::fromUtf8("3 hours ago  ·  120 entries")));
    EXPECT_EQ(providerDescription(provider("p", "Proxy", now.addSecs(-3 * 3600), 0), now),
              std::optional<QString>("3 hours ago"));

    Root root;
    root.set(providersProvider, QList<ExternalProvider>{provider("rules-a", "Rule", now, 5, "File"),
                                                        provider("nodes", "Proxy", now, 9)});
    ProvidersModel rules;
    rules.setKind(QStringLiteral("Rule"));
    rules.setClock([now] { return now; });
    rules.attach(root);
    ProvidersModel proxies;
    proxies.attach(root);
    EXPECT_EQ(column(rules, "name"), QStringList{"rules-a"});
    EXPECT_EQ(cell(rules, 0, "syncable"), QVariant(false)); // a local file has no Sync chip
    EXPECT_EQ(column(proxies, "name"), QStringList{"nodes"});
    EXPECT_EQ(cell(proxies, 0, "syncable"), QVariant(true));
    EXPECT_EQ(cell(proxies, 0, "updatingKey"), QVariant("provider_nodes"));
    // Only rule providers: the proxy section is empty.
    root.set(providersProvider, QList<ExternalProvider>{provider("rules-a", "Rule", now, 5, "File")});
    EXPECT_EQ(proxies.count(), 0);
    EXPECT_EQ(rules.count(), 1);
}

// The providers sheet may stay open: the age on each row moves on with the clock.
TEST(ProvidersList, AgesMoveOnWhileShown) {
    ScopedTimings fast(timings());
    fast.get().relativeTimeRefresh = 50ms;
    const QDateTime updated = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    QDateTime now = updated;
    Root root;
    root.set(providersProvider,
             QList<ExternalProvider>{ExternalProvider{.name = QStringLiteral("nodes"),
                                                      .type = QStringLiteral("Proxy"),
                                                      .path = std::nullopt,
                                                      .count = 0,
                                                      .subscriptionInfo = std::nullopt,
                                                      .vehicleType = QStringLiteral("HTTP"),
                                                      .updateAt = updated}});
    ProvidersModel providers;
    providers.setClock([&now] { return now; });
    providers.attach(root);
    EXPECT_EQ(cell(providers, 0, "desc"), QVariant(QStringLiteral("Just now")));
    QSignalSpy told(&providers, &QAbstractItemModel::dataChanged);
    now = updated.addSecs(5 * 60);
    ASSERT_TRUE(waitUntil([&] {
        for (const QList<QVariant>& change : told) {
            if (change.at(2).value<QList<int>>().contains(ProvidersModel::DescRole)) {
                return true;
            }
        }
        return false;
    }));
    EXPECT_EQ(cell(providers, 0, "desc"), QVariant(QStringLiteral("5 minutes ago")));
}

TEST(ProxiesStyle, SectionsAndFieldChanges) {
    Root root;
    ProxiesStyleModel model;
    model.attach(root);
    auto fields = [&] {
        QStringList out;
        for (const QVariant& s : model.sections()) {
            out << s.toMap().value("field").toString();
        }
        return out;
    };
    EXPECT_EQ(fields(), (QStringList{"type", "sortType", "layout", "cardType"}));
    EXPECT_EQ(model.current(), (QVariantMap{{"type", "tab"},
                                            {"sortType", "none"},
                                            {"layout", "standard"},
                                            {"iconStyle", "standard"},
                                            {"cardType", "expand"}}));
    QSignalSpy sections(&model, &ProxiesStyleModel::sectionsChanged);
    root.set(proxiesStyleSettingProvider, *withStyleField(ProxiesStyleProps{}, "type", "list"));
    EXPECT_EQ(fields(), (QStringList{"type", "sortType", "layout", "cardType", "iconStyle"}));
    root.set(proxiesStyleSettingProvider,
             *withStyleField(root.read(proxiesStyleSettingProvider), "cardType", "min"));
    EXPECT_EQ(sections.count(), 1); // another field leaves the sections as they are
    root.set(proxiesStyleSettingProvider,
             *withStyleField(root.read(proxiesStyleSettingProvider), "type", "tab"));
    EXPECT_EQ(fields().size(), 4);

    const ProxiesStyleProps base;
    EXPECT_EQ(withStyleField(base, "sortType", "delay")->sortType, ProxiesSortType::delay);
    EXPECT_EQ(withStyleField(base, "layout", "tight")->layout, ProxiesLayout::tight);
    EXPECT_EQ(withStyleField(base, "iconStyle", "icon")->iconStyle, ProxiesIconStyle::icon);
    EXPECT_EQ(withStyleField(base, "cardType", "expand"), std::optional<ProxiesStyleProps>(base));
    EXPECT_EQ(withStyleField(base, "cardType", "huge"), std::nullopt);
    EXPECT_EQ(withStyleField(base, "colour", "red"), std::nullopt);
}

namespace {
// The difference updates alone, on lists of letters (repeated letters allowed).
class Letters : public SyncedListModel {
public:
    QList<QString> rows;
    void follow(const QList<QString>& next) {
        sync(rows, next, [](const QString& s) { return s.left(1); });
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(rows.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        return role == Qt::DisplayRole && index.row() < rows.size() ? QVariant(rows.at(index.row()))
                                                                    : QVariant();
    }
};
} // namespace

TEST(SyncedLists, AnyNewListIsReachedWithoutAReset) {
    Letters model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QRandomGenerator random(7);
    for (int round = 0; round < 400; ++round) {
        QList<QString> next;
        const int n = random.bounded(12);
        for (int i = 0; i < n; ++i) {
            // The key is the letter; the digit is data that may change under the same key.
            next.append(QString(QChar('a' + random.bounded(6))) + QString::number(random.bounded(3)));
        }
        model.follow(next);
        ASSERT_EQ(model.rows, next) << round;
    }
    EXPECT_EQ(resets.count(), 0);
}
