/*
 * Turns the remote configuration document into complete settings for the two zones, and supplies
 * the built-in settings that stand behind it. AuthRemoteConfig::fromJson finds the source object
 * of a zone and hands it to AuthZoneConfig::fromJson, which reads it over AuthZoneConfig::builtin,
 * so a link, rule source or API address that is missing or refused takes the built-in value. The
 * fallback API address and the subscription hosts are the exception: they stay empty when the
 * document has none. The effective accessors and endpointCandidates work out their results from
 * the stored fields at the time of the call, so a field changed later still counts.
 */
#include "auth/remote_config.h"

#include <QSet>
#include <QUrl>

#include "auth/announcements.h"
#include "auth/builtin_values.h"
#include "auth/json_values.h"
#include "auth/url_policy.h"
#include "common/text.h"
#include "models/record_impl.h"

namespace varnel {

VARNEL_RECORD_IMPL(AuthAnnouncement)
VARNEL_RECORD_IMPL(AuthLinks)
VARNEL_RECORD_IMPL(AuthRuleContract)
VARNEL_RECORD_IMPL(AuthUpdateManifest)
VARNEL_RECORD_IMPL(AuthEndpointCandidate)
VARNEL_RECORD_IMPL(AuthZoneConfig)
VARNEL_RECORD_IMPL(AuthRemoteConfig)

namespace {

// The result is trimmed whichever side it comes from: "  " and " a " give "a". Two blank texts
// give an empty string, so the merges built on this cannot bring in a value of spaces alone.
QString takeFirstString(const QString& first, const QString& second) {
    const QString a = first.trimmed();
    return a.isEmpty() ? second.trimmed() : a;
}

// Pointers let the callers list fields of a record without copying the strings. Whitespace alone
// counts as blank, in line with takeFirstString.
bool anyNonBlank(std::initializer_list<const QString*> texts) {
    for (const QString* text : texts) {
        if (!text->trimmed().isEmpty()) {
            return true;
        }
    }
    return false;
}

// The parameter is a copy because it is shortened in place. A text made only of slashes ends up
// empty, which _hashRouteUrl then treats as having no base.
QString stripTrailingSlashes(QString text) {
    while (text.endsWith(QLatin1Char('/'))) {
        text.chop(1);
    }
    return text;
}

// A function static gives a reference that stays valid, so callers can write "found ? *found :
// emptyObject()" with an lvalue on both sides. The document is then not copied, and pointers taken
// into it point at the original.
const Json& emptyObject() {
    static const Json empty = Json::object();
    return empty;
}

// A rule source of the document: a built-in set, or a URL the endpoint policy accepts (a remote rule
// set over plain http could be swapped on the way and steer every connection of the profile).
std::optional<QString> acceptedRuleSource(const std::optional<QString>& source) {
    if (source && source->trimmed().startsWith(QLatin1String("builtin://"))) {
        return source->trimmed();
    }
    return auth::acceptedEndpointUrl(source);
}

} // namespace

// ---- announcement and links ------------------------------------------------------------------------

bool AuthAnnouncement::hasContent() const {
    // popupOnce does not count: readAnnouncement gives it a value even when it found no text at
    // all, so it says nothing about whether there is an announcement.
    return anyNonBlank({&id, &version, &title, &message, &url});
}

// Covers the six fields untrimmed, so a change in any of them, even of spaces, gives another
// signature.
QString AuthAnnouncement::signature() const {
    Json object = Json::object();
    object["id"] = id;
    object["version"] = version;
    object["title"] = title;
    object["message"] = message;
    object["url"] = url;
    object["popupOnce"] = popupOnce;
    return QString::fromStdString(object.dump());
}

// Identifies an announcement by its id, else its version, else its whole content. The prefixes
// keep the kinds apart: id "3" gives "id:3" and version "3" gives "version:3". While an id is set,
// editing the title or message leaves the token as it was; a new token then needs a new id.
QString AuthAnnouncement::readToken() const {
    if (!id.trimmed().isEmpty()) {
        return QStringLiteral("id:") + id.trimmed();
    }
    if (!version.trimmed().isEmpty()) {
        return QStringLiteral("version:") + version.trimmed();
    }
    return signature();
}

// The texts are merged one by one, but a flag has no blank state, so popupOnce comes from this
// side as soon as it has any text. For example, title "A" with popupOnce false, merged with id "7"
// and popupOnce true, gives id "7", title "A" and popupOnce false.
AuthAnnouncement AuthAnnouncement::merge(const AuthAnnouncement& other) const {
    return AuthAnnouncement{
        .id = takeFirstString(id, other.id),
        .version = takeFirstString(version, other.version),
        .title = takeFirstString(title, other.title),
        .message = takeFirstString(message, other.message),
        .url = takeFirstString(url, other.url),
        .popupOnce = hasContent() ? popupOnce : other.popupOnce,
    };
}

// Converted on each call; the stored title stays as it was read, so signature() and merge() keep
// working on the original text.
QString AuthAnnouncement::displayTitle() const {
    return outsideLine(auth::announcementPlainText(title));
}

namespace {

// Counts UTF-16 units, and the ellipsis is part of the limit: 12 units with a limit of 10 become 9
// units and the ellipsis. The limit must be at least 1, since a negative length makes
// QString::left return the whole text.
QString cutText(const QString& text, qsizetype limit) {
    if (text.size() <= limit) {
        return text;
    }
    qsizetype end = limit - 1; // room for the ellipsis
    // A cut between the halves of a surrogate pair would leave a lone high surrogate, which is not
    // valid text. The half is dropped too, so the result can be one unit shorter than the limit.
    if (end > 0 && text[end - 1].isHighSurrogate()) {
        --end;
    }
    return text.left(end) + QChar(0x2026);
}

} // namespace

// The id and version are left alone, so readToken() is the same before and after as long as one of
// them is set. With neither, the token is the signature of the texts, and cutting them changes it;
// tokens to be compared must then come from the same form.
AuthAnnouncement AuthAnnouncement::bounded() const {
    AuthAnnouncement out = *this;
    out.title = cutText(title, kAnnouncementTitleLimit);
    out.message = cutText(message, kAnnouncementMessageLimit);
    // An address is dropped and not shortened, because a cut one would point somewhere else.
    if (url.size() > kAnnouncementUrlLimit) {
        out.url.clear();
    }
    return out;
}

QString AuthAnnouncement::displayMessage() const {
    return outsidePassage(auth::announcementPlainText(message));
}

bool AuthLinks::hasAuthLinks() const {
    return anyNonBlank({&home, &login, &register_, &forgotPassword});
}

// The home, login, register and password links belong to hasAuthLinks(); a zone that has only
// those offers no quick access.
bool AuthLinks::hasQuickAccess() const {
    return hasAnnouncement() || anyNonBlank({&invite, &store, &support, &telegram});
}

// Links are filled in one at a time, so the result can mix both sides. The announcement follows
// its own merge because of its flag.
AuthLinks AuthLinks::merge(const AuthLinks& other) const {
    return AuthLinks{
        .home = takeFirstString(home, other.home),
        .login = takeFirstString(login, other.login),
        .register_ = takeFirstString(register_, other.register_),
        .forgotPassword = takeFirstString(forgotPassword, other.forgotPassword),
        .invite = takeFirstString(invite, other.invite),
        .store = takeFirstString(store, other.store),
        .support = takeFirstString(support, other.support),
        .telegram = takeFirstString(telegram, other.telegram),
        .announcement = announcement.merge(other.announcement),
    };
}

// Trims the eight links, so one of spaces alone becomes empty. The pointers go into the copy,
// which leaves this object unchanged. The announcement is not touched; the one that
// AuthZoneConfig::fromJson stores was already trimmed by its merge.
AuthLinks AuthLinks::normalizeQuickAccess() const {
    AuthLinks out = *this;
    for (QString* link : {&out.home, &out.login, &out.register_, &out.forgotPassword, &out.invite, &out.store,
                          &out.support, &out.telegram}) {
        *link = link->trimmed();
    }
    return out;
}

// ---- contract and manifest -------------------------------------------------------------------------

AuthRuleContract AuthRuleContract::fromJson(const Json* object, const AuthRuleContract& fallback) {
    using namespace auth;
    // Anything but an object gives the fallback as a whole; from here on, the fallback is used
    // field by field.
    if (!_asMap(object)) {
        return fallback;
    }
    AuthRuleContract out;
    auto mode = _stringValue(member(object, "defaultMode"));
    if (!mode) {
        mode = _stringValue(member(object, "mode"));
    }
    // The fallback applies only when no mode was read. A mode text that is not recognised becomes
    // original, even if the fallback has another mode.
    out.defaultMode = mode ? _ruleModeFromString(*mode) : fallback.defaultMode;
    // A source that acceptedRuleSource refuses counts as missing, so the fallback's list stays in
    // use and the mode does not lose its source. The same holds for the two sources below.
    out.blacklistUrl = acceptedRuleSource(stringAt(object, {"blacklistUrl", "blacklist_url", "blacklist"}))
                           .value_or(fallback.blacklistUrl);
    out.whitelistUrl = acceptedRuleSource(stringAt(object, {"whitelistUrl", "whitelist_url", "whitelist"}))
                           .value_or(fallback.whitelistUrl);
    out.customUrl = acceptedRuleSource(stringAt(object, {"customUrl", "custom_url", "custom"}))
                        .value_or(fallback.customUrl);
    out.customEnabled = boolAt(
        object,
        {"customEnabled", "custom_enabled", "enableCustom", "enable_custom", "allowCustom", "allow_custom"},
        fallback.customEnabled);
    return out;
}

// original needs no source and so is offered in any case, first in the list. The custom mode can
// be switched on without a URL: the built-in contract has an empty customUrl but customEnabled
// set, and so yields original, blacklist, whitelist and custom.
QList<AuthRuleMode> AuthRuleContract::availableModes() const {
    QList<AuthRuleMode> modes{AuthRuleMode::original};
    if (!blacklistUrl.trimmed().isEmpty()) {
        modes.append(AuthRuleMode::blacklist);
    }
    if (!whitelistUrl.trimmed().isEmpty()) {
        modes.append(AuthRuleMode::whitelist);
    }
    if (customEnabled || !customUrl.trimmed().isEmpty()) {
        modes.append(AuthRuleMode::custom);
    }
    return modes;
}

// Writes the key names that fromJson asks for first, so a stored manifest can be read back; its
// download URL then passes the endpoint policy once more.
Json AuthUpdateManifest::toJson() const {
    return Json{{"latestVersion", latestVersion.toStdString()},
                {"downloadUrl", downloadUrl.toStdString()},
                {"releaseNotes", releaseNotes.toStdString()},
                {"minSupportedVersion", minSupportedVersion.toStdString()}};
}

AuthUpdateManifest AuthUpdateManifest::fromJson(const Json* object) {
    using namespace auth;
    // Null is expected here: AuthRemoteConfig::fromJson passes it on when the document has no
    // manifest for a platform.
    if (!_asMap(object)) {
        return {};
    }
    // Only the download URL goes through the endpoint policy. If it is refused, that field alone
    // is empty and the versions and notes are kept, so a manifest with a version need not have a
    // download.
    return AuthUpdateManifest{
        .latestVersion = stringAt(object, {"latestVersion", "version", "clientVersion", "orvaneVersion"})
                             .value_or(QString()),
        .downloadUrl =
            acceptedEndpointUrl(stringAt(object, {"downloadUrl", "download_url", "url"})).value_or(QString()),
        .releaseNotes = stringAt(object, {"releaseNotes", "release_notes", "notes"}).value_or(QString()),
        .minSupportedVersion =
            stringAt(object, {"minSupportedVersion", "min_supported_version"}).value_or(QString()),
    };
}

bool AuthUpdateManifest::isEmpty() const {
    return !anyNonBlank({&latestVersion, &downloadUrl, &releaseNotes, &minSupportedVersion});
}

// ---- endpoint candidate ----------------------------------------------------------------------------

QString AuthEndpointCandidate::preferenceKey() const {
    // The proxy is part of the key, so the same address reached directly and through a proxy gives
    // two keys: "<base>|direct" and "<base>|<proxy signature>".
    return normalizedBaseUrl() + QLatin1Char('|') +
           (bootstrapProxy ? bootstrapProxy->signature() : QStringLiteral("direct"));
}

bool AuthEndpointCandidate::isUsable() const {
    // A direct candidate needs only its address; one with a proxy needs both parts to be usable.
    return !normalizedBaseUrl().isEmpty() && (!bootstrapProxy || bootstrapProxy->isUsable());
}

// ---- helpers ---------------------------------------------------------------------------------------

QString auth::_hashRouteUrl(const QString& base, const QString& route) {
    // Slashes are removed on both sides of the joint, so base "B/" with route "/register" gives
    // "B/#/register". An empty route gives "B". An empty base gives an empty string and not a bare
    // "/#/register", and AuthZoneConfig::fromJson relies on that to choose the built-in link.
    const QString b = stripTrailingSlashes(base.trimmed());
    QString r = route.trimmed();
    while (r.startsWith(QLatin1Char('/'))) {
        r.remove(0, 1);
    }
    if (b.isEmpty()) {
        return QString();
    }
    if (r.isEmpty()) {
        return b;
    }
    return b + QStringLiteral("/#/") + r;
}

// The front ends of the zones use different routes for this page. The same pair stands in
// AuthSiteExtension::forgotPasswordUrl, which builds on the built-in web address instead of a
// given base, so a changed route has to be changed in both.
QString auth::_forgotPasswordRouteUrl(AuthSite site, const QString& base) {
    return _hashRouteUrl(base, site == AuthSite::zone1 ? QStringLiteral("reset")
                                                       : QStringLiteral("forgot-password"));
}

QString AuthSiteExtension::forgotPasswordUrl(AuthSite site) {
    return stripTrailingSlashes(authBuiltinValues().zone(site).webBaseUrl) +
           (site == AuthSite::zone1 ? QStringLiteral("/#/reset") : QStringLiteral("/#/forgot-password"));
}

QString AuthSiteExtension::registerUrl(AuthSite site) {
    return stripTrailingSlashes(authBuiltinValues().zone(site).webBaseUrl) + QStringLiteral("/#/register");
}

// A missing text and an unrecognised one both give unknown, which AuthZoneConfig::fromJson
// replaces with the zone's built-in type.
AuthBackendType auth::_backendTypeFromString(const std::optional<QString>& text) {
    const QString t = text.value_or(QString()).trimmed().toLower();
    if (t == QLatin1String("v2board")) {
        return AuthBackendType::v2board;
    }
    if (t == QLatin1String("xboard")) {
        return AuthBackendType::xboard;
    }
    return AuthBackendType::unknown;
}

// Has no unknown result, unlike the backend type: other texts give original, a mode that
// availableModes() lists whatever sources are set.
AuthRuleMode auth::_ruleModeFromString(const QString& text) {
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("blacklist")) {
        return AuthRuleMode::blacklist;
    }
    if (t == QLatin1String("whitelist")) {
        return AuthRuleMode::whitelist;
    }
    if (t == QLatin1String("custom")) {
        return AuthRuleMode::custom;
    }
    return AuthRuleMode::original;
}

