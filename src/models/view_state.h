#pragma once
// Records the application's logic hands to its views: selections of several state values that one
// view watches together (a watcher is told only when the selection changes by value), and small
// presentation records. Functions and view elements are held by shared pointer and compare by
// identity: two records are equal only when they hold the very same function or element.

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "common/enums.h"
#include "models/profile.h"
#include "models/record.h"
#include "models/reported.h"

namespace varnel {

VARNEL_ENUM(Brightness, light, dark)

template <typename F> using Shared = std::shared_ptr<const F>;
using Callback = Shared<std::function<void()>>;
using PageBuilder = Shared<std::function<QObject*(QObject* context)>>;
using ViewElement = Shared<QObject>;

// One page of the home shell's navigation.
struct NavigationItem {
    QString icon; // icon source
    PageLabel label = PageLabel::dashboard;
    std::optional<QString> description; // catalogue key of a one-line description
    PageBuilder builder;
    bool keep = true;
    std::optional<QString> path;
    QList<NavigationItemMode> modes;

    VARNEL_RECORD(NavigationItem, icon, label, description, builder, keep, path, modes)
};

struct TrayState {
    Mode mode = Mode::rule;
    qint64 port = 0;
    bool autoLaunch = false;
    bool systemProxy = false;
    bool tunEnable = false;
    bool isStart = false;
    std::optional<QString> locale;
    Brightness brightness = Brightness::light;
    QList<Group> groups;
    TextMap selectedMap;
    bool showTrayTitle = true;

    VARNEL_RECORD(TrayState, mode, port, autoLaunch, systemProxy, tunEnable, isStart, locale, brightness,
                  groups, selectedMap, showTrayTitle)
};

struct ProxyState {
    bool isStart = false;
    bool systemProxy = false;
    QStringList bassDomain;
    qint64 port = 0;

    VARNEL_RECORD(ProxyState, isStart, systemProxy, bassDomain, port)
};

struct NavigationItemsState {
    QList<NavigationItem> value;

    VARNEL_RECORD(NavigationItemsState, value)
};

struct NavigationState {
    PageLabel pageLabel = PageLabel::dashboard;
    QList<NavigationItem> navigationItems;
    ViewMode viewMode = ViewMode::mobile;
    std::optional<QString> locale;
    qint64 currentIndex = 0;

    // currentIndex: the position of the last entry showing the page, 0 when none does.
    static NavigationState make(PageLabel pageLabel, QList<NavigationItem> items, ViewMode viewMode,
                                std::optional<QString> locale);

    VARNEL_RECORD(NavigationState, pageLabel, navigationItems, viewMode, locale, currentIndex)
};

struct MoreToolsSelectorState {
    QList<NavigationItem> navigationItems;

    VARNEL_RECORD(MoreToolsSelectorState, navigationItems)
};

struct GroupsState {
    QList<Group> value;

    VARNEL_RECORD(GroupsState, value)
};

struct ProxiesListState {
    QList<Group> groups;
    QSet<QString> currentUnfoldSet;
    ProxyCardType proxyCardType = ProxyCardType::expand;
    qint64 columns = 1;

    VARNEL_RECORD(ProxiesListState, groups, currentUnfoldSet, proxyCardType, columns)
};

struct ProxiesTabState {
    QList<Group> groups;
    std::optional<QString> currentGroupName;
    ProxyCardType proxyCardType = ProxyCardType::expand;
    qint64 columns = 1;

    VARNEL_RECORD(ProxiesTabState, groups, currentGroupName, proxyCardType, columns)
};

struct ProxiesListHeaderSelectorState {
    double offset = 0; // never negative
    qint64 currentIndex = 0;

    VARNEL_RECORD(ProxiesListHeaderSelectorState, offset, currentIndex)
};

struct SelectedProxyState {
    QString proxyName;
    bool group = false;
    std::optional<QString> testUrl;

    VARNEL_RECORD(SelectedProxyState, proxyName, group, testUrl)
};

struct DashboardState {
    QList<DashboardWidget> dashboardWidgets;
    double contentWidth = 0;

    VARNEL_RECORD(DashboardState, dashboardWidgets, contentWidth)
};

struct ProfilesState {
    QList<Profile> profiles;
    std::optional<qint64> currentProfileId;
    qint64 columns = 1;

    VARNEL_RECORD(ProfilesState, profiles, currentProfileId, columns)
};

struct NetworkDetectionState {
    bool isLoading = true;
    std::optional<IpInfo> ipInfo;

    VARNEL_RECORD(NetworkDetectionState, isLoading, ipInfo)
};

struct AppBarSearchState {
    Shared<std::function<void(const QString&)>> onSearch;
    bool autoAddSearch = true;
    std::optional<QString> query; // none: not searching; empty: searching with nothing typed

    VARNEL_RECORD(AppBarSearchState, onSearch, autoAddSearch, query)
};

struct AppBarState {
    QList<ViewElement> actions;
    std::optional<AppBarSearchState> searchState;
    std::optional<QString> editState; // no page supplies one

    VARNEL_RECORD(AppBarState, actions, searchState, editState)
};

// One message of the status-message queue.
struct CommonMessage {
    QString id;
    QString text;
    std::chrono::microseconds duration = std::chrono::seconds(3);
    std::optional<std::pair<QString, Callback>> actionState;

    // A message with a fresh random id.
    static CommonMessage create(const QString& text);

    VARNEL_RECORD(CommonMessage, id, text, duration, actionState)
};

struct UpdatingMessage {
    QString label;
    QString message;

    VARNEL_RECORD(UpdatingMessage, label, message)
};

// One input of the add-or-edit dialog.
struct Field {
    QString label;
    QString value;
    // The error to show for a text, or none when it is acceptable; no validator accepts every text.
    Shared<std::function<std::optional<QString>(const QString&)>> validator;

    std::optional<QString> validate(const QString& text) const {
        return validator && *validator ? (*validator)(text) : std::nullopt;
    }

    VARNEL_RECORD(Field, label, value, validator)
};

// One entry of a popup menu: a plain holder without value equality.
struct PopupMenuItemData {
    QString label;
    std::function<void()> onPressed; // empty: dimmed and inert
    QString icon;
    bool danger = false;
    QList<PopupMenuItemData> subItems;

    // Choosing the entry: entries with sub-items open them and never run onPressed.
    bool opensSubmenu() const { return !subItems.isEmpty(); }
    bool enabled() const { return opensSubmenu() || static_cast<bool>(onPressed); }
    void choose() const {
        if (!opensSubmenu() && onPressed) {
            onPressed();
        }
    }
};

} // namespace varnel
