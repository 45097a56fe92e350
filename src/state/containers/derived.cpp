/*
 * Computes the values that the pages, the tray and the core's setup read, by combining settings,
 * stored lists and live data held in other containers. A builder watches its sources through a
 * Ref, often through a selector that keeps just the part it needs, so a change elsewhere in the
 * source leaves the derived value equal. Data runs in chains: the view width leads to the view
 * mode, the navigation items and the column counts, while the groups pass through the mode and the
 * search to the states of the proxies page. The current profile supplies the choices by which a
 * group is resolved to a proxy and its delay. Builders refer to providers defined further down or
 * in other source files, so none may run before static initialisation is over.
 */
#include "state/containers/derived.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/text.h"
#include "pipeline/compute.h"
#include "state/containers/database.h"
#include "state/containers/navigation.h"
#include "state/containers/runtime.h"
#include "state/containers/settings.h"
#include "storage/managed/managed_profiles.h"

namespace varnel::state {

namespace {
// Disposal is on unless the caller passes false, as the view width, the view mode and the mobile
// flag do. The name is read as Latin-1, so it has to stay plain ASCII or Latin-1 text.
template <typename V> Provider<V> derived(const char* name, BuildFn<V> build, bool autoDispose = true) {
    return provider<V>(QString::fromLatin1(name), std::move(build), autoDispose);
}
// Absent, empty and whitespace-only text all count as blank. Callers dereference the optional only
// after this has returned false.
bool isBlank(const std::optional<QString>& text) {
    return !text || text->trimmed().isEmpty();
}
} // namespace

// ---- layout and navigation ----------------------------------------------------------------------

ViewMode viewModeOf(double width) {
    // Both limits belong to the narrower mode: 600 is mobile, 601 and 840 are laptop, 841 is
    // desktop. A width that is not a number fails both comparisons and so reaches the last return.
    if (width <= 600) {
        return ViewMode::mobile;
    }
    if (width <= 840) {
        return ViewMode::laptop;
    }
    return ViewMode::desktop; // wider, or not a number
}

// Selects the width alone, so a change of height does not reach the layout values built on it.
const Provider<double> viewWidthProvider = derived<double>(
    "viewWidthProvider",
    [](Ref& ref) { return ref.watch(viewSizeProvider, [](const QSizeF& s) { return s.width(); }); }, false);
const Provider<ViewMode> viewModeProvider = derived<ViewMode>(
    "viewModeProvider", [](Ref& ref) { return viewModeOf(ref.watch(viewWidthProvider)); }, false);
const Provider<bool> isMobileViewProvider = derived<bool>(
    "isMobileViewProvider", [](Ref& ref) { return ref.watch(viewModeProvider) == ViewMode::mobile; }, false);
// What is left for the page beside the side bar. The column counts are worked out from this and
// not from the view width; a result of zero or less is possible here, and the column functions
// raise it to their own minimum.
const Provider<double> contentWidthProvider = derived<double>("contentWidthProvider", [](Ref& ref) {
    return ref.watch(viewWidthProvider) - ref.watch(sideWidthProvider);
});
const Provider<double> overlayTopOffsetProvider =
    derived<double>("overlayTopOffsetProvider", [](Ref&) { return 96.0; });

const Provider<NavigationItemsState> navigationItemsStateProvider =
    derived<NavigationItemsState>("navigationItemsStateProvider", [](Ref& ref) {
        const bool openLogs = ref.watch(appSettingProvider).openLogs;
        // Reduced to whether there is a profile at all, so editing or reordering profiles does not
        // rebuild the navigation. The groups below are reduced in the same way.
        const bool hasProfiles =
            ref.watch(profilesProvider, [](const QList<Profile>& l) { return !l.isEmpty(); });
        const bool hasGroups =
            ref.watch(currentGroupsStateProvider, [](const GroupsState& s) { return !s.value.isEmpty(); });
        QList<NavigationItem> items = Navigation::getItems(hasProfiles || hasGroups, openLogs);
        // These four pages are taken out at the source. Both the navigation bar and the list of
        // further tools start from this state, so neither can offer them.
        items.removeIf([](const NavigationItem& item) {
            return item.label == PageLabel::requests || item.label == PageLabel::connections ||
                   item.label == PageLabel::resources || item.label == PageLabel::logs;
        });
        return NavigationItemsState{.value = items};
    });

const Provider<NavigationItemsState> currentNavigationItemsStateProvider =
    derived<NavigationItemsState>("currentNavigationItemsStateProvider", [](Ref& ref) {
        const double width = ref.watch(viewWidthProvider);
        const auto all = ref.watch(navigationItemsStateProvider);
        // The limit has to agree with viewModeOf, where 600 is still mobile. Laptop and desktop
        // views share the desktop items.
        const auto mode = width <= 600 ? NavigationItemMode::mobile : NavigationItemMode::desktop;
        QList<NavigationItem> items;
        for (const auto& item : all.value) {
            // An item can belong to several modes, and is kept when the present one is among them.
            // The order of the source list is preserved.
            if (item.modes.contains(mode)) {
                items.append(item);
            }
        }
        return NavigationItemsState{.value = items};
    });

const Provider<NavigationState> navigationStateProvider =
    derived<NavigationState>("navigationStateProvider", [](Ref& ref) {
        // The items are already narrowed to the present width when they go in. The locale is part
        // of the state, so a change of language rebuilds it even though page, items and mode are
        // the same.
        const PageLabel label = ref.watch(currentPageLabelProvider);
        const auto items = ref.watch(currentNavigationItemsStateProvider).value;
        const ViewMode mode = ref.watch(viewModeProvider);
        const auto locale = ref.watch(appSettingProvider).locale;
        return NavigationState::make(label, items, mode, locale);
    });

const Provider<MoreToolsSelectorState> moreToolsSelectorStateProvider =
    derived<MoreToolsSelectorState>("moreToolsSelectorStateProvider", [](Ref& ref) {
        const ViewMode mode = ref.watch(viewModeProvider);
        const auto items = ref.watch(navigationItemsStateProvider, [mode](const NavigationItemsState& s) {
            QList<NavigationItem> out;
            for (const auto& item : s.value) {
                // An item that also has a place in the desktop navigation is listed here only in
                // the mobile view, since wider views already show it there. An item with the modes
                // desktop and more is listed at a width of 500 but not at 900; one with more and
                // without desktop is listed at both.
                if (item.modes.contains(NavigationItemMode::more) &&
                    (!item.modes.contains(NavigationItemMode::desktop) || mode == ViewMode::mobile)) {
                    out.append(item);
                }
            }
            return out;
        });
        return MoreToolsSelectorState{.navigationItems = items};
    });

const Provider<DashboardState> dashboardStateProvider =
    derived<DashboardState>("dashboardStateProvider", [](Ref& ref) {
        // Only the widgets are selected from the settings; the width is watched separately, so the
        // state follows both a change of tiles and a resize.
        const auto widgets =
            ref.watch(appSettingProvider, [](const AppSettingProps& p) { return p.dashboardWidgets; });
        return DashboardState{.dashboardWidgets = widgets, .contentWidth = ref.watch(contentWidthProvider)};
    });

const Family<HotAction, HotKeyAction>
    getHotKeyActionProvider(QStringLiteral("getHotKeyActionProvider"), [](Ref& ref, const HotAction& action) {
        // The first entry for the action wins. An action with no entry gives one without key or
        // modifiers, so a caller gets a usable value and need not tell "not configured" from
        // "configured without a key".
        return ref.watch(hotKeyActionsProvider, [action](const QList<HotKeyAction>& list) {
            for (const auto& a : list) {
                if (a.action == action) {
                    return a;
                }
            }
            return HotKeyAction{.action = action, .key = std::nullopt, .modifiers = {}};
        });
    });

// ---- proxies page -------------------------------------------------------------------------------

QString DelayKey::toString() const {
    // An absent address is written as null, which keeps it apart in the text from an address that
    // is empty.
    return QStringLiteral("(proxyName: %1, testUrl: %2)")
        .arg(proxyName, testUrl.value_or(QStringLiteral("null")));
}
// The hash of the name is the seed for the hash of the address, so both fields count. A field
// added to the key's equality may be left out here, but a field that equality ignores must not be
// added, or equal keys would land in different buckets.
std::size_t qHash(const DelayKey& key, std::size_t seed) {
    return record_detail::hashOf(key.testUrl, record_detail::hashOf(key.proxyName, seed));
}

qint64 proxiesColumns(double contentWidth, ProxiesLayout layout) {
    // One column for each started 250 of width, and at least two before the layout is applied. A
    // width of 1000 gives 4, hence 3 for loose, 4 for standard and 5 for tight; 1001 gives a base
    // of 5. A width of 200 is raised to 2, so loose shows a single column. The test for a finite
    // number comes before the cast because converting infinity or NaN to an integer is undefined.
    const double ratio = std::ceil(contentWidth / 250);
    const qint64 base = std::max<qint64>(2, std::isfinite(ratio) ? static_cast<qint64>(ratio) : 2);
    switch (layout) {
    case ProxiesLayout::loose:
        return base - 1;
    case ProxiesLayout::tight:
        return base + 1;
    case ProxiesLayout::standard:
        break;
    }
    return base;
}

const Provider<GroupsState> currentGroupsStateProvider =
    derived<GroupsState>("currentGroupsStateProvider", [](Ref& ref) {
        const Mode mode =
            ref.watch(patchKestrixConfigProvider, [](const KestrixConfig& c) { return c.mode; });
        // The current choices are blanked, so a change of selection alone tells nobody.
        const auto groups = ref.watch(groupsProvider, [](const QList<Group>& list) {
            QList<Group> out;
            out.reserve(list.size());
            // Taken by value, because the blanking below must not touch the list the source
            // provider holds.
            for (Group g : list) {
                g.now = QString();
                for (auto& p : g.all) {
                    p.now = QString();
                }
                out.append(std::move(g));
            }
            return out;
        });
        QList<Group> shown;
        // Global mode shows the groups as they are, hidden ones included. Rule mode shows those
        // whose hidden flag is present and false, so a group without the flag is left out, as is
        // the one named GLOBAL. In other modes the list stays empty, which the navigation then
        // sees as having no groups.
        if (mode == Mode::global) {
            shown = groups;
        } else if (mode == Mode::rule) {
            for (const auto& g : groups) {
                if (g.hidden.has_value() && !*g.hidden && g.name != QLatin1String("GLOBAL")) {
                    shown.append(g);
                }
            }
        }
        return GroupsState{.value = shown};
    });

const Family<QString, GroupsState> filterGroupsStateProvider(
    QStringLiteral("filterGroupsStateProvider"), [](Ref& ref, const QString& query) {
        const auto current = ref.watch(currentGroupsStateProvider);
        if (query.isEmpty()) {
            return current;
        }
        // The search ignores case: "hk" finds "HK 01". It looks at the proxies inside a group and
        // not at the group's own name, so a group whose name matches but whose proxies do not is
        // dropped.
        const QString needle = query.toLower();
        QList<Group> out;
        // A copy again: proxies are removed from it while the unfiltered groups stay whole for the
        // next query.
        for (Group g : current.value) {
            // A name is found by what the page shows of it too (a name with a control character or
            // a direction override shows without it).
            g.all.removeIf([&](const Proxy& p) {
                return !p.name.toLower().contains(needle) && !shownText(p.name).toLower().contains(needle);
            });
            if (!g.all.isEmpty()) {
                out.append(std::move(g));
            }
        }
        return GroupsState{.value = out};
    });

const Provider<TextMap> selectedMapProvider = derived<TextMap>("selectedMapProvider", [](Ref& ref) {
    // Without a current profile the map is empty, so readers need no case of their own for it. The
    // unfolded groups below follow the same rule.
    return ref.watch(currentProfileProvider,
                     [](const std::optional<Profile>& p) { return p ? p->selectedMap : TextMap(); });
});

const Provider<QSet<QString>> unfoldSetProvider = derived<QSet<QString>>("unfoldSetProvider", [](Ref& ref) {
    return ref.watch(currentProfileProvider,
                     [](const std::optional<Profile>& p) { return p ? p->unfoldSet : QSet<QString>(); });
});

const Provider<qint64> getProxiesColumnsProvider = derived<qint64>("getProxiesColumnsProvider", [](Ref& ref) {
    // Watches the width and the layout separately, and leaves the arithmetic to proxiesColumns so
    // that it can be used without a Ref.
    const double width = ref.watch(contentWidthProvider);
    const auto layout =
        ref.watch(proxiesStyleSettingProvider, [](const ProxiesStyleProps& p) { return p.layout; });
    return proxiesColumns(width, layout);
});

namespace {
// Watches through the caller's Ref, so the query and the filtered groups become dependencies of
// the provider being built. The list and the tab view both come through here and therefore show
// the same search result. A new query watches another entry of the filter family.
GroupsState searchedGroups(Ref& ref) {
    const QString query = ref.watch(queryProvider(QueryTag::proxies));
    return ref.watch(filterGroupsStateProvider(query));
}
ProxyCardType cardType(Ref& ref) {
    return ref.watch(proxiesStyleSettingProvider, [](const ProxiesStyleProps& p) { return p.cardType; });
}
} // namespace

const Provider<ProxiesListState> proxiesListStateProvider =
    derived<ProxiesListState>("proxiesListStateProvider", [](Ref& ref) {
        // The groups carry no current choice, since currentGroupsStateProvider blanked it. A card
        // has to get its selection from the providers for selected names further down.
        const auto groups = searchedGroups(ref).value;
        const auto unfold = ref.watch(unfoldSetProvider);
        const auto card = cardType(ref);
        return ProxiesListState{.groups = groups,
                                .currentUnfoldSet = unfold,
                                .proxyCardType = card,
                                .columns = ref.watch(getProxiesColumnsProvider)};
    });

const Provider<ProxiesTabState> proxiesTabStateProvider =
    derived<ProxiesTabState>("proxiesTabStateProvider", [](Ref& ref) {
        const auto groups = searchedGroups(ref).value;
        // Stays absent both when there is no current profile and when the profile has no open
        // group recorded.
        const auto current = ref.watch(currentProfileProvider, [](const std::optional<Profile>& p) {
            return p ? p->currentGroupName : std::optional<QString>();
        });
        const auto card = cardType(ref);
        return ProxiesTabState{.groups = groups,
                               .currentGroupName = current,
                               .proxyCardType = card,
                               .columns = ref.watch(getProxiesColumnsProvider)};
    });

const Provider<VM2<QStringList, std::optional<QString>>> proxiesTabControllerStateProvider =
    derived<VM2<QStringList, std::optional<QString>>>("proxiesTabControllerStateProvider", [](Ref& ref) {
        // Keeps just the group names, in tab order, and the open group. A new card type, another
        // column count or a change inside a group gives an equal value, so whatever manages the
        // tabs is not disturbed by it. The names are those left after the search, so the open
        // group need not be among them.
        return ref.watch(proxiesTabStateProvider, [](const ProxiesTabState& s) {
            QStringList names;
            for (const auto& g : s.groups) {
                names.append(g.name);
            }
            return VM2<QStringList, std::optional<QString>>{names, s.currentGroupName};
        });
    });

const Family<QString, std::optional<QString>>
    getProxyNameProvider(QStringLiteral("getProxyNameProvider"), [](Ref& ref, const QString& group) {
        return ref.watch(selectedMapProvider, [group](const TextMap& m) { return m.value(group); });
    });

const Family<QString, std::optional<QString>> getSelectedProxyNameProvider(
    QStringLiteral("getSelectedProxyNameProvider"),
    [](Ref& ref, const QString& groupName) -> std::optional<QString> {
        // The profile's stored choice is only a proposal: the group itself decides which name is
        // current. No choice is handed over as an empty string, and a group that is not in the
        // list gives no name at all.
        const auto chosen = ref.watch(getProxyNameProvider(groupName));
        const auto group =
            ref.watch(groupsProvider, [groupName](const QList<Group>& l) { return getGroup(l, groupName); });
        if (!group) {
            return std::nullopt;
        }
        return group->getCurrentSelectedName(chosen.value_or(QString()));
    });

const Family<QString, SelectedProxyState>
    realSelectedProxyStateProvider(QStringLiteral("realSelectedProxyStateProvider"),
                                   [](Ref& ref, const QString& name) {
                                       // Takes the complete groups and not
                                       // currentGroupsStateProvider, whose current choices are
                                       // blanked and which leaves groups out by mode. The whole
                                       // selection map is needed as well, because resolving a name
                                       // may depend on more than one group.
                                       const auto groups = ref.watch(groupsProvider);
                                       const auto selected = ref.watch(selectedMapProvider);
                                       return computeRealSelectedProxyState(name, groups, selected);
                                   });

const Family<std::optional<QString>, QString>
    realTestUrlProvider(QStringLiteral("realTestUrlProvider"),
                        [](Ref& ref, const std::optional<QString>& url) {
                            // Watched before the first return, so the settings are a dependency
                            // even when the caller's own address decides the result.
                            const auto settings = ref.watch(appSettingProvider);
                            // The caller's address comes first, then the one in the settings, both
                            // trimmed. When both are blank the result is an empty string and not
                            // an absent value.
                            if (!isBlank(url)) {
                                return url->trimmed();
                            }
                            if (!settings.testUrl.trimmed().isEmpty()) {
                                return settings.testUrl.trimmed();
                            }
                            return QString();
                        });

const Family<DelayKey, std::optional<qint64>> getDelayProvider(
    QStringLiteral("getDelayProvider"),
    [](Ref& ref, const DelayKey& key) {
        // The address is chosen in steps: the one found with the resolved proxy, else the one in
        // the key, else the one in the settings. The fallback is watched in any case, before it is
        // known whether it is needed.
        const QString fallbackUrl = ref.watch(realTestUrlProvider(key.testUrl));
        const auto real = ref.watch(realSelectedProxyStateProvider(key.proxyName));
        const QString url = isBlank(real.testUrl) ? fallbackUrl : *real.testUrl;
        // Delays are looked up by the resolved proxy and not by the name in the key. If "Auto"
        // currently resolves to "Node 1", asking for "Auto" gives the delay of "Node 1".
        const QString proxy = real.proxyName;
        // The map goes from address to proxy to delay. A missing address, a missing proxy and an
        // entry that holds no delay all come out as no value, so a caller cannot tell them apart.
        // Only this one delay is selected, so results for other proxies leave the value equal.
        return ref.watch(delayDataSourceProvider, [url, proxy](const DelayMap& map) -> std::optional<qint64> {
            auto outer = map.constFind(url);
            if (outer == map.constEnd()) {
                return std::nullopt;
            }
            auto inner = outer->constFind(proxy);
            return inner == outer->constEnd() ? std::nullopt : inner.value();
        });
    },
    true, notifyWhenUnequal<std::optional<qint64>>(), true);

const Family<Proxy, QString>
    getProxyDescProvider(QStringLiteral("getProxyDescProvider"), [](Ref& ref, const Proxy& proxy) {
        const auto& groupTypes = GroupTypeExtension::valueList();
        const bool groupType = std::any_of(groupTypes.begin(), groupTypes.end(), [&](std::string_view t) {
            // Built with an explicit length, since a string_view need not end in a null character.
            return proxy.type == QLatin1String(t.data(), static_cast<qsizetype>(t.size()));
        });
        if (groupType) {
            const QString name = proxy.name;
            // Selects only whether the group exists. The resolved choice is watched just for names
            // that are groups, so the description of an ordinary proxy does not depend on
            // selections.
            const bool exists = ref.watch(
                groupsProvider, [name](const QList<Group>& l) { return getGroup(l, name).has_value(); });
            if (exists) {
                const auto real = ref.watch(realSelectedProxyStateProvider(name));
                // A group shows its type with the resolved proxy in brackets, for example
                // "Selector(Node 1)", or "Selector(*)" when resolving gives an empty name. A group
                // type with no group of that name falls through to the bare type.
                return proxy.type + u'(' + (real.proxyName.isEmpty() ? QStringLiteral("*") : real.proxyName) +
                       u')';
            }
        }
        return proxy.type;
    });

// ---- setup, system proxy, tray -------------------------------------------------------------------

const Family<std::optional<qint64>, std::optional<Profile>>
    profileProvider(QStringLiteral("profileProvider"), [](Ref& ref, const std::optional<qint64>& id) {
        // Picks one profile out of the list, so a change to another profile leaves the value
        // equal.
        return ref.watch(profilesProvider, [id](const QList<Profile>& l) { return findProfile(l, id); });
    });

const Provider<std::optional<Profile>> currentProfileProvider =
    derived<std::optional<Profile>>("currentProfileProvider", [](Ref& ref) {
        // The id is watched separately and captured by the selector, so switching profile rebuilds
        // with a selector for the new id.
        const auto id = ref.watch(currentProfileIdProvider);
        return ref.watch(profilesProvider, [id](const QList<Profile>& l) { return findProfile(l, id); });
    });

const Family<std::optional<qint64>, OverwriteType>
    overwriteTypeProvider(QStringLiteral("overwriteTypeProvider"),
                          [](Ref& ref, const std::optional<qint64>& id) {
                              // No profile counts as the standard type. setupStateProvider applies
                              // the same default, and the two have to agree.
                              return ref.watch(profileProvider(id), [](const std::optional<Profile>& p) {
                                  return p ? p->overwriteType : OverwriteType::standard;
                              });
                          });

const Family<std::optional<qint64>, AsyncValue<std::optional<Script>>>
    scriptProvider(QStringLiteral("scriptProvider"), [](Ref& ref, const std::optional<qint64>& id) {
        // The coroutine takes its Ref by value: the parameter is copied into the coroutine's own
        // frame and is still there after a suspension, when the builder's reference may be gone.
        std::function<QCoro::Task<std::optional<Script>>(Ref)> fn =
            [id](Ref r) -> QCoro::Task<std::optional<Script>> {
            // Waits for the script list and then looks up the id, so a list that is still loading
            // is not mistaken for one that lacks the script.
            const QList<Script> scripts = co_await r.future(scriptsProvider);
            co_return findScript(scripts, id);
        };
        return asyncBuild<std::optional<Script>>(fn)(ref);
    });

const Family<std::optional<qint64>, AsyncValue<SetupState>>
    setupStateProvider(QStringLiteral("setupStateProvider"), [](Ref& ref, const std::optional<qint64>& id) {
        std::function<QCoro::Task<SetupState>(Ref)> fn = [id](Ref r) -> QCoro::Task<SetupState> {
            // Gathers what the setup of one profile depends on, so that two states can be compared
            // to see whether anything changed. An id without a profile still gives a state: no
            // script, no update time and the standard type.
            const auto profile = r.watch(profileProvider(id));
            const auto scriptId = profile ? profile->scriptId : std::nullopt;
            std::optional<qint64> lastUpdate;
            if (profile && profile->lastUpdateDate) {
                // Kept as milliseconds since the epoch, so two states compare by the instant and
                // not by how the date is represented. A fresh update of the profile changes this
                // number and with it the state.
                lastUpdate = profile->lastUpdateDate->toMSecsSinceEpoch();
            }
            const OverwriteType overwriteType = profile ? profile->overwriteType : OverwriteType::standard;
            const Dns dns = r.watch(patchKestrixConfigProvider, [](const KestrixConfig& c) { return c.dns; });
            // The script is found through the profile's script id, so a change of either the id or
            // the script's content leads to a new state.
            const auto script = co_await r.future(scriptProvider(scriptId));
            const bool overrideDns = r.watch(overrideDnsProvider);
            QList<Rule> rules;
            // Without an id there is no list of added rules to wait for, and the rules stay empty.
            if (id) {
                rules = co_await r.future(addedRuleStreamProvider(*id));
            }
            co_return SetupState{.profileId = id,
                                 .profileLastUpdateDate = lastUpdate,
                                 .overwriteType = overwriteType,
                                 .addedRules = rules,
                                 .script = script,
                                 .overrideDns = overrideDns,
                                 .dns = dns};
        };
        return asyncBuild<SetupState>(fn)(ref);
    });

const Provider<std::optional<SetupState>> currentSetupStateProvider =
    derived<std::optional<SetupState>>("currentSetupStateProvider", [](Ref& ref) {
        // Switching profile watches another entry of the family, so the state of the profile just
        // left does not stand in for the new one.
        const auto id = ref.watch(currentProfileIdProvider);
        // The last computed state of that profile: none until its first computation has finished.
        return ref.watch(setupStateProvider(id)).valueOrPrevious();
    });

const Provider<UpdateParams> updateParamsProvider =
    derived<UpdateParams>("updateParamsProvider", [](Ref& ref) {
        // Needed inside the selector below, because the tun settings in effect depend on the route
        // mode as well as on the configuration. A new route mode rebuilds this with a new
        // selector.
        const RouteMode routeMode =
            ref.watch(networkSettingProvider, [](const NetworkProps& p) { return p.routeMode; });
        // Only the listed fields are carried over, so a change to another part of the
        // configuration, such as its DNS settings, gives equal parameters. A field that has to
        // reach the watchers of these parameters must be added here.
        return ref.watch(patchKestrixConfigProvider, [routeMode](const KestrixConfig& c) {
            return UpdateParams{.tun = c.tun.getRealTun(routeMode),
                                .mixedPort = c.mixedPort,
                                .allowLan = c.allowLan,
                                .findProcessMode = c.findProcessMode,
                                .mode = c.mode,
                                .logLevel = c.logLevel,
                                .ipv6 = c.ipv6,
                                .tcpConcurrent = c.tcpConcurrent,
                                .externalController = c.externalController,
                                .unifiedDelay = c.unifiedDelay,
                                .geoAutoUpdate = c.geoAutoUpdate,
                                .geoUpdateInterval = c.geoUpdateInterval};
        });
    });

namespace {
// Started means that a run time is present, and zero counts too. The number itself is dropped, so
// a run time that advances leaves the result true and does not wake the providers that use this.
bool watchStarted(Ref& ref) {
    return ref.watch(runTimeProvider, [](const std::optional<qint64>& t) { return t.has_value(); });
}
} // namespace

const Provider<bool> isStartProvider =
    derived<bool>("isStartProvider", [](Ref& ref) { return watchStarted(ref); });

const Provider<ProxyState> proxyStateProvider = derived<ProxyState>("proxyStateProvider", [](Ref& ref) {
    const bool started = watchStarted(ref);
    // The two fields are selected together as a pair, so other network settings do not count as a
    // change; first is the switch and second the list of bypassed domains.
    const auto net = ref.watch(networkSettingProvider, [](const NetworkProps& p) {
        return std::make_pair(p.systemProxy, p.bypassDomain);
    });
    const qint64 port =
        ref.watch(patchKestrixConfigProvider, [](const KestrixConfig& c) { return c.mixedPort; });
    return ProxyState{.isStart = started, .systemProxy = net.first, .bassDomain = net.second, .port = port};
});

const Provider<TrayState> trayStateProvider = derived<TrayState>("trayStateProvider", [](Ref& ref) {
    const bool started = watchStarted(ref);
    const bool systemProxy =
        ref.watch(networkSettingProvider, [](const NetworkProps& p) { return p.systemProxy; });
    // The members of these tuples are read by position further down: a is the mode, b the port, c
    // the tun switch. The order here and the reads in the returned state have to change together.
    const auto core = ref.watch(patchKestrixConfigProvider, [](const KestrixConfig& c) {
        return VM3<Mode, qint64, bool>{c.mode, c.mixedPort, c.tun.enable};
    });
    const auto app = ref.watch(appSettingProvider, [](const AppSettingProps& p) {
        return VM3<bool, std::optional<QString>, bool>{p.autoLaunch, p.locale, p.showTrayTitle};
    });
    // These groups have their current choices blanked, so the tray needs the selection map beside
    // them to mark what is chosen. A change of selection reaches the tray through that map.
    const auto groups = ref.watch(currentGroupsStateProvider).value;
    const Brightness brightness = ref.watch(systemBrightnessProvider);
    const TextMap selected = ref.watch(selectedMapProvider);
    return TrayState{.mode = core.a,
                     .port = core.b,
                     .autoLaunch = app.a,
                     .systemProxy = systemProxy,
                     .tunEnable = core.c,
                     .isStart = started,
                     .locale = app.b,
                     .brightness = brightness,
                     .groups = groups,
                     .selectedMap = selected,
                     .showTrayTitle = app.c};
});

const Provider<VM3<bool, qint64, bool>> checkIpProvider =
    derived<VM3<bool, qint64, bool>>("checkIpProvider", [](Ref& ref) {
        const bool init = ref.watch(initProvider);
        // Part of the value so that a new number alone makes it unequal, even when the other two
        // members are as before. Changing the number is thus enough to tell the watchers.
        const qint64 num = ref.watch(checkIpNumProvider);
        // Only the presence of this one tile is selected, so moving tiles or resizing the
        // dashboard does not change the value.
        const bool tile = ref.watch(dashboardStateProvider, [](const DashboardState& s) {
            return s.dashboardWidgets.contains(DashboardWidget::networkDetection);
        });
        return VM3<bool, qint64, bool>{init, num, tile};
    });

const Provider<VM2<bool, bool>> autoSetSystemDnsStateProvider =
    derived<VM2<bool, bool>>("autoSetSystemDnsStateProvider", [](Ref& ref) {
        const bool started = watchStarted(ref);
        const bool tun = ref.watch(realTunEnableProvider);
        const bool setting =
            ref.watch(networkSettingProvider, [](const NetworkProps& p) { return p.autoSetSystemDns; });
        // The first member is true only while running with tun in effect; the user's setting stays
        // apart as the second, so a watcher can tell which of the two changed.
        return VM2<bool, bool>{started && tun, setting};
    });

const Provider<VM3<bool, qint64, ProxiesSortType>> needUpdateGroupsProvider =
    derived<VM3<bool, qint64, ProxiesSortType>>("needUpdateGroupsProvider", [](Ref& ref) {
        const bool onProxies =
            ref.watch(currentPageLabelProvider, [](const PageLabel& l) { return l == PageLabel::proxies; });
        // As with the address check, a new number makes the value unequal although the page and
        // the sort type are the same.
        const qint64 num = ref.watch(sortNumProvider);
        const auto sort =
            ref.watch(proxiesStyleSettingProvider, [](const ProxiesStyleProps& p) { return p.sortType; });
        return VM3<bool, qint64, ProxiesSortType>{onProxies, num, sort};
    });

// The builder watches nothing, so a later change to the cache is not noticed here by itself: the
// provider has to be rebuilt or set for the profile list to be sorted by the new zones. Disposal
// is off.
const Provider<QHash<qint64, QString>> managedProfileZonesProvider = provider<QHash<qint64, QString>>(
    QStringLiteral("managedProfileZonesProvider"), [](Ref&) { return managed::managedProfilesCache(); },
    false);

qint64 profilesColumns(double contentWidth) {
    // Rounds down, unlike proxiesColumns, so that from 280 upwards no column gets less than 280:
    // 559 gives 1, 560 gives 2 and 1000 gives 3. Narrower, negative and non-finite widths give one
    // column.
    const double ratio = std::floor(contentWidth / 280);
    if (!std::isfinite(ratio)) {
        return 1;
    }
    return std::max<qint64>(1, static_cast<qint64>(ratio));
}

// Returns a reference to one process-wide function, so assigning to the result installs the guess.
// It is empty until then and is created on the first call, which keeps it independent of static
// initialisation order. Installing it tells no watcher; it takes effect the next time the profiles
// are sorted.
std::function<std::optional<QString>(const Profile&)>& managedZoneGuess() {
    static std::function<std::optional<QString>(const Profile&)> guess;
    return guess;
}

QList<Profile> sortProfilesForAccount(QList<Profile> profiles, const QHash<qint64, QString>& zones) {
    const auto& guess = managedZoneGuess();
    QHash<qint64, int> ranks;
    // The ranks are worked out once per profile before sorting, since the comparison runs many
    // times and the guess may be costly or answer differently between calls. Unstable answers
    // during a sort would break the ordering std::stable_sort requires.
    for (const Profile& p : profiles) {
        const auto recorded = zones.constFind(p.id);
        // A recorded zone wins even if it is neither of the two known ones, and the guess is asked
        // only when nothing is recorded. With no record and no answer the text is empty, which
        // gives rank 2, behind both zones.
        const QString zone = recorded != zones.cend() ? *recorded
                             : guess                  ? guess(p).value_or(QString())
                                                      : QString();
        ranks.insert(p.id, zone == QLatin1String(managed::kZone1)   ? 0
                           : zone == QLatin1String(managed::kZone2) ? 1
                                                                    : 2);
    }
    std::stable_sort(profiles.begin(), profiles.end(), [&](const Profile& a, const Profile& b) {
        const int ra = ranks.value(a.id), rb = ranks.value(b.id);
        if (ra != rb) {
            return ra < rb;
        }
        // A profile without an order is treated as having its id plus 1000, which puts it behind
        // profiles with small orders. Within one rank, profile 7 with order 0, profile 9 with
        // order 1 and profile 3 without one (1003) come out as 7, 9, 3. Equal orders are settled
        // by id, so the result does not depend on the incoming order as long as ids are unique.
        const qint64 oa = a.order.value_or(a.id + 1000);
        const qint64 ob = b.order.value_or(b.id + 1000);
        if (oa != ob) {
            return oa < ob;
        }
        return a.id < b.id;
    });
    return profiles;
}

const Provider<ProfilesState> profilesStateProvider =
    derived<ProfilesState>("profilesStateProvider", [](Ref& ref) {
        const auto current = ref.watch(currentProfileIdProvider);
        const auto zones = ref.watch(managedProfileZonesProvider);
        // Sorts a copy for display. The orders stored with the profiles and the list in
        // profilesProvider stay as they are.
        const auto profiles = sortProfilesForAccount(ref.watch(profilesProvider), zones);
        // The selector does the division, so a resize that leaves the number of columns the same
        // does not rebuild the state.
        const qint64 columns =
            ref.watch(contentWidthProvider, [](const double& w) { return profilesColumns(w); });
        return ProfilesState{.profiles = profiles, .currentProfileId = current, .columns = columns};
    });

// ---- colour scheme ------------------------------------------------------------------------------

const Provider<SystemColors> systemColorsProvider = provider<SystemColors>(
    QStringLiteral("systemColorsProvider"), [](Ref&) { return SystemColors{}; }, false);

QString ColorSchemeKey::toString() const {
    // The colour is written in hexadecimal without prefix or padding, so 255 appears as "ff"; an
    // absent colour appears as null.
    return QStringLiteral("(brightness: %1, color: %2, ignoreConfig: %3)")
        .arg(toQString(brightness), color ? QString::number(*color, 16) : QStringLiteral("null"),
             ignoreConfig ? QStringLiteral("true") : QStringLiteral("false"));
}
std::size_t qHash(const ColorSchemeKey& key, std::size_t seed) {
    // All three fields are chained through the seed. As with DelayKey, keys that compare equal
    // must give the same hash.
    return record_detail::hashOf(
        key.ignoreConfig, record_detail::hashOf(key.color, record_detail::hashOf(key.brightness, seed)));
}

quint32 seedColor(const ColorSchemeKey& key, std::optional<quint32> primaryColor,
                  const SystemColors& system) {
    // A colour in the key wins over everything, including ignoreConfig. Next comes the configured
    // colour, unless the key asks to ignore it, and last the system's colours.
    if (key.color) {
        return *key.color;
    }
    if (!key.ignoreConfig && primaryColor) {
        return *primaryColor;
    }
    // The system colour is taken for the requested brightness only. If the dark one is missing the
    // accent colour is used, even when a light one is present.
    const auto palette = key.brightness == Brightness::dark ? system.darkPrimary : system.lightPrimary;
    return palette.value_or(system.accentColor);
}

const Family<ColorSchemeKey, theme::ColorScheme> genColorSchemeProvider(
    QStringLiteral("genColorSchemeProvider"),
    [](Ref& ref, const ColorSchemeKey& key) {
        // Only the colour and the variant are selected from the theme settings, so other theme
        // settings do not cause the scheme to be generated again.
        const auto theme = ref.watch(themeSettingProvider, [](const ThemeProps& p) {
            return std::make_pair(p.primaryColor, p.schemeVariant);
        });
        const SystemColors system = ref.watch(systemColorsProvider);
        // The setting's enum is matched to the theme's own variants by name, so the names on both
        // sides have to stay the same. A name the theme does not know falls back to tonalSpot and
        // raises no error.
        const auto variant =
            theme::variantFromName(QString::fromLatin1(enumName(theme.second).data(),
                                                       static_cast<qsizetype>(enumName(theme.second).size())))
                .value_or(theme::Variant::tonalSpot);
        return theme::schemeFromSeed(seedColor(key, theme.first, system), variant,
                                     key.brightness == Brightness::dark);
    },
    true, notifyWhenUnequal<theme::ColorScheme>(), true);

} // namespace varnel::state