bool auth::_looksLikeSingleZone(const Json& root) {
    if (!root.is_object()) {
        return false;
    }
    // One of these keys is enough, and only its presence counts, not its value. The names are
    // matched with case.
    for (const char* key :
         {"backendApiBaseUrl", "backend_api_base_url", "frontendBaseUrl", "frontend_base_url", "HomePage",
          "RemoteHosts", "remoteHosts", "TelegramGroup", "links", "announcement", "rules"}) {
        if (root.contains(key)) {
            return true;
        }
    }
    return false;
}

// The result points into zones or root, so both must outlive its use. The zones object is searched
// under the three names before the root is: a "1" inside zones wins over a "zone1" at the root.
// Null means that the document has nothing for this zone, and the caller then gets the built-in
// one.
const Json* auth::_resolveZoneSource(const Json& root, const Json& zones, AuthSite site) {
    const bool first = site == AuthSite::zone1;
    // The zone's name, its digit and its flavour word; first in the zones object, then in the root.
    for (const Json* object : {&zones, &root}) {
        const Json* source = first ? firstMapOf(object, {"zone1", "1", "v2board"})
                                   : firstMapOf(object, {"zone2", "2", "xboard"});
        if (source) {
            return source;
        }
    }
    // A document without zones whose fields lie at the top level describes zone1 only; zone2 stays
    // built-in. If zones has any entry, even just zone2, the root is not read as a zone, and zone1
    // gets no source from it.
    if (first && zones.empty() && _looksLikeSingleZone(root)) {
        return &root;
    }
    return nullptr;
}

