#pragma once
// The settings document `Config` and its sections: everything the user sets that is not a profile,
// a rule or a script. Stored as JSON under "config" in the key-value store and as "config.json" in
// backups. The WebDAV password is never part of the JSON or the text form: it lives in the
// protected secret store (storeDavPassword; Preferences moves a clear-text password of an older
// version into the store when it reads the document).

#include <QList>
#include <QSet>
#include <QSizeF>
#include <QStringList>

#include <optional>

#include "common/enums.h"
#include "models/json.h"
#include "models/kestrix_config.h"
#include "models/record.h"
#include "models/theme_props.h"

namespace varnel {

class SecretStore;

QList<DashboardWidget> defaultDashboardWidgets();
QStringList defaultBypassDomain();
QString defaultTestUrl();

// The tiles of a stored list; any element that is not a tile name gives the default list. Null gives
// the default list too; a value that is not a list throws.
QList<DashboardWidget> dashboardWidgetsSafeFormJson(const Json& json);

struct AppSettingProps {
    std::optional<QString> locale;
    QList<DashboardWidget> dashboardWidgets = defaultDashboardWidgets();
    bool onlyStatisticsProxy = false;
    bool autoLaunch = false;
    bool silentLaunch = false;
    bool autoRun = false;
    bool openLogs = false;
    bool closeConnections = true;
    QString testUrl = defaultTestUrl();
    bool isAnimateToPage = true;
    bool autoCheckUpdate = true;
    bool showLabel = false;
    bool disclaimerAccepted = false;
    bool crashlyticsTip = false;
    bool crashlytics = false;
    bool minimizeOnExit = true;
    bool hidden = false;
    bool developerMode = false;
    RestoreStrategy restoreStrategy = RestoreStrategy::compatible;
    bool showTrayTitle = true;

    struct Changes {
        std::optional<std::optional<QString>> locale;
        std::optional<QList<DashboardWidget>> dashboardWidgets;
        std::optional<bool> onlyStatisticsProxy;
        std::optional<bool> autoLaunch;
        std::optional<bool> silentLaunch;
        std::optional<bool> autoRun;
        std::optional<bool> openLogs;
        std::optional<bool> closeConnections;
        std::optional<QString> testUrl;
        std::optional<bool> isAnimateToPage;
        std::optional<bool> autoCheckUpdate;
        std::optional<bool> showLabel;
        std::optional<bool> disclaimerAccepted;
        std::optional<bool> crashlyticsTip;
        std::optional<bool> crashlytics;
        std::optional<bool> minimizeOnExit;
        std::optional<bool> hidden;
        std::optional<bool> developerMode;
        std::optional<RestoreStrategy> restoreStrategy;
        std::optional<bool> showTrayTitle;
    };
    AppSettingProps copyWith(const Changes& changes) const;

    static AppSettingProps fromJson(const Json& json);
    // Null gives the all-default section; otherwise fromJson, whose failures pass on.
    static AppSettingProps safeFromJson(const Json& json);
    Json toJson() const;

    VARNEL_RECORD(AppSettingProps, locale, dashboardWidgets, onlyStatisticsProxy, autoLaunch, silentLaunch,
                  autoRun, openLogs, closeConnections, testUrl, isAnimateToPage, autoCheckUpdate, showLabel,
                  disclaimerAccepted, crashlyticsTip, crashlytics, minimizeOnExit, hidden, developerMode,
                  restoreStrategy, showTrayTitle)
};

struct NetworkProps {
    bool systemProxy = true;
    QStringList bypassDomain = defaultBypassDomain();
    RouteMode routeMode = RouteMode::config;
    bool autoSetSystemDns = true;
    bool appendSystemDns = false;

    struct Changes {
        std::optional<bool> systemProxy;
        std::optional<QStringList> bypassDomain;
        std::optional<RouteMode> routeMode;
        std::optional<bool> autoSetSystemDns;
        std::optional<bool> appendSystemDns;
    };
    NetworkProps copyWith(const Changes& changes) const;

    // Null gives the all-default section.
    static NetworkProps fromJson(const Json& json);
    Json toJson() const;

    VARNEL_RECORD(NetworkProps, systemProxy, bypassDomain, routeMode, autoSetSystemDns, appendSystemDns)
};

struct AccessControlProps {
    bool enable = false;
    AccessControlMode mode = AccessControlMode::rejectSelected;
    QStringList acceptList;
    QStringList rejectList;
    AccessSortType sort = AccessSortType::none;
    bool isFilterSystemApp = true;
    bool isFilterNonInternetApp = true;

    struct Changes {
        std::optional<bool> enable;
        std::optional<AccessControlMode> mode;
        std::optional<QStringList> acceptList;
        std::optional<QStringList> rejectList;
        std::optional<AccessSortType> sort;
        std::optional<bool> isFilterSystemApp;
        std::optional<bool> isFilterNonInternetApp;
    };
    AccessControlProps copyWith(const Changes& changes) const;

    static AccessControlProps fromJson(const Json& json);
    Json toJson() const;

    VARNEL_RECORD(AccessControlProps, enable, mode, acceptList, rejectList, sort, isFilterSystemApp,
                  isFilterNonInternetApp)
};

// The platform VPN mode; stored and carried, nothing acts on it on this platform.
struct VpnProps {
    bool enable = true;
    bool systemProxy = true;
    bool ipv6 = false;
    bool allowBypass = true;
    bool dnsHijacking = false;
    AccessControlProps accessControlProps;

