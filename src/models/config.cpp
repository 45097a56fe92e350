/*
 * Reads the settings document from JSON, writes it back, and makes changed copies of it and of its
 * sections. Loading starts at Config, which hands each nested object to that section's own
 * fromJson; a missing section keeps its default, while one of the wrong shape throws and ends the
 * whole load. Saving walks the same tree through toJson, so the two directions must agree on their
 * keys. The WebDAV password takes a separate path: toJson leaves it out, and storeDavPassword has
 * to be called to keep it.
 */
#include "models/config.h"

#include "models/copy_with.h"
#include "models/record_impl.h"
#include "models/secret_store.h"

namespace varnel {

// Serves twice: as the initial tiles of a new AppSettingProps and as the replacement for a stored
// list that holds an unknown tile.
QList<DashboardWidget> defaultDashboardWidgets() {
    return {DashboardWidget::networkSpeed, DashboardWidget::systemProxyButton, DashboardWidget::tunButton,
            DashboardWidget::outboundMode, DashboardWidget::networkDetection,  DashboardWidget::trafficUsage,
            DashboardWidget::intranetIp};
}

// Besides some public domains, the patterns name the local host and the private IPv4 ranges. The
// range 172.16 to 172.31 has no single wildcard, so it is spelled out: 16 to 19 one by one,
// "172.2*" for 20 to 29, then 30 and 31.
QStringList defaultBypassDomain() {
    return {QStringLiteral("*zhihu.com"),
            QStringLiteral("*zhimg.com"),
            QStringLiteral("*jd.com"),
            QStringLiteral("*360buyimg.com"),
            QStringLiteral("100ime-iat-api.xfyun.cn"),
            QStringLiteral("localhost"),
            QStringLiteral("*.local"),
            QStringLiteral("127.*"),
            QStringLiteral("10.*"),
            QStringLiteral("172.16.*"),
            QStringLiteral("172.17.*"),
            QStringLiteral("172.18.*"),
            QStringLiteral("172.19.*"),
            QStringLiteral("172.2*"),
            QStringLiteral("172.30.*"),
            QStringLiteral("172.31.*"),
            QStringLiteral("192.168.*")};
}

// The address answers with an empty HTTP 204, so a request to it tells whether the network works
// at almost no traffic.
QString defaultTestUrl() {
    return QStringLiteral("https://www.gstatic.com/generate_204");
}

namespace {

template <typename E> Json enumList(const QList<E>& values) {
    // Starting from an explicit array makes an empty list come out as [] and not as null. Null
    // would read back as a missing value, and a dashboard the user had emptied would return with
    // the default tiles.
    Json out = Json::array();
    for (E v : values) {
        out.push_back(json::enumJson(v));
    }
    return out;
}

// A present nested section must be an object; null or missing gives none.
const Json* section(const Json& json, std::string_view key) {
    // The result points into the caller's document and owns nothing, so it must not outlive that
    // document.
    const Json* v = json::field(json, key);
    if (v) {
        json::requireObject(*v, key);
    }
    return v;
}

} // namespace

QList<DashboardWidget> dashboardWidgetsSafeFormJson(const Json& json) {
    if (json.is_null()) {
        return defaultDashboardWidgets();
    }
    if (!json.is_array()) {
        json::fail("dashboardWidgets", "a list", json);
    }
    // An empty stored list passes through the loop untouched and stays empty; it is a valid choice
    // and does not bring the defaults back. Repeated tiles are kept as they are.
    QList<DashboardWidget> out;
    for (const Json& e : json) {
        std::optional<DashboardWidget> w;
        // The type is checked first because get_ref throws on a value that is not a string, and
        // such an element should lead to the default list instead.
        if (e.is_string()) {
            w = enumFromName<DashboardWidget>(std::string_view(e.get_ref<const std::string&>()));
        }
        // One bad element discards the tiles already collected: a list of two known names and one
        // unknown name gives the seven default tiles, not the two known ones.
        if (!w) {
            return defaultDashboardWidgets();
        }
        out.append(*w);
    }
    return out;
}

// ---- AppSettingProps -------------------------------------------------------------------------------

AppSettingProps AppSettingProps::copyWith(const Changes& c) const {
    AppSettingProps r = *this;
    // Only the fields listed here are carried over, so a field added to Changes must be added to
    // this list as well or its change is silently lost. The locale is doubly optional in Changes:
    // an empty outer value means "leave it", while a set outer value with an empty inner one
    // clears the locale.
    VARNEL_APPLY(r, c, locale, dashboardWidgets, onlyStatisticsProxy, autoLaunch, silentLaunch, autoRun,
                 openLogs, closeConnections, testUrl, isAnimateToPage, autoCheckUpdate, showLabel,
                 disclaimerAccepted, crashlyticsTip, crashlytics, minimizeOnExit, hidden, developerMode,
                 restoreStrategy, showTrayTitle);
    return r;
}

AppSettingProps AppSettingProps::fromJson(const Json& j) {
    json::requireObject(j, "appSettingProps");
    // A default-built record supplies the fallbacks, which keeps the header's initialisers the one
    // place where these defaults are set.
    const AppSettingProps d;
    const Json* tiles = json::field(j, "dashboardWidgets");
    // Designated initialisers must follow the order in which the struct declares its members; a
    // new field goes to the same position in both.
    return AppSettingProps{
        .locale = json::getOptText(j, "locale"),
        .dashboardWidgets = tiles ? dashboardWidgetsSafeFormJson(*tiles) : d.dashboardWidgets,
        .onlyStatisticsProxy = json::getBool(j, "onlyStatisticsProxy", d.onlyStatisticsProxy),
        .autoLaunch = json::getBool(j, "autoLaunch", d.autoLaunch),
        .silentLaunch = json::getBool(j, "silentLaunch", d.silentLaunch),
        .autoRun = json::getBool(j, "autoRun", d.autoRun),
        .openLogs = json::getBool(j, "openLogs", d.openLogs),
        .closeConnections = json::getBool(j, "closeConnections", d.closeConnections),
        .testUrl = json::getText(j, "testUrl", d.testUrl),
        .isAnimateToPage = json::getBool(j, "isAnimateToPage", d.isAnimateToPage),
        .autoCheckUpdate = json::getBool(j, "autoCheckUpdate", d.autoCheckUpdate),
        .showLabel = json::getBool(j, "showLabel", d.showLabel),
        .disclaimerAccepted = json::getBool(j, "disclaimerAccepted", d.disclaimerAccepted),
        .crashlyticsTip = json::getBool(j, "crashlyticsTip", d.crashlyticsTip),
        .crashlytics = json::getBool(j, "crashlytics", d.crashlytics),
        .minimizeOnExit = json::getBool(j, "minimizeOnExit", d.minimizeOnExit),
        .hidden = json::getBool(j, "hidden", d.hidden),
        .developerMode = json::getBool(j, "developerMode", d.developerMode),
        .restoreStrategy = json::getEnum(j, "restoreStrategy", d.restoreStrategy),
        .showTrayTitle = json::getBool(j, "showTrayTitle", d.showTrayTitle),
    };
}

AppSettingProps AppSettingProps::safeFromJson(const Json& json) {
    // Null has to be caught here, because fromJson insists on an object.
    return json.is_null() ? AppSettingProps() : fromJson(json);
}

Json AppSettingProps::toJson() const {
    // These keys are the ones fromJson looks up. A key changed on one side only raises no error:
    // the setting just falls back to its default at the next load. A locale that is not set is
    // written as null and reads back as not set.
    return Json{{"locale", json::optional(locale)},
                {"dashboardWidgets", enumList(dashboardWidgets)},
                {"onlyStatisticsProxy", onlyStatisticsProxy},
                {"autoLaunch", autoLaunch},
                {"silentLaunch", silentLaunch},
                {"autoRun", autoRun},
                {"openLogs", openLogs},
                {"closeConnections", closeConnections},
                {"testUrl", testUrl},
                {"isAnimateToPage", isAnimateToPage},
                {"autoCheckUpdate", autoCheckUpdate},
                {"showLabel", showLabel},
                {"disclaimerAccepted", disclaimerAccepted},
                {"crashlyticsTip", crashlyticsTip},
                {"crashlytics", crashlytics},
                {"minimizeOnExit", minimizeOnExit},
                {"hidden", hidden},
                {"developerMode", developerMode},
                {"restoreStrategy", json::enumJson(restoreStrategy)},
                {"showTrayTitle", showTrayTitle}};
}

VARNEL_RECORD_IMPL(AppSettingProps)

// ---- NetworkProps ----------------------------------------------------------------------------------

NetworkProps NetworkProps::copyWith(const Changes& c) const {
    NetworkProps r = *this;
    VARNEL_APPLY(r, c, systemProxy, bypassDomain, routeMode, autoSetSystemDns, appendSystemDns);
    return r;
}

NetworkProps NetworkProps::fromJson(const Json& j) {
    // Config already skips a null section before it gets here, so this branch serves callers that
    // pass a value directly. It must stay ahead of requireObject, which accepts objects only.
    if (j.is_null()) {
        return {};
    }
    json::requireObject(j, "networkProps");
    const NetworkProps d;
    return NetworkProps{
        .systemProxy = json::getBool(j, "systemProxy", d.systemProxy),
        .bypassDomain = json::getTextList(j, "bypassDomain", d.bypassDomain),
        .routeMode = json::getEnum(j, "routeMode", d.routeMode),
        .autoSetSystemDns = json::getBool(j, "autoSetSystemDns", d.autoSetSystemDns),
        .appendSystemDns = json::getBool(j, "appendSystemDns", d.appendSystemDns),
    };
}

Json NetworkProps::toJson() const {
    return Json{{"systemProxy", systemProxy},
                {"bypassDomain", json::textList(bypassDomain)},
                {"routeMode", json::enumJson(routeMode)},
                {"autoSetSystemDns", autoSetSystemDns},
                {"appendSystemDns", appendSystemDns}};
}

VARNEL_RECORD_IMPL(NetworkProps)

// ---- AccessControlProps / VpnProps -----------------------------------------------------------------

AccessControlProps AccessControlProps::copyWith(const Changes& c) const {
    AccessControlProps r = *this;
    VARNEL_APPLY(r, c, enable, mode, acceptList, rejectList, sort, isFilterSystemApp, isFilterNonInternetApp);
    return r;
}

AccessControlProps AccessControlProps::fromJson(const Json& j) {
    // Unlike its neighbours this reader has no branch for null; VpnProps::fromJson filters null
    // out through section() before calling it.
    json::requireObject(j, "accessControlProps");
    const AccessControlProps d;
    return AccessControlProps{
        .enable = json::getBool(j, "enable", d.enable),
        .mode = json::getEnum(j, "mode", d.mode),
        .acceptList = json::getTextList(j, "acceptList", d.acceptList),
        .rejectList = json::getTextList(j, "rejectList", d.rejectList),
        .sort = json::getEnum(j, "sort", d.sort),
        .isFilterSystemApp = json::getBool(j, "isFilterSystemApp", d.isFilterSystemApp),
        .isFilterNonInternetApp = json::getBool(j, "isFilterNonInternetApp", d.isFilterNonInternetApp),
    };
}

Json AccessControlProps::toJson() const {
    return Json{{"enable", enable},
                {"mode", json::enumJson(mode)},
                {"acceptList", json::textList(acceptList)},
                {"rejectList", json::textList(rejectList)},
                {"sort", json::enumJson(sort)},
                {"isFilterSystemApp", isFilterSystemApp},
                {"isFilterNonInternetApp", isFilterNonInternetApp}};
}

VARNEL_RECORD_IMPL(AccessControlProps)

VpnProps VpnProps::copyWith(const Changes& c) const {
    VpnProps r = *this;
    VARNEL_APPLY(r, c, enable, systemProxy, ipv6, allowBypass, dnsHijacking, accessControlProps);
    return r;
}

VpnProps VpnProps::fromJson(const Json& j) {
    if (j.is_null()) {
        return {};
    }
    json::requireObject(j, "vpnProps");
    const VpnProps d;
    // The nested section is looked up and checked for its shape before the record is built. When
    // it is missing or null, the access rules take their defaults and the other VPN fields are
    // still read.
    const Json* access = section(j, "accessControlProps");
    return VpnProps{
        .enable = json::getBool(j, "enable", d.enable),
        .systemProxy = json::getBool(j, "systemProxy", d.systemProxy),
        .ipv6 = json::getBool(j, "ipv6", d.ipv6),
        .allowBypass = json::getBool(j, "allowBypass", d.allowBypass),
        .dnsHijacking = json::getBool(j, "dnsHijacking", d.dnsHijacking),
        .accessControlProps = access ? AccessControlProps::fromJson(*access) : d.accessControlProps,
    };
}

Json VpnProps::toJson() const {
    return Json{{"enable", enable},
                {"systemProxy", systemProxy},
                {"ipv6", ipv6},
                {"allowBypass", allowBypass},
                {"dnsHijacking", dnsHijacking},
                {"accessControlProps", accessControlProps.toJson()}};
}

VARNEL_RECORD_IMPL(VpnProps)

// ---- WindowProps -----------------------------------------------------------------------------------

WindowProps WindowProps::copyWith(const Changes& c) const {
    WindowProps r = *this;
    // The position fields are doubly optional in Changes, so a caller can clear a stored top or
    // left as well as leave it alone.
    VARNEL_APPLY(r, c, width, height, top, left);
    return r;
}

QSizeF WindowProps::size() const {
    // Both sides are replaced together: a stored 800 by 0 opens as 650 by 570, not as 800 by 570.
    // A new record holds 0 by 0 and so takes this path too, which lets zero stand for "no size
    // stored yet".
    if (width <= 0 || height <= 0) {
        return QSizeF(650, 570);
    }
    return QSizeF(width, height);
}

WindowProps WindowProps::fromJson(const Json& j) {
    if (j.is_null()) {
        return {};
    }
    json::requireObject(j, "windowProps");
    // The stored numbers are taken as they are, even zero or negative ones; size() deals with
    // those when the window is opened. A missing position stays empty, which keeps it distinct
    // from a real position of 0.
    return WindowProps{
        .width = json::getReal(j, "width", 0),
        .height = json::getReal(j, "height", 0),
        .top = json::getOptReal(j, "top"),
        .left = json::getOptReal(j, "left"),
    };
}

Json WindowProps::toJson() const {
    return Json{
        {"width", width}, {"height", height}, {"top", json::optional(top)}, {"left", json::optional(left)}};
}

VARNEL_RECORD_IMPL(WindowProps)

// ---- ProxiesStyleProps -----------------------------------------------------------------------------

ProxiesStyleProps ProxiesStyleProps::copyWith(const Changes& c) const {
    ProxiesStyleProps r = *this;
    VARNEL_APPLY(r, c, type, sortType, layout, iconStyle, cardType);
    return r;
}

ProxiesStyleProps ProxiesStyleProps::fromJson(const Json& j) {
    if (j.is_null()) {
        return {};
    }
    json::requireObject(j, "proxiesStyleProps");
    // Each style falls back on its own, so a document that holds only some of these keys keeps
    // what it has and takes the rest from the defaults.
    const ProxiesStyleProps d;
    return ProxiesStyleProps{
        .type = json::getEnum(j, "type", d.type),
        .sortType = json::getEnum(j, "sortType", d.sortType),
        .layout = json::getEnum(j, "layout", d.layout),
        .iconStyle = json::getEnum(j, "iconStyle", d.iconStyle),
        .cardType = json::getEnum(j, "cardType", d.cardType),
    };
}

Json ProxiesStyleProps::toJson() const {
    return Json{{"type", json::enumJson(type)},
                {"sortType", json::enumJson(sortType)},
                {"layout", json::enumJson(layout)},
                {"iconStyle", json::enumJson(iconStyle)},
                {"cardType", json::enumJson(cardType)}};
}

VARNEL_RECORD_IMPL(ProxiesStyleProps)

// ---- DAVProps --------------------------------------------------------------------------------------

DAVProps DAVProps::copyWith(const Changes& c) const {
    DAVProps r = *this;
    VARNEL_APPLY(r, c, uri, user, password, fileName);
    return r;
}

DAVProps DAVProps::fromJson(const Json& j) {
    json::requireObject(j, "davProps");
    // There is no default account to fall back on: without an address and a user the section is an
    // error, and through Config::fromJson that error fails the whole document. The fallback file
    // name repeats the header's initialiser, so change both together.
    return DAVProps{
        .uri = json::requireText(j, "uri"),
        .user = json::requireText(j, "user"),
        .password = json::getText(j, "password"),
        .fileName = json::getText(j, "fileName", QStringLiteral("backup.zip")),
    };
}

Json DAVProps::toJson() const {
    // An account that goes through JSON comes back without its password, so whoever loads it has
    // to fill the password in from the secret store.
    return Json{{"uri", uri}, {"user", user}, {"fileName", fileName}};
}

VARNEL_RECORD_IMPL(DAVProps)

// ---- HotKeyAction ----------------------------------------------------------------------------------

HotKeyAction HotKeyAction::copyWith(const Changes& c) const {
    HotKeyAction r = *this;
    VARNEL_APPLY(r, c, action, key, modifiers);
    return r;
}

HotKeyAction HotKeyAction::fromJson(const Json& j) {
    json::requireObject(j, "hotKeyActions");
    // A set makes repeated modifiers in the document collapse into one, and a missing list leaves
    // it empty, which means the key alone.
    QSet<KeyboardModifier> modifiers;
    if (const Json* list = json::field(j, "modifiers")) {
        if (!list->is_array()) {
            json::fail("modifiers", "a list", *list);
        }
        for (const Json& e : *list) {
            modifiers.insert(json::toEnum<KeyboardModifier>(e, "modifiers"));
        }
    }
    // The action has no sensible fallback and is required, while a hot key without a key is valid
    // and is kept with an empty value.
    return HotKeyAction{
        .action = json::requireEnum<HotAction>(j, "action"),
        .key = json::getOptInt(j, "key"),
        .modifiers = std::move(modifiers),
    };
}

Json HotKeyAction::toJson() const {
    // Sets are written as lists; index order keeps the written form stable.
    Json mods = Json::array();
    // The loop runs over the enum and not over the set because QSet has no defined order, and Qt's
    // hash seed can change it from one run to the next. Equal sets therefore give equal JSON.
    for (KeyboardModifier m : enumValues<KeyboardModifier>()) {
        if (modifiers.contains(m)) {
            mods.push_back(json::enumJson(m));
        }
    }
    return Json{
        {"action", json::enumJson(action)}, {"key", json::optional(key)}, {"modifiers", std::move(mods)}};
}

VARNEL_RECORD_IMPL(HotKeyAction)

// ---- Config ----------------------------------------------------------------------------------------

Config Config::copyWith(const Changes& c) const {
    Config r = *this;
    // Changes holds whole sections, so altering one nested setting takes two steps: copyWith on
    // the section, then copyWith here with the result. The account is doubly optional, and a set
    // outer value with an empty inner one removes it.
    VARNEL_APPLY(r, c, currentProfileId, overrideDns, hotKeyActions, appSettingProps, davProps, networkProps,
                 vpnProps, themeProps, proxiesStyleProps, windowProps, patchKestrixConfig);
    return r;
}

Config Config::fromJson(const Json& j) {
    json::requireObject(j, "config");
    // Reading begins with an all-default document and overwrites only what is present, so an empty
    // object gives the same result as Config(). The record is local, so a throw further down
    // leaves the caller with no half-read settings.
    Config r;
    r.currentProfileId = json::getOptInt(j, "currentProfileId");
    r.overrideDns = json::getBool(j, "overrideDns", false);
    if (const Json* list = json::field(j, "hotKeyActions")) {
        if (!list->is_array()) {
            json::fail("hotKeyActions", "a list", *list);
        }
        // The order of the list is kept and duplicates are not merged. One hot key that cannot be
        // read throws and so rejects the document, not just that entry.
        for (const Json& e : *list) {
            r.hotKeyActions.append(HotKeyAction::fromJson(e));
        }
    }
    if (const Json* v = section(j, "appSettingProps")) {
        r.appSettingProps = AppSettingProps::fromJson(*v);
    }
    // When the section is missing or null the account stays empty, which means that no WebDAV
    // account is set up; an account with blank fields is never made up in its place.
    if (const Json* v = section(j, "davProps")) {
        r.davProps = DAVProps::fromJson(*v);
    }
    if (const Json* v = section(j, "networkProps")) {
        r.networkProps = NetworkProps::fromJson(*v);
    }
    if (const Json* v = section(j, "vpnProps")) {
        r.vpnProps = VpnProps::fromJson(*v);
    }
    if (const Json* v = section(j, "themeProps")) {
        r.themeProps = ThemeProps::safeFromJson(*v);
    }
    if (const Json* v = section(j, "proxiesStyleProps")) {
        r.proxiesStyleProps = ProxiesStyleProps::fromJson(*v);
    }
    if (const Json* v = section(j, "windowProps")) {
        r.windowProps = WindowProps::fromJson(*v);
    }
    if (const Json* v = section(j, "patchKestrixConfig")) {
        r.patchKestrixConfig = KestrixConfig::fromJson(*v);
    }
    return r;
}

Config Config::realFromJson(const Json& json) {
    // Covers the case where no document has been stored yet; fromJson itself would refuse null.
    return json.is_null() ? Config() : fromJson(json);
}

Json Config::toJson() const {
    // As in enumList, the explicit array writes "no hot keys" as [].
    Json hotkeys = Json::array();
    for (const HotKeyAction& h : hotKeyActions) {
        hotkeys.push_back(h.toJson());
    }
    // An absent account is written as null, which section() turns back into "no account" on
    // reading. Both branches of that choice must have the type Json, hence the explicit
    // Json(nullptr).
    return Json{{"currentProfileId", json::optional(currentProfileId)},
                {"overrideDns", overrideDns},
                {"hotKeyActions", std::move(hotkeys)},
                {"appSettingProps", appSettingProps.toJson()},
                {"davProps", davProps ? davProps->toJson() : Json(nullptr)},
                {"networkProps", networkProps.toJson()},
                {"vpnProps", vpnProps.toJson()},
                {"themeProps", themeProps.toJson()},
                {"proxiesStyleProps", proxiesStyleProps.toJson()},
                {"windowProps", windowProps.toJson()},
                {"patchKestrixConfig", patchKestrixConfig.toJson()}};
}

VARNEL_RECORD_IMPL(Config)

// ---- the WebDAV password and the protected store ---------------------------------------------------

void storeDavPassword(const std::optional<DAVProps>& davProps, SecretStore& secrets) {
    const QString key = QString::fromLatin1(kDavPasswordSecretKey);
    // The account is tested before its password is touched, since reading through an empty
    // optional is undefined. An account whose password is empty counts as having none and ends in
    // the removal below, so the password must be filled in before an account loaded from JSON is
    // passed here.
    if (davProps && !davProps->password.isEmpty()) {
        // Comparing first avoids a needless write to the store when another part of the account,
        // such as the file name, is all that changed.
        if (secrets.get(key) != davProps->password) {
            secrets.put(key, davProps->password);
        }
    } else {
        // There is one key for the one account, so this keeps a password from outliving the
        // account it belonged to.
        secrets.remove(key);
    }
}

} // namespace varnel
