#pragma once
// The remote configuration document and the records it is read into: per zone the panel's API base
// URLs, the bootstrap proxies, the subscription base URLs, the web links with the announcement and
// the contract of the managed rule override; besides, one update manifest per platform and the next
// mirrors of the document itself. The readers are tolerant (they never fail), and every part the
// document leaves out is taken from the built-in values (builtin_values.h).
//
// Endpoint URLs (panel API, fallback API, subscription bases, mirrors, update downloads) are taken
// only when url_policy.h accepts them; a refused URL counts as absent.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

#include "auth/auth_enums.h"
#include "auth/bootstrap_proxy.h"
#include "models/json.h"
#include "models/record.h"

namespace varnel {

inline constexpr qsizetype kAnnouncementTitleLimit = 200;
inline constexpr qsizetype kAnnouncementMessageLimit = 64 * 1024;
inline constexpr qsizetype kAnnouncementUrlLimit = 4096;

// A provider announcement.
struct AuthAnnouncement {
    QString id;
    QString version;
    QString title;
    QString message;
    QString url;
    bool popupOnce = true;

    // Any of the five texts is non-blank.
    bool hasContent() const;
    // Compact JSON of the six fields (texts untrimmed), in field order.
    QString signature() const;
    // "id:<id>", else "version:<version>", else the signature.
    QString readToken() const;
    // This announcement's non-blank texts win (trimmed), the other's fill the blanks; popupOnce is
    // this one's when it has content, else the other's.
    AuthAnnouncement merge(const AuthAnnouncement& other) const;
    // What screens show: the title and the message as plain text (tags removed, entities replaced; see
    // auth::announcementPlainText), then through the reader of texts from outside (common/text.h): the
    // title as a line, the message as a passage with its line breaks. Panels write HTML into
    // announcements, and a text shown as rich text could load remote images or pass off a link as another.
    QString displayTitle() const;
    QString displayMessage() const;
    // The announcement with its title and message cut to kAnnouncementTitleLimit and
    // kAnnouncementMessageLimit characters (followed by "…" when cut, never inside a surrogate pair)
    // and an address longer than kAnnouncementUrlLimit dropped: a panel's notice of megabytes would
    // otherwise hold the interface thread for minutes laying out its text.
    AuthAnnouncement bounded() const;

    VARNEL_RECORD(AuthAnnouncement, id, version, title, message, url, popupOnce)
};

// A zone's web links and its announcement.
struct AuthLinks {
    QString home;
    QString login;
    QString register_;
    QString forgotPassword;
    QString invite;
    QString store;
    QString support;
    QString telegram;
    AuthAnnouncement announcement;

    bool hasAuthLinks() const;
    bool hasAnnouncement() const { return announcement.hasContent(); }
    bool hasQuickAccess() const;
    bool hasAny() const { return hasAuthLinks() || hasQuickAccess(); }
    // Each text: this one's trimmed when non-blank, else the other's trimmed; the announcements merge.
    AuthLinks merge(const AuthLinks& other) const;
    // Every link trimmed, the announcement unchanged.
    AuthLinks normalizeQuickAccess() const;

    VARNEL_RECORD(AuthLinks, home, login, register_, forgotPassword, invite, store, support, telegram,
                  announcement)
};

// The contract of a zone's managed rule override.
struct AuthRuleContract {
    AuthRuleMode defaultMode = AuthRuleMode::original;
    QString blacklistUrl;
    QString whitelistUrl;
    QString customUrl;
    bool customEnabled = true;

    // No object gives the fallback; each field falls back to the fallback's. A source URL is taken
    // only when it names a built-in set ("builtin://...") or url_policy.h accepts it.
    static AuthRuleContract fromJson(const Json* object, const AuthRuleContract& fallback);
    // original always; blacklist and whitelist when their URL is non-blank; custom when customEnabled
    // or customUrl is non-blank. In this order.
    QList<AuthRuleMode> availableModes() const;

    VARNEL_RECORD(AuthRuleContract, defaultMode, blacklistUrl, whitelistUrl, customUrl, customEnabled)
};

// A platform's update manifest; every text empty when absent.
struct AuthUpdateManifest {
    QString latestVersion;
    QString downloadUrl;
    QString releaseNotes;
    QString minSupportedVersion;