AuthAnnouncement auth::readAnnouncement(const Json* object, const AuthAnnouncement& fallback) {
    const AuthAnnouncement read{
        .id = stringAt(object, {"id", "announcementId", "announcement_id", "noticeId", "notice_id"})
                  .value_or(QString()),
        .version = stringAt(object, {"version", "announcementVersion", "announcement_version",
                                     "noticeVersion", "notice_version"})
                       .value_or(QString()),
        .title = stringAt(object, {"title", "name"}).value_or(QString()),
        .message = stringAt(object, {"content", "message", "body"}).value_or(QString()),
        .url = stringAt(object, {"url", "link"}).value_or(QString()),
        .popupOnce = boolAt(object, {"popupOnce", "popup_once"}, true),
    };
    // Blank texts are filled from the fallback and the results trimmed. If no text was read, the
    // fallback's popupOnce applies, not the default of true used above.
    return read.merge(fallback);
}

// ---- zone ------------------------------------------------------------------------------------------

AuthZoneConfig AuthZoneConfig::builtin(AuthSite site) {
    // No subscription hosts are set here, so effectiveSubscribeBaseUrls() answers with the panel
    // API address. The backend type is tied to the zone: v2board for zone1, xboard for zone2.
    const AuthBuiltinValues& values = authBuiltinValues();
    const AuthBuiltinZoneValues& zone = values.zone(site);
    const QString web = zone.webBaseUrl;
    AuthZoneConfig config;
    config.site = site;
    config.backendType = site == AuthSite::zone1 ? AuthBackendType::v2board : AuthBackendType::xboard;
    config.backendApiBaseUrl = zone.panelApiBaseUrl;
    config.frontendBaseUrl = web;
    config.authFallbackApiBaseUrl = zone.fallbackPanelApiBaseUrl;
    config.bootstrapProxies = values.bootstrapProxies;
    config.links =
        AuthLinks{
            .home = web,
            .login = web,
            .register_ = auth::_hashRouteUrl(web, QStringLiteral("register")),
            .forgotPassword = AuthSiteExtension::forgotPasswordUrl(site),
            .invite = auth::_hashRouteUrl(web, QStringLiteral("register")),
            .store = auth::_hashRouteUrl(web, QStringLiteral("shop")),
            .support = QString(),
            .telegram = values.telegramGroupUrl,
            .announcement = AuthAnnouncement{},
        }
            .normalizeQuickAccess();
    // customEnabled is what makes availableModes() offer the custom mode here, as there is no
    // custom source.
    config.ruleContract = AuthRuleContract{
        .defaultMode = AuthRuleMode::original,
        .blacklistUrl = QStringLiteral("builtin://blacklist"),
        .whitelistUrl = QStringLiteral("builtin://whitelist"),
        .customUrl = QString(),
        .customEnabled = true,
    };
    return config;
}

