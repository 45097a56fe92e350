// The derived containers of layout, navigation, the proxies page and the system-facing states.

#include <functional>

#include "state/containers/database.h"
#include "state/containers/derived.h"
#include "state/containers/runtime.h"
#include "state/containers/settings.h"
#include "test_support.h"

using namespace varnel;
using namespace varnel::state;

namespace {

Group group(const QString& name, QStringList members, std::optional<bool> hidden = false,
            GroupType type = GroupType::Selector, std::optional<QString> testUrl = std::nullopt) {
    Group g;
    g.name = name;
    g.type = type;
    g.hidden = hidden;
    g.testUrl = testUrl;
    for (const auto& m : members) {
        g.all.append(Proxy{.name = m, .type = QStringLiteral("Shadowsocks"), .now = std::nullopt});
    }
    return g;
}

QList<PageLabel> labels(const QList<NavigationItem>& items) {
    QList<PageLabel> out;
    for (const auto& i : items) {
        out.append(i.label);
    }
    return out;
}

TEST(LayoutContainers, ViewModeThresholds) {
    const std::vector<std::pair<double, ViewMode>> cases = {
        {0, ViewMode::mobile},   {600, ViewMode::mobile},    {600.5, ViewMode::laptop},
        {840, ViewMode::laptop}, {840.5, ViewMode::desktop}, {std::nan(""), ViewMode::desktop},
    };
    for (const auto& [width, mode] : cases) {
        Root root;
        root.set(viewSizeProvider, QSizeF(width, 500));
        EXPECT_EQ(root.read(viewModeProvider), mode) << width;
        EXPECT_EQ(root.read(isMobileViewProvider), mode == ViewMode::mobile) << width;
    }
    Root first; // before the first frame the view is narrow
    EXPECT_TRUE(first.read(isMobileViewProvider));
    EXPECT_EQ(first.read(contentWidthProvider), 0.0);
}

TEST(LayoutContainers, ColumnTables) {
    struct Case {
        double width;
        qint64 loose, standard, tight;
    };
    for (const Case& c : {Case{500, 1, 2, 3}, Case{1000, 3, 4, 5}, Case{0, 1, 2, 3}, Case{-50, 1, 2, 3}}) {
        EXPECT_EQ(proxiesColumns(c.width, ProxiesLayout::loose), c.loose) << c.width;
        EXPECT_EQ(proxiesColumns(c.width, ProxiesLayout::standard), c.standard) << c.width;
        EXPECT_EQ(proxiesColumns(c.width, ProxiesLayout::tight), c.tight) << c.width;
    }
    for (const auto& [width, columns] :
         std::vector<std::pair<double, qint64>>{{0, 1}, {279, 1}, {560, 2}, {850, 3}, {-1, 1}}) {
        EXPECT_EQ(profilesColumns(width), columns) << width;
    }
    // Through the containers: content width is the view width minus the side bar.
    Root root;
    root.set(viewSizeProvider, QSizeF(1100, 700));
    root.set(sideWidthProvider, 100.0);
    root.update<ProxiesStyleProps>(proxiesStyleSettingProvider, [](const ProxiesStyleProps& p) {
        return p.copyWith({.layout = ProxiesLayout::tight});
    });
    EXPECT_EQ(root.read(getProxiesColumnsProvider), 5);
}

TEST(NavigationContainers, ItemsByProfilesGroupsAndWidth) {
    Root root({profilesProvider.overrideWithValue({})});
    root.update<AppSettingProps>(appSettingProvider,
                                 [](const AppSettingProps& p) { return p.copyWith({.openLogs = true}); });
    root.set(viewSizeProvider, QSizeF(1000, 700));
    const QList<PageLabel> withoutProxies{PageLabel::dashboard, PageLabel::profiles, PageLabel::account,
                                          PageLabel::tools};
    EXPECT_EQ(labels(root.read(currentNavigationItemsStateProvider).value), withoutProxies);
    // The hidden pages never appear, whatever the logs setting says.
    EXPECT_EQ(root.read(navigationItemsStateProvider).value.size(), 5);
    EXPECT_TRUE(root.read(moreToolsSelectorStateProvider).navigationItems.isEmpty());

    // The current page is not offered: index 0.
    root.set(currentPageLabelProvider, PageLabel::proxies);
    EXPECT_EQ(root.read(navigationStateProvider).currentIndex, 0);

    // A group that the outbound mode shows offers the proxies page.
    root.set(groupsProvider, QList<Group>{group("G", {"a"})});
    const QList<PageLabel> all{PageLabel::dashboard, PageLabel::proxies, PageLabel::profiles,
                               PageLabel::account, PageLabel::tools};
    EXPECT_EQ(labels(root.read(currentNavigationItemsStateProvider).value), all);
    EXPECT_EQ(root.read(navigationStateProvider).currentIndex, 1);

    // A width change that keeps the item mode tells nobody.
    int told = 0;
    auto sub = root.listen<NavigationItemsState>(
        currentNavigationItemsStateProvider,
        [&](const NavigationItemsState*, const NavigationItemsState&) { ++told; });
    root.set(viewSizeProvider, QSizeF(1200, 700));
    EXPECT_EQ(told, 0);
    // The mobile mode offers the very same entries: still an equal value.
    root.set(viewSizeProvider, QSizeF(600, 700));
    EXPECT_EQ(told, 0);
    EXPECT_EQ(labels(root.read(currentNavigationItemsStateProvider).value), all);
    EXPECT_TRUE(root.read(moreToolsSelectorStateProvider).navigationItems.isEmpty());
    // Any settings change makes new entries, which are never equal to the old ones.
    root.update<AppSettingProps>(appSettingProvider,
                                 [](const AppSettingProps& p) { return p.copyWith({.showLabel = true}); });
    EXPECT_EQ(told, 1);
}

TEST(ProxiesContainers, GroupsShownByModeAndSearch) {
    // The tray below reads the current profile: without a list of its own the root would open the
    // process-wide database, whose thread outlives the test and crashed the process at its end.
    Root root({profilesProvider.overrideWithValue({})});
    root.set(groupsProvider,
             QList<Group>{group("GLOBAL", {"x"}), group("Auto", {"HK-1", "jp 2"}),
                          group("Hidden", {"h"}, true), group("NoFlag", {"n"}, std::nullopt)});
    auto names = [&](const GroupsState& s) {
        QStringList out;
        for (const auto& g : s.value) {
            out.append(g.name);
        }
        return out;
    };
    EXPECT_EQ(names(root.read(currentGroupsStateProvider)), QStringList{"Auto"});
    root.update<KestrixConfig>(patchKestrixConfigProvider,
                               [](const KestrixConfig& c) { return c.copyWith({.mode = Mode::global}); });
    EXPECT_EQ(names(root.read(currentGroupsStateProvider)),
              (QStringList{"GLOBAL", "Auto", "Hidden", "NoFlag"}));
    root.update<KestrixConfig>(patchKestrixConfigProvider,
                               [](const KestrixConfig& c) { return c.copyWith({.mode = Mode::direct}); });
    EXPECT_TRUE(root.read(currentGroupsStateProvider).value.isEmpty());
    root.update<KestrixConfig>(patchKestrixConfigProvider,
                               [](const KestrixConfig& c) { return c.copyWith({.mode = Mode::rule}); });

    // Member names only, case-insensitive; a blank is a search text too.
    EXPECT_EQ(root.read(filterGroupsStateProvider(QStringLiteral("hk"))).value.at(0).all.size(), 1);
    EXPECT_EQ(root.read(filterGroupsStateProvider(QStringLiteral(" "))).value.at(0).all.at(0).name,
              QStringLiteral("jp 2"));
    EXPECT_TRUE(root.read(filterGroupsStateProvider(QStringLiteral("Auto"))).value.isEmpty());

    // A change of the core's current choices alone tells the group list's watchers nothing, nor the
    // tray's, which shows the same groups: both would be rebuilt at every automatic choice. A change of
    // what is shown tells both.
    int told = 0;
    int trayTold = 0;
    auto sub = root.listen<GroupsState>(currentGroupsStateProvider,
                                        [&](const GroupsState*, const GroupsState&) { ++told; });
    auto tray =
        root.listen<TrayState>(trayStateProvider, [&](const TrayState*, const TrayState&) { ++trayTold; });
    struct Change {
        const char* what;
        std::function<void(QList<Group>&)> apply;
        bool tells;
    };
    const Change changes[] = {
        {"the group's own choice", [](QList<Group>& g) { g[1].now = QStringLiteral("HK-1"); }, false},
        {"a member's choice (a member that is a group has one)",
         [](QList<Group>& g) { g[1].all[1].now = QStringLiteral("inner"); }, false},
        {"both at once",
         [](QList<Group>& g) {
             g[1].now = QStringLiteral("jp 2");
             g[1].all[1].now = QStringLiteral("other");
         },
         false},
        {"a new member",
         [](QList<Group>& g) {
             g[1].all.append(Proxy{.name = "KR-1", .type = "Trojan", .now = std::nullopt});
         },
         true},
    };
    for (const Change& c : changes) {
        const int before = told;
        const int trayBefore = trayTold;
        auto groups = root.read(groupsProvider);
        c.apply(groups);
        root.set(groupsProvider, groups);
        EXPECT_EQ(told - before, c.tells ? 1 : 0) << c.what;
        EXPECT_EQ(trayTold - trayBefore, c.tells ? 1 : 0) << c.what;
    }
}

TEST(ProxiesContainers, SelectionDelayAndDescription) {
    Profile p = Profile::normal(QStringLiteral("P"));
    p.selectedMap = TextMap{{"Outer", "Inner"}, {"Inner", "node"}};
    Root root({profilesProvider.overrideWithValue({p}), currentProfileIdProvider.overrideWithValue(p.id)});
    root.set(groupsProvider, QList<Group>{group("Outer", {"Inner", "other"}),
                                          group("Inner", {"node"}, false, GroupType::Selector,
                                                QStringLiteral("https://inner"))});
    DelayDataSource{root}.setDelay("https://inner", "node", 88);
    DelayDataSource{root}.setDelay("https://default", "node", 11);

    EXPECT_EQ(root.read(getSelectedProxyNameProvider(QStringLiteral("Outer"))),
              std::optional<QString>("Inner"));
    EXPECT_EQ(root.read(getSelectedProxyNameProvider(QStringLiteral("Missing"))), std::nullopt);
    EXPECT_EQ(root.read(realSelectedProxyStateProvider(QStringLiteral("Outer"))).proxyName,
              QStringLiteral("node"));
    // The innermost group's test URL wins over the given one.
    EXPECT_EQ(root.read(getDelayProvider(DelayKey{"Outer", QStringLiteral("https://default")})),
              std::optional<qint64>(88));
    EXPECT_EQ(getDelayProvider(DelayKey{"a", std::nullopt}).toString(),
              QStringLiteral("getDelayProvider(proxyName: a, testUrl: null)"));

    EXPECT_EQ(
        root.read(getProxyDescProvider(Proxy{.name = "Inner", .type = "Selector", .now = std::nullopt})),
        QStringLiteral("Selector(node)"));
    EXPECT_EQ(root.read(getProxyDescProvider(Proxy{.name = "Nope", .type = "Selector", .now = std::nullopt})),
              QStringLiteral("Selector"));

    root.update<AppSettingProps>(appSettingProvider,
                                 [](const AppSettingProps& s) { return s.copyWith({.testUrl = " "}); });
    EXPECT_EQ(root.read(realTestUrlProvider(QStringLiteral("  "))), QString());
    EXPECT_EQ(root.read(realTestUrlProvider(QStringLiteral(" https://x "))), QStringLiteral("https://x"));
}

TEST(SystemContainers, ToldOnlyWhenTheirFieldsChange) {
    // The tray reads the current profile: a list of its own, not the process-wide database.
    Root root({profilesProvider.overrideWithValue({})});
    int params = 0, proxy = 0, tray = 0;
    auto a = root.listen<UpdateParams>(updateParamsProvider,
                                       [&](const UpdateParams*, const UpdateParams&) { ++params; });
    auto b =
        root.listen<ProxyState>(proxyStateProvider, [&](const ProxyState*, const ProxyState&) { ++proxy; });
    auto c = root.listen<TrayState>(trayStateProvider, [&](const TrayState*, const TrayState&) { ++tray; });

    root.update<NetworkProps>(networkSettingProvider, [](const NetworkProps& p) {
        return p.copyWith({.routeMode = RouteMode::bypassPrivate});
    });
    root.update<ThemeProps>(themeSettingProvider,
                            [](const ThemeProps& p) { return p.copyWith({.pureBlack = true}); });
    EXPECT_EQ(params + proxy + tray, 0);

    root.set(runTimeProvider, std::optional<qint64>(0)); // a run time of 0 counts as started
    EXPECT_TRUE(root.read(isStartProvider));
    EXPECT_EQ(proxy, 1);
    EXPECT_EQ(tray, 1);
    EXPECT_EQ(params, 0);
    EXPECT_EQ(root.read(autoSetSystemDnsStateProvider).a, false);

    root.update<KestrixConfig>(patchKestrixConfigProvider,
                               [](const KestrixConfig& k) { return k.copyWith({.mixedPort = 7000}); });
    EXPECT_EQ(params, 1);
    EXPECT_EQ(proxy, 2);
    EXPECT_EQ(tray, 2);
}

TEST(SystemContainers, IpCheckAndGroupRefreshInputs) {
    Root root;
    std::vector<VM3<bool, qint64, bool>> checks;
    auto a = root.listen<VM3<bool, qint64, bool>>(
        checkIpProvider,
        [&](const VM3<bool, qint64, bool>*, const VM3<bool, qint64, bool>& v) { checks.push_back(v); });
    checkIpNum(root).add(); // before start-up has finished: a change, but not a check
    root.set(initProvider, true);
    ASSERT_EQ(checks.size(), 2u);
    EXPECT_FALSE(checks[0].a);
    EXPECT_TRUE(checks[1].a && checks[1].c); // the default tiles hold the network-detection tile

    int refresh = 0;
    auto b = root.listen<VM3<bool, qint64, ProxiesSortType>>(
        needUpdateGroupsProvider, [&](const VM3<bool, qint64, ProxiesSortType>*,
                                      const VM3<bool, qint64, ProxiesSortType>&) { ++refresh; });
    root.set(currentPageLabelProvider, PageLabel::proxies);
    root.set(currentPageLabelProvider, PageLabel::dashboard); // leaving counts too
    root.set(currentPageLabelProvider, PageLabel::profiles);  // still not the proxies page
    EXPECT_EQ(refresh, 2);
}

TEST(SystemContainers, HotKeyBindingAndColourSeed) {
    Root root;
    const auto empty = root.read(getHotKeyActionProvider(HotAction::tun));
    EXPECT_EQ(empty.action, HotAction::tun);
    EXPECT_FALSE(empty.key.has_value());
    EXPECT_TRUE(empty.modifiers.isEmpty());
    int told = 0;
    auto sub = root.listen<HotKeyAction>(getHotKeyActionProvider(HotAction::tun),
                                         [&](const HotKeyAction*, const HotKeyAction&) { ++told; });
    root.set(hotKeyActionsProvider, QList<HotKeyAction>{HotKeyAction{.action = HotAction::start, .key = 4}});
    EXPECT_EQ(told, 0); // the made-up binding is equal to the last one

    const SystemColors system{
        .lightPrimary = 0xFF112233u, .darkPrimary = std::nullopt, .accentColor = 0xFF445566u};
    EXPECT_EQ(seedColor(ColorSchemeKey{Brightness::light, 0xFF000001u, false}, 0xFF999999u, system),
              0xFF000001u);
    EXPECT_EQ(seedColor(ColorSchemeKey{Brightness::light, std::nullopt, false}, 0xFF999999u, system),
              0xFF999999u);
    EXPECT_EQ(seedColor(ColorSchemeKey{Brightness::light, std::nullopt, true}, 0xFF999999u, system),
              0xFF112233u);
    EXPECT_EQ(seedColor(ColorSchemeKey{Brightness::dark, std::nullopt, true}, 0xFF999999u, system),
              0xFF445566u);
    EXPECT_TRUE(
        root.read(genColorSchemeProvider(ColorSchemeKey{Brightness::dark, std::nullopt, false})).dark);
}

} // namespace
