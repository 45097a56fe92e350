#pragma once
// The derived containers: pure functions of the containers they watch, recomputed when a watched
// value (or the watched part of it) changes, and telling their watchers only of a value that differs.
// Layout and navigation, the proxies page, and setup, system proxy, tray and colour scheme.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "models/config.h"
#include "models/core/update_params.h"
#include "models/task_state.h"
#include "models/view_state.h"
#include "models/vm.h"
#include "state/framework/container.h"
#include "theme/scheme.h"

namespace varnel::state {

// ---- layout and navigation ----
extern const Provider<double> viewWidthProvider;
extern const Provider<ViewMode> viewModeProvider;
extern const Provider<bool> isMobileViewProvider;
extern const Provider<double> contentWidthProvider;
extern const Provider<double> overlayTopOffsetProvider;
extern const Provider<NavigationItemsState> navigationItemsStateProvider;
extern const Provider<NavigationItemsState> currentNavigationItemsStateProvider;
extern const Provider<NavigationState> navigationStateProvider;
extern const Provider<MoreToolsSelectorState> moreToolsSelectorStateProvider;
extern const Provider<DashboardState> dashboardStateProvider;
extern const Family<HotAction, HotKeyAction> getHotKeyActionProvider;

ViewMode viewModeOf(double width);

// ---- proxies page ----
struct DelayKey {
    QString proxyName;
    std::optional<QString> testUrl;

    bool operator==(const DelayKey&) const = default;
    // "(proxyName: x, testUrl: y)"
    QString toString() const;
};
std::size_t qHash(const DelayKey& key, std::size_t seed = 0);

extern const Provider<GroupsState> currentGroupsStateProvider;
extern const Family<QString, GroupsState> filterGroupsStateProvider;
extern const Provider<ProxiesListState> proxiesListStateProvider;
extern const Provider<ProxiesTabState> proxiesTabStateProvider;
extern const Provider<VM2<QStringList, std::optional<QString>>> proxiesTabControllerStateProvider;
extern const Provider<TextMap> selectedMapProvider;
extern const Provider<QSet<QString>> unfoldSetProvider;
extern const Provider<qint64> getProxiesColumnsProvider;
extern const Family<QString, std::optional<QString>> getProxyNameProvider;
extern const Family<QString, std::optional<QString>> getSelectedProxyNameProvider;
extern const Family<QString, SelectedProxyState> realSelectedProxyStateProvider;
extern const Family<std::optional<QString>, QString> realTestUrlProvider;
extern const Family<DelayKey, std::optional<qint64>> getDelayProvider;
extern const Family<Proxy, QString> getProxyDescProvider;

qint64 proxiesColumns(double contentWidth, ProxiesLayout layout);

// ---- setup, system proxy, tray, profiles page, colours ----
extern const Family<std::optional<qint64>, std::optional<Profile>> profileProvider;
extern const Provider<std::optional<Profile>> currentProfileProvider;
extern const Family<std::optional<qint64>, OverwriteType> overwriteTypeProvider;
extern const Family<std::optional<qint64>, AsyncValue<std::optional<Script>>> scriptProvider;
extern const Family<std::optional<qint64>, AsyncValue<SetupState>> setupStateProvider;
extern const Provider<std::optional<SetupState>> currentSetupStateProvider;
extern const Provider<UpdateParams> updateParamsProvider;
extern const Provider<bool> isStartProvider;
extern const Provider<ProxyState> proxyStateProvider;
extern const Provider<TrayState> trayStateProvider;
extern const Provider<VM3<bool, qint64, bool>> checkIpProvider;
extern const Provider<VM2<bool, bool>> autoSetSystemDnsStateProvider;
extern const Provider<VM3<bool, qint64, ProxiesSortType>> needUpdateGroupsProvider;
extern const Provider<ProfilesState> profilesStateProvider;

// Which service zone manages which profile (profile id -> "zone1" / "zone2"); the account layer sets
// it when the mapping changes. Built from the stored mapping.
extern const Provider<QHash<qint64, QString>> managedProfileZonesProvider;
// The profile order of the profiles page: zone 1's, zone 2's, then the others; each by order (a
// profile without one counting as its id + 1000), then id. A profile without a recorded zone takes
// the zone managedZoneGuess() recognises.
QList<Profile> sortProfilesForAccount(QList<Profile> profiles, const QHash<qint64, QString>& zones);
// The zone ("zone1", "zone2") a profile's label or URL host names; installed by the composition root
// from the account layer, which knows the zones. Default: none.
std::function<std::optional<QString>(const Profile&)>& managedZoneGuess();
qint64 profilesColumns(double contentWidth);

// The platform's colours the scheme falls back to; the application state sets them at start-up.
struct SystemColors {
    std::optional<quint32> lightPrimary; // primary of the system palette's light scheme
    std::optional<quint32> darkPrimary;
    quint32 accentColor = 0xFFD8C0C3u;

    bool operator==(const SystemColors&) const = default;
};
extern const Provider<SystemColors> systemColorsProvider;

struct ColorSchemeKey {
    Brightness brightness = Brightness::light;
    std::optional<quint32> color;
    bool ignoreConfig = false;

    bool operator==(const ColorSchemeKey&) const = default;
    QString toString() const;
};
std::size_t qHash(const ColorSchemeKey& key, std::size_t seed = 0);
extern const Family<ColorSchemeKey, theme::ColorScheme> genColorSchemeProvider;
// The seed colour genColorSchemeProvider uses.
quint32 seedColor(const ColorSchemeKey& key, std::optional<quint32> primaryColor, const SystemColors& system);

} // namespace varnel::state