// Reads a zone over its built-in values, which are also the complete answer when the source is
// null or not an object. The front end address has to be read before the links, since the default
// pages are built on it.
AuthZoneConfig AuthZoneConfig::fromJson(AuthSite site, const Json* source) {
    using namespace auth;
    if (!_asMap(source)) {
        return builtin(site);
    }
    const AuthZoneConfig b = builtin(site);
    AuthZoneConfig config;
    config.site = site;
    config.frontendBaseUrl =
        stringAt(source, {"frontendBaseUrl", "frontend_base_url", "frontendUrl", "frontend_url", "panelUrl",
                          "panel_url", "HomePage", "homePage", "home_page", "homepage"})
            .value_or(b.effectiveFrontendBaseUrl());
    // An address refused by the endpoint policy counts as missing, so the built-in panel address
    // takes over.
    config.backendApiBaseUrl =
        acceptedEndpointUrl(stringAt(source, {"backendApiBaseUrl", "backend_api_base_url", "backendUrl",
                                              "backend_url", "apiBaseUrl", "api_base_url"}))
            .value_or(b.backendApiBaseUrl);
    // Deliberately checked against no built-in value: without an accepted address the field is
    // empty, and endpointCandidates() lists the main address alone.
    config.authFallbackApiBaseUrl =
        acceptedEndpointUrl(stringAt(source, {"authFallbackApiBaseUrl", "auth_fallback_api_base_url",
                                              "fallbackBackendApiBaseUrl", "fallback_backend_api_base_url",
                                              "ossBackendApiBaseUrl", "oss_backend_api_base_url"}))
            .value_or(QString());

    // A document may give one proxy, a list or both, under separate keys; the two are read apart
    // and joined below.
    const AuthBootstrapProxy single = AuthBootstrapProxy::fromJson(
        aliasValue(source, {"bootstrapProxy", "bootstrap_proxy", "builtinProxy", "builtin_proxy",
                            "builtinProxyUrl", "builtin_proxy_url"}));
    const QList<AuthBootstrapProxy> list = _bootstrapProxyListValue(
        aliasValue(source, {"bootstrapProxies", "bootstrap_proxies", "builtinProxies", "builtin_proxies",
                            "bootstrapProxyUrls", "bootstrap_proxy_urls"}));
    // The document's proxies first, then its single proxy, then the built-in ones behind them.
    config.bootstrapProxies =
        _mergeBootstrapProxies(list, QList<AuthBootstrapProxy>{single} + b.effectiveBootstrapProxies());

    // May end up empty, which is allowed: effectiveSubscribeBaseUrls() then uses the API address.
    config.subscribeBaseUrls = acceptedEndpointUrls(
        _stringListValue(aliasValue(source, {"subscribeBaseUrls", "subscribe_base_urls", "subscribeHosts",
                                             "subscribe_hosts", "RemoteHosts", "remoteHosts"})));

    const AuthBackendType type =
        _backendTypeFromString(stringAt(source, {"backendType", "backend_type", "panelType", "panel_type"}));
    // An unrecognised type must not override the one known for the zone.
    config.backendType = type == AuthBackendType::unknown ? b.backendType : type;

    const Json* linksObject = _asMap(member(source, "links"));
    const Json& links = linksObject ? *linksObject : emptyObject();
    // The first object found is taken whole, from the links before the zone itself. The two places
    // are not combined; gaps are filled from the built-in announcement only.
    const Json* announcementObject = firstMapOf(&links, {"announcement", "notice"});
    if (!announcementObject) {
        announcementObject = firstMapOf(source, {"announcement", "notice", "Announcement"});
    }
    const Json* ruleObject = firstMapOf(source, {"rules", "ruleContract", "rule_contract"});
    config.ruleContract = AuthRuleContract::fromJson(ruleObject, b.ruleContract);

    // Tries the whole list of names in the links object before trying any of them in the zone. So
    // a "homepage" in links wins over a "home" in the zone, although "home" comes first in the
    // list.
    auto readLinkValue = [&](Keys keys) -> std::optional<QString> {
        if (auto value = firstStringOf(&links, keys)) {
            return value;
        }
        return firstStringOf(source, keys);
    };
    // The default pages follow the document's own front end. If no address is left after trimming,
    // the routes are empty and the built-in links are used below.
    const QString f = config.frontendBaseUrl;
    const QString r = _hashRouteUrl(f, QStringLiteral("register"));
    const QString p = _forgotPasswordRouteUrl(site, f);
    const QString s = _hashRouteUrl(f, QStringLiteral("shop"));
    AuthLinks out;
    const auto home =
        readLinkValue({"home", "homeUrl", "home_url", "homepage", "homePage", "home_page", "HomePage"});
    out.home = home.value_or(f);
    // Falls back in two steps: to the home link the document gave, then to the front end address.
    out.login = readLinkValue({"login", "loginUrl", "login_url"}).value_or(home.value_or(f));
    out.register_ =
        readLinkValue({"register", "registerUrl", "register_url", "signup", "signupUrl", "signup_url"})
            .value_or(r.isEmpty() ? b.links.register_ : r);
    out.forgotPassword =
        readLinkValue({"forgotPassword", "forgotPasswordUrl", "forgot_password_url", "forgot", "forgotUrl",
                       "forgot_url", "resetPassword", "resetPasswordUrl", "reset_password_url"})
            .value_or(p.isEmpty() ? b.links.forgotPassword : p);
    out.invite =
        readLinkValue({"invite", "inviteUrl", "invite_url"}).value_or(r.isEmpty() ? b.links.invite : r);
    out.store = readLinkValue({"store", "storeUrl", "store_url", "shop", "shopUrl", "shop_url"})
                    .value_or(s.isEmpty() ? b.links.store : s);
    // Support and Telegram have no route on the front end to derive, so they fall back directly to
    // the built-in links.
    out.support = readLinkValue({"support", "supportUrl", "support_url", "supportPage", "support_page",
                                 "customerService", "customer_service", "crisp", "crispUrl", "crisp_url"})
                      .value_or(b.links.support);
    out.telegram =
        readLinkValue({"telegram", "telegramUrl", "telegram_url", "telegramGroup", "telegram_group",
                       "telegramGroupUrl", "telegram_group_url", "TelegramGroup"})
            .value_or(b.links.telegram);
    out.announcement = readAnnouncement(announcementObject, b.links.announcement);
    config.links = out.normalizeQuickAccess();
    return config;
}