    struct Changes {
        std::optional<bool> enable;
        std::optional<bool> systemProxy;
        std::optional<bool> ipv6;
        std::optional<bool> allowBypass;
        std::optional<bool> dnsHijacking;
        std::optional<AccessControlProps> accessControlProps;
    };
    VpnProps copyWith(const Changes& changes) const;

    // Null gives the all-default section.
    static VpnProps fromJson(const Json& json);
    Json toJson() const;

    VARNEL_RECORD(VpnProps, enable, systemProxy, ipv6, allowBypass, dnsHijacking, accessControlProps)
};

struct WindowProps {
    double width = 0;
    double height = 0;
    std::optional<double> top;
    std::optional<double> left;

    struct Changes {
        std::optional<double> width;
        std::optional<double> height;
        std::optional<std::optional<double>> top;
        std::optional<std::optional<double>> left;
    };
    WindowProps copyWith(const Changes& changes) const;

    // The size to open the window with: the stored one, or 650 x 570 when either side is not positive.
    QSizeF size() const;

    // Null gives the all-default section.
    static WindowProps fromJson(const Json& json);
    Json toJson() const;

    VARNEL_RECORD(WindowProps, width, height, top, left)
};

struct ProxiesStyleProps {
    ProxiesType type = ProxiesType::tab;
    ProxiesSortType sortType = ProxiesSortType::none;
    ProxiesLayout layout = ProxiesLayout::standard;
    ProxiesIconStyle iconStyle = ProxiesIconStyle::standard;
    ProxyCardType cardType = ProxyCardType::expand;

    struct Changes {
        std::optional<ProxiesType> type;
        std::optional<ProxiesSortType> sortType;
        std::optional<ProxiesLayout> layout;
        std::optional<ProxiesIconStyle> iconStyle;
        std::optional<ProxyCardType> cardType;
    };
    ProxiesStyleProps copyWith(const Changes& changes) const;

    // Null gives the all-default section.
    static ProxiesStyleProps fromJson(const Json& json);
    Json toJson() const;

    VARNEL_RECORD(ProxiesStyleProps, type, sortType, layout, iconStyle, cardType)
};

// The WebDAV account of backups. The password takes part in equality (a changed password must be
// saved) but is written neither to JSON nor to the text form.
struct DAVProps {
    QString uri;
    QString user;
    QString password;
    QString fileName = QStringLiteral("backup.zip");

    struct Changes {
        std::optional<QString> uri;
        std::optional<QString> user;
        std::optional<QString> password;
        std::optional<QString> fileName;
    };
    DAVProps copyWith(const Changes& changes) const;

    // "uri" and "user" are required; a "password" left by an older version is read into the record.
    static DAVProps fromJson(const Json& json);
    Json toJson() const;

    VARNEL_RECORD(DAVProps, uri, user, fileName)
};

struct HotKeyAction {
    HotAction action = HotAction::start;
    std::optional<qint64> key; // USB HID usage of the physical key
    QSet<KeyboardModifier> modifiers;

    struct Changes {
        std::optional<HotAction> action;
        std::optional<std::optional<qint64>> key;
        std::optional<QSet<KeyboardModifier>> modifiers;
    };
    HotKeyAction copyWith(const Changes& changes) const;

    static HotKeyAction fromJson(const Json& json);
    Json toJson() const;

    VARNEL_RECORD(HotKeyAction, action, key, modifiers)
};

struct Config {
    std::optional<qint64> currentProfileId;
    bool overrideDns = false;
    QList<HotKeyAction> hotKeyActions;
    AppSettingProps appSettingProps;
    std::optional<DAVProps> davProps;
    NetworkProps networkProps;
    VpnProps vpnProps;
    ThemeProps themeProps = defaultThemeProps();
    ProxiesStyleProps proxiesStyleProps;
    WindowProps windowProps;
    KestrixConfig patchKestrixConfig = defaultKestrixConfig();

    struct Changes {
        std::optional<std::optional<qint64>> currentProfileId;
        std::optional<bool> overrideDns;
        std::optional<QList<HotKeyAction>> hotKeyActions;
        std::optional<AppSettingProps> appSettingProps;
        std::optional<std::optional<DAVProps>> davProps;
        std::optional<NetworkProps> networkProps;
        std::optional<VpnProps> vpnProps;
        std::optional<ThemeProps> themeProps;
        std::optional<ProxiesStyleProps> proxiesStyleProps;
        std::optional<WindowProps> windowProps;
        std::optional<KestrixConfig> patchKestrixConfig;
    };
    Config copyWith(const Changes& changes) const;

    // Throws JsonReadError when a present value has the wrong shape.
    static Config fromJson(const Json& json);
    // Null gives the all-default document; otherwise fromJson.
    static Config realFromJson(const Json& json);
    Json toJson() const;

    VARNEL_RECORD(Config, currentProfileId, overrideDns, hotKeyActions, appSettingProps, davProps,
                  networkProps, vpnProps, themeProps, proxiesStyleProps, windowProps, patchKestrixConfig)
};

// The key of the WebDAV password in the protected secret store.
inline constexpr auto kDavPasswordSecretKey = "settings.davPassword";

// Saving the settings keeps the protected store in step: the account's password is stored, and
// removed when there is no account or no password.
void storeDavPassword(const std::optional<DAVProps>& davProps, SecretStore& secrets);

} // namespace varnel