    static AuthUpdateManifest fromJson(const Json* object);
    // The four texts under the keys fromJson reads first ("latestVersion", ...).
    Json toJson() const;
    bool isEmpty() const;

    VARNEL_RECORD(AuthUpdateManifest, latestVersion, downloadUrl, releaseNotes, minSupportedVersion)
};

// One route to a zone's panel: an API base URL, direct or through a bootstrap proxy.
struct AuthEndpointCandidate {
    QString baseUrl;
    std::optional<AuthBootstrapProxy> bootstrapProxy;

    QString normalizedBaseUrl() const { return baseUrl.trimmed(); }
    // "<trimmed base URL>|<proxy signature or direct>": names the route in health records and logs.
    QString preferenceKey() const;
    bool isUsable() const;

    VARNEL_RECORD(AuthEndpointCandidate, baseUrl, bootstrapProxy)
};

struct AuthZoneConfig {
    AuthSite site = AuthSite::zone1;
    AuthBackendType backendType = AuthBackendType::v2board;
    QString backendApiBaseUrl;
    QString frontendBaseUrl;
    QString authFallbackApiBaseUrl;
    QList<AuthBootstrapProxy> bootstrapProxies;
    QStringList subscribeBaseUrls;
    AuthLinks links;
    AuthRuleContract ruleContract;

    // Without a source object the built-in zone.
    static AuthZoneConfig fromJson(AuthSite site, const Json* source);
    static AuthZoneConfig builtin(AuthSite site);

    QString effectiveBackendApiBaseUrl() const;
    QString effectiveFrontendBaseUrl() const;
    QStringList effectiveSubscribeBaseUrls() const;
    QList<AuthBootstrapProxy> effectiveBootstrapProxies() const;
    // The first effective proxy, else the invalid one.
    AuthBootstrapProxy bootstrapProxy() const;
    // Main API direct, fallback API direct (when it differs), then per proxy main and fallback.
    QList<AuthEndpointCandidate> endpointCandidates() const;

    VARNEL_RECORD(AuthZoneConfig, site, backendType, backendApiBaseUrl, frontendBaseUrl,
                  authFallbackApiBaseUrl, bootstrapProxies, subscribeBaseUrls, links, ruleContract)
};

struct AuthRemoteConfig {
    QString primaryConfigUrl;
    QString fallbackConfigUrl;
    QMap<AuthSite, AuthZoneConfig> zones; // both zones after reading
    AuthUpdateManifest windowsUpdate;
    AuthUpdateManifest macosUpdate;
    AuthUpdateManifest androidUpdate;
    AuthUpdateManifest linuxUpdate;

    static AuthRemoteConfig fromJson(const Json& root);
    static AuthRemoteConfig builtin();
    AuthZoneConfig zoneFor(AuthSite site) const;

    VARNEL_RECORD(AuthRemoteConfig, primaryConfigUrl, fallbackConfigUrl, zones, windowsUpdate, macosUpdate,
                  androidUpdate, linuxUpdate)
};

namespace AuthSiteExtension {
// The built-in web site of the zone followed by "/#/reset" (zone1) or "/#/forgot-password" (zone2).
QString forgotPasswordUrl(AuthSite site);
// The built-in web site of the zone followed by "/#/register".
QString registerUrl(AuthSite site);
} // namespace AuthSiteExtension

namespace auth {
// base + "/#/" + route, base without trailing "/" and route without leading "/"; "" for an empty
// base, the base for an empty route.
QString _hashRouteUrl(const QString& base, const QString& route);
QString _forgotPasswordRouteUrl(AuthSite site, const QString& base);
AuthBackendType _backendTypeFromString(const std::optional<QString>& text);
AuthRuleMode _ruleModeFromString(const QString& text);
// The zone's source object of the document, or null.
const Json* _resolveZoneSource(const Json& root, const Json& zones, AuthSite site);
bool _looksLikeSingleZone(const Json& root);
// The announcement of a document's zone (all fields absent without an object), over the fallback.
AuthAnnouncement readAnnouncement(const Json* object, const AuthAnnouncement& fallback);
} // namespace auth

} // namespace varnel