// A config that was not built by fromJson or builtin may hold a blank address; the built-in
// address of this zone stands in for it. The result is trimmed otherwise.
QString AuthZoneConfig::effectiveBackendApiBaseUrl() const {
    const QString trimmed = backendApiBaseUrl.trimmed();
    return trimmed.isEmpty() ? authBuiltinValues().zone(site).panelApiBaseUrl : trimmed;
}

QString AuthZoneConfig::effectiveFrontendBaseUrl() const {
    const QString trimmed = frontendBaseUrl.trimmed();
    return trimmed.isEmpty() ? authBuiltinValues().zone(site).webBaseUrl : trimmed;
}

// Keeps the order and the first of equal entries: " A ", "A", "", "B" gives "A", "B". The
// comparison is by exact text after trimming. The list has at least one entry, because the API
// address is added when nothing remains.
QStringList AuthZoneConfig::effectiveSubscribeBaseUrls() const {
    QStringList out;
    for (const QString& url : subscribeBaseUrls) {
        const QString trimmed = url.trimmed();
        if (!trimmed.isEmpty() && !out.contains(trimmed)) {
            out.append(trimmed);
        }
    }
    if (out.isEmpty()) {
        out.append(effectiveBackendApiBaseUrl());
    }
    return out;
}

QList<AuthBootstrapProxy> AuthZoneConfig::effectiveBootstrapProxies() const {
    return auth::_mergeBootstrapProxies(bootstrapProxies);
}

