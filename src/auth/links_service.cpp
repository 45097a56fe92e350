// The links document of a zone's panel and the links a screen shows.

#include "auth/links_service.h"

#include "auth/auth_log.h"
#include "auth/auth_service.h"
#include "auth/builtin_values.h"
#include "auth/http_client.h"
#include "auth/json_values.h"
#include "auth/remote_config_service.h"
#include "common/timings.h"

namespace varnel {

using auth::Keys;

namespace {

// Static, so the pointer _toLinks takes to it stays valid; every look-up in it finds nothing,
// which spares that method a separate path for a document with no announcement object.
const Json& emptyLinksObject() {
    static const Json empty = Json::object();
    return empty;
}

// Absent, blank and wrongly typed values all come back as "", which is what the isEmpty fallbacks
// below test. A blank value under one alias does not hide a good one under a later alias.
QString textOf(const Json* object, Keys keys) {
    return auth::firstStringOf(object, keys).value_or(QString());
}

// The first of the keys whose value is a boolean, or a text reading "true"/"1"/"false"/"0"; values
// of any other kind are passed over.
bool popupOnceOf(const Json* object) {
    // A value that decides nothing lets the next key speak: {"popupOnce": 1, "popup": "0"} passes
    // over the number and gives false.
    for (std::string_view key : {"popupOnce", "popup_once", "popup"}) {
        const Json* value = auth::member(object, key);
        if (!value) {
            continue;
        }
        if (value->is_boolean()) {
            return value->get<bool>();
        }
        if (value->is_string()) {
            const QString text = QString::fromStdString(value->get<std::string>()).trimmed().toLower();
            if (text == QLatin1String("true") || text == QLatin1String("1")) {
                return true;
            }
            if (text == QLatin1String("false") || text == QLatin1String("0")) {
                return false;
            }
        }
    }
    // No key decided, which includes an announcement that is missing altogether.
    return true;
}

} // namespace

QString auth::_takeFirstString(const QString& first, const QString& second) {
    const QString a = first.trimmed();
    return a.isEmpty() ? second.trimmed() : a;
}

// ---- the document ----------------------------------------------------------------------------------

const Json& AuthLinksService::_resolveSiteMap(const Json& root, AuthSite site) {
    // Any site other than zone1 reads the second set of names. The result refers into root, or is
    // root itself for a flat document, so root must outlive it.
    const bool first = site == AuthSite::zone1;
    const Json* zone = first ? auth::firstMapOf(&root, {"zone1", "1", "v2board"})
                             : auth::firstMapOf(&root, {"zone2", "2", "xboard"});
    return zone ? *zone : root;
}

const Json& AuthLinksService::_resolvePlatformMap(const Json& zone) {
    // The order of this list decides, not the system the program runs on: a zone with both
    // "windows" and "linux" objects gives "windows".
    const Json* platform = auth::firstMapOf(&zone, {"android", "windows", "macos", "linux"});
    return platform ? *platform : zone;
}

std::optional<AuthLinks> AuthLinksService::_toLinks(const Json& object, AuthSite site) {
    const Json* o = &object;
    // Only an object is taken here, so "popup": true or a plain text under "notice" is passed over
    // and the search goes on to the next alias.
    const Json* found = auth::firstMapOf(o, {"announcement", "announcementInfo", "announcement_info",
                                             "Announcement", "notice", "noticeInfo", "notice_info", "popup"});
    const Json* a = found ? found : &emptyLinksObject();

    AuthAnnouncement announcement;
    announcement.message = textOf(a, {"content", "message", "body", "text", "desc", "description"});
    // The flat keys beside the links are a second source, read only when the announcement object
    // gave no message; the url below follows the same rule on its own, so the two may come from
    // different places.
    if (announcement.message.isEmpty()) {
        announcement.message =
            textOf(o, {"announcementText", "announcement_text", "announcementMessage", "announcement_message",
                       "announcementContent", "announcement_content", "noticeText", "notice_text",
                       "noticeMessage", "notice_message", "noticeContent", "notice_content"});
    }
    announcement.url = textOf(a, {"url", "link", "href"});
    if (announcement.url.isEmpty()) {
        announcement.url =
            textOf(o, {"announcementUrl", "announcement_url", "announcementLink", "announcement_link",
                       "noticeUrl", "notice_url", "noticeLink", "notice_link"});
    }
    announcement.id = textOf(a, {"id", "noticeId", "notice_id", "announcementId", "announcement_id", "key"});
    announcement.version = textOf(
        a, {"version", "noticeVersion", "notice_version", "announcementVersion", "announcement_version"});
    announcement.title = textOf(a, {"title", "name", "subject"});
    announcement.popupOnce = popupOnceOf(a);

    AuthLinks links;
    links.home = textOf(o, {"home", "homeUrl", "home_url", "homepage", "homePage", "home_page", "HomePage"});
    links.login = textOf(o, {"loginUrl", "login_url", "login"});
    // This can only copy a home the document itself named, so it does not affect the test for
    // links below.
    if (links.login.isEmpty()) {
        links.login = links.home;
    }
    links.register_ =
        textOf(o, {"register", "registerUrl", "register_url", "signup", "signupUrl", "signup_url"});
    links.forgotPassword =
        textOf(o, {"forgotPassword", "forgotPasswordUrl", "forgot_password_url", "forgot", "forgotUrl",
                   "forgot_url", "resetPassword", "resetPasswordUrl", "reset_password_url"});
    links.invite = textOf(o, {"inviteUrl", "invite_url", "invite"});
    links.store = textOf(o, {"storeUrl", "store_url", "store", "shop"});
    links.support = textOf(o, {"supportUrl", "support_url", "support", "supportPage", "support_page",
                               "customerService", "customer_service", "crispUrl", "crisp_url", "crisp"});
    links.telegram = textOf(o, {"telegramUrl", "telegram_url", "telegram", "telegramGroupUrl",
                                "telegram_group_url", "telegramGroup", "telegram_group", "TelegramGroup"});
    links.announcement = announcement;

    // This test must stay ahead of the built-in values below. Once home is filled from them, every
    // section would seem to hold links, and _parseLinks would stop at the zone section without
    // trying the platform section or the root.
    const bool anyLink = !links.home.isEmpty() || !links.login.isEmpty() || !links.register_.isEmpty() ||
                         !links.forgotPassword.isEmpty() || !links.invite.isEmpty() ||
                         !links.store.isEmpty() || !links.support.isEmpty() || !links.telegram.isEmpty();
    if (!anyLink && !announcement.hasContent()) {
        return std::nullopt;
    }
    if (links.home.isEmpty()) {
        links.home = authBuiltinValues().zone(site).webBaseUrl.trimmed();
    }
    // Needed a second time: when the document named neither page, home has only just received its
    // built-in address, and login takes the same one. Invite, store, support and telegram get no
    // built-in value and may stay empty.
    if (links.login.isEmpty()) {
        links.login = links.home;
    }
    if (links.register_.isEmpty()) {
        links.register_ = AuthSiteExtension::registerUrl(site);
    }
    if (links.forgotPassword.isEmpty()) {
        links.forgotPassword = AuthSiteExtension::forgotPasswordUrl(site);
    }
    return links;
}

// For {"data": {"zone1": {"windows": {"home": "x"}}}} and zone1, root is the inside of "data", the
// zone section names no link itself, and its "windows" object then gives home and login "x". A
// "data" that is no object is ignored and the body itself is the root.
std::optional<AuthLinks> AuthLinksService::_parseLinks(const Json& body, AuthSite site) {
    const Json* data = auth::_asMap(auth::member(&body, "data"));
    const Json& root = data ? *data : body;
    const Json& zone = _resolveSiteMap(root, site);
    const Json& platform = _resolvePlatformMap(zone);
    // The first section that gives links wins whole; sections are not merged with each other.
    // Where a section was not found, its reference is the enclosing object, so the same object may
    // be tried twice with the same result.
    for (const Json* section : {&zone, &platform, &root}) {
        if (auto links = _toLinks(*section, site)) {
            return links;
        }
    }
    return std::nullopt;
}

QCoro::Task<std::optional<AuthLinks>> AuthLinksService::_fetchRemote(AuthSite site) {
    AuthHttpClientOptions options;
    options.baseUrl = authBuiltinValues().zone(site).panelApiBaseUrl;
    options.headers = {{"accept", "application/json"},
                       {"user-agent", AuthRemoteConfigService::kBrowserUserAgent}};
    const Millis limit = timings().authLinksFetch;
    // One limit serves connecting, sending and receiving alike. The total is left at 0, so the
    // whole request falls under the general HTTP deadline.
    options.limits = AuthHttpLimits{limit, limit, limit};
    options.responseType = AuthResponseType::json;
    // Redirects can be followed here because this client sets no allow-list, which would be
    // checked on the first URL only.
    options.maxRedirects = 5;
    options.maxBodyBytes = kMaxPanelAnswerBytes;
    AuthHttpClient client(options);
    std::optional<AuthHttpResponse> response;
    try {
        // A failure leaves response empty and is only logged, so the close below runs on both
        // paths and the caller sees a missing document, not an exception.
        response = co_await client.get(QString::fromLatin1(auth::kAppLinksPath));
    } catch (const std::exception& e) {
        auth::logLine(QStringLiteral("[AUTH] links document unavailable site=") + enumNameQ(site) +
                          QStringLiteral(": ") + QString::fromUtf8(e.what()),
                      LogLevel::warning);
    }
    client.close(true);
    if (!response) {
        co_return std::nullopt;
    }
    // An answer without a status counts as 500 and is refused. Statuses from 400 to 499 reach this
    // point as ordinary responses, so they must be turned away here.
    const int status = response->statusCode > 0 ? response->statusCode : 500;
    // A body that is not JSON arrives as a text value and an empty one as null, so the object test
    // drops both.
    if (status >= 400 || !response->data.is_object()) {
        co_return std::nullopt;
    }
    // The references _parseLinks works with point into this local response; the links it returns
    // hold their own texts, so they outlive it.
    co_return _parseLinks(response->data, site);
}

QCoro::Task<AuthLinks> AuthLinksService::loadLinks(AuthSite site) {
    // An entry is never dropped or refreshed, so a changed document is seen only by a new service
    // object.
    if (const auto it = m_links.constFind(site); it != m_links.cend()) {
        co_return *it;
    }
    std::optional<AuthLinks> fetched = co_await _fetchRemote(site);
    const AuthLinks links = fetched ? *fetched : AuthService::_defaultLinksForSite(site);
    m_links.insert(site, links);
    co_return links;
}

// ---- composed links --------------------------------------------------------------------------------

QCoro::Task<AuthLinks> AuthRemoteConfigService::loadLinksForSite(AuthSite site) {
    const AuthZoneConfig config = co_await loadZoneConfig(site, false, true);
    co_return config.links;
}

AuthLinks AuthService::_defaultLinksForSite(AuthSite site) {
    const QString web = authBuiltinValues().zone(site).webBaseUrl.trimmed();
    // Designated initializers must follow the order in which AuthLinks declares its members. The
    // four empty links have no built-in page.
    return AuthLinks{
        .home = web,
        .login = web,
        .register_ = AuthSiteExtension::registerUrl(site),
        .forgotPassword = AuthSiteExtension::forgotPasswordUrl(site),
        .invite = QString(),
        .store = QString(),
        .support = QString(),
        .telegram = QString(),
        .announcement = AuthAnnouncement{},
    };
}

// The sources are consulted in a fixed order: the remote configuration, the links document if
// needed, the built-in defaults, then the live announcement.
QCoro::Task<AuthLinks> AuthService::loadLinks(AuthSite site, std::optional<AuthDraft> draft) {
    const AuthLinks defaults = _defaultLinksForSite(site);
    AuthLinks links = co_await m_remoteConfigService->loadLinksForSite(site);
    // The links document costs a request the first time, so it is asked for only when the
    // configuration lacks the sign-in links or the quick access links.
    if (!links.hasAuthLinks() || !links.hasQuickAccess()) {
        const AuthLinks document = co_await m_linksService.loadLinks(site);
        links = links.merge(document);
    }
    links = links.merge(defaults);
    // Without a draft the panel is not asked for a live notice. A live answer with no content
    // leaves the notice merged so far in place.
    if (draft) {
        const AuthAnnouncement live = co_await _loadLiveAnnouncement(*draft);
        if (live.hasContent()) {
            links.announcement = live.merge(links.announcement);
        }
    }
    // Every source of a notice (configuration document, links document, the live panel) is bounded
    // here, before any view sees it.
    links.announcement = links.announcement.bounded();
    // Runs last, on the links as composed from all sources, so a later merge cannot undo it.
    co_return links.normalizeQuickAccess();
}

} // namespace varnel