// Without a proxy the result is the invalid one and not an empty optional, so callers need to
// check isUsable().
AuthBootstrapProxy AuthZoneConfig::bootstrapProxy() const {
    const QList<AuthBootstrapProxy> proxies = effectiveBootstrapProxies();
    return proxies.isEmpty() ? AuthBootstrapProxy::invalid() : proxies.first();
}

// The order is the order of preference: direct routes before proxied ones, and the main address
// before the fallback on each route. With a fallback and proxies P1 and P2 there are 2 + 2 * 2 = 6
// entries: main, fallback, main by P1, fallback by P1, main by P2, fallback by P2.
QList<AuthEndpointCandidate> AuthZoneConfig::endpointCandidates() const {
    const QString main = effectiveBackendApiBaseUrl();
    const QString fallback = authFallbackApiBaseUrl.trimmed();
    // A fallback equal to the main address would only list each route twice.
    const bool hasFallback = !fallback.isEmpty() && fallback != main;
    QList<AuthEndpointCandidate> out;
    out.append({main, std::nullopt});
    if (hasFallback) {
        out.append({fallback, std::nullopt});
    }
    for (const AuthBootstrapProxy& proxy : effectiveBootstrapProxies()) {
        out.append({main, proxy});
        if (hasFallback) {
            out.append({fallback, proxy});
        }
    }
    return out;
}

// ---- document --------------------------------------------------------------------------------------

AuthRemoteConfig AuthRemoteConfig::builtin() {
    // The update manifests are left empty: there is no built-in update to announce.
    const AuthBuiltinValues& values = authBuiltinValues();
    AuthRemoteConfig config;
    config.primaryConfigUrl = values.primaryConfigUrl;
    config.fallbackConfigUrl = values.fallbackConfigUrl;
    config.zones.insert(AuthSite::zone1, AuthZoneConfig::builtin(AuthSite::zone1));
    config.zones.insert(AuthSite::zone2, AuthZoneConfig::builtin(AuthSite::zone2));
    return config;
}

AuthRemoteConfig AuthRemoteConfig::fromJson(const Json& root) {
    using namespace auth;
    // A "zones" that is missing or not an object is read as an empty one, which is also what lets
    // _resolveZoneSource take the root as a single zone.
    const Json* zonesObject = _asMap(member(&root, "zones"));
    const Json& zones = zonesObject ? *zonesObject : emptyObject();
    const Json* updatesObject = _asMap(member(&root, "updates"));
    const Json& updates = updatesObject ? *updatesObject : emptyObject();

    // The first source that is an object; sources of other types are passed over.
    auto manifest = [&](Keys fromUpdates, Keys fromRoot) {
        // The updates object comes first, the root second. An object found under updates is used
        // even if its fields are empty; the root does not fill its gaps.
        const Json* object = firstMapOf(&updates, fromUpdates);
        if (!object) {
            object = firstMapOf(&root, fromRoot);
        }
        return AuthUpdateManifest::fromJson(object);
    };

    AuthRemoteConfig config;
    // Not replaced by the built-in addresses: an empty text tells the caller that the document
    // named no accepted one.
    config.primaryConfigUrl =
        acceptedEndpointUrl(stringAt(&root, {"primaryConfigUrl", "primary_config_url"})).value_or(QString());
    config.fallbackConfigUrl =
        acceptedEndpointUrl(stringAt(&root, {"fallbackConfigUrl", "fallback_config_url"}))
            .value_or(QString());
    // A bare "update" at the root is read for Windows only; the other platforms need their own
    // key.
    config.windowsUpdate = manifest({"windows"}, {"windows", "update"});
    config.macosUpdate = manifest({"macos", "darwin"}, {"macos", "darwin"});
    config.androidUpdate = manifest({"android"}, {"android"});
    config.linuxUpdate = manifest({"linux"}, {"linux"});
    // Both zones are entered whatever the document holds, as a null source gives the built-in
    // zone.
    for (AuthSite site : {AuthSite::zone1, AuthSite::zone2}) {
        config.zones.insert(site, AuthZoneConfig::fromJson(site, _resolveZoneSource(root, zones, site)));
    }
    return config;
}

// Covers a config whose zones were not filled. constFind looks the zone up without adding an
// entry, and the result is a copy, so changing it does not change this config.
AuthZoneConfig AuthRemoteConfig::zoneFor(AuthSite site) const {
    const auto it = zones.constFind(site);
    return it != zones.cend() ? *it : AuthZoneConfig::builtin(site);
}

} // namespace varnel
