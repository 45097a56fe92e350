#pragma once
// Obtains the remote configuration document and answers one zone's configuration: from the copy
// cached in the key-value store, from a fresh fetch of the mirrors (through the bootstrap proxies
// first, then directly), or from the built-in document. Every fetched document that is a JSON object
// is cached as the raw text the mirror served, so a later version reads it with its own reader.
// Instances share nothing but the key-value store. No operation raises.

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

#include "auth/control_plane_client.h"
#include "auth/local_state_service.h"
#include "auth/remote_config.h"

namespace varnel {

struct AuthRemoteConfigServiceOptions {
    auth::StoreAccess store;
    auth::Clock clock;
    AuthControlPlaneClient controlPlane;
};

class AuthRemoteConfigService {
public:
    // The fixed desktop-browser user agent of configuration fetches.
    static constexpr const char* kBrowserUserAgent =
        "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
        "Chrome/120.0.0.0 Safari/537.36";
    // A remote document is a few kilobytes; anything past this is not one.
    static constexpr qint64 kMaxDocumentBytes = 4 * 1024 * 1024;

    explicit AuthRemoteConfigService(AuthRemoteConfigServiceOptions options = {});
    ~AuthRemoteConfigService();

    // The fetched document, else the cached one, else the built-in one.
    QCoro::Task<AuthRemoteConfig> load();
    // The cached document, else the built-in one; no network access.
    AuthRemoteConfig loadCachedOrBuiltin() const;
    // With the defaults (cache preferred, no refresh) no network access.
    QCoro::Task<AuthZoneConfig> loadZoneConfig(AuthSite site, bool forceRefresh = false,
                                               bool preferCache = true);

    // The steps of a fetch, in the order they run.
    // Built-in primary and fallback, then the cached document's; trimmed, blank and repeated dropped.
    QStringList _mirrorUrls(const std::optional<AuthRemoteConfig>& cached) const;
    // The usable proxies of the built-in and then the cached document (zone 1, zone 2), each
    // signature once.
    QList<AuthBootstrapProxy> _collectBootstrapProxies(const std::optional<AuthRemoteConfig>& cached) const;
    // Every proxy over every mirror, then every mirror directly; the first document wins.
    QCoro::Task<std::optional<AuthRemoteConfig>> _fetchRemote(std::optional<AuthRemoteConfig> cached);
    // The trimmed body of a status below 400, else none; never raises.
    QCoro::Task<std::optional<QString>>
    _fetchRemoteBody(QString url, std::optional<AuthBootstrapProxy> bootstrapProxy = {});
    // A JSON object is cached as it came and read; anything else gives none and stores nothing.
    std::optional<AuthRemoteConfig> _decodeRemoteConfig(const std::optional<QString>& body);

    AuthLocalStateService& localState() { return m_localState; }

    // ---- announcements (announcements.cpp) ----
    // Stores the announcement's read token as the zone's one read mark.
    void markAnnouncementRead(AuthSite site, const AuthAnnouncement& announcement);
    // True for an announcement without content; else whether the zone's read mark is its token.
    bool hasReadAnnouncement(AuthSite site, const AuthAnnouncement& announcement) const;

    // ---- links (links_service.cpp) ----
    // The links of the zone's cached (or built-in) configuration; no network access.
    QCoro::Task<AuthLinks> loadLinksForSite(AuthSite site);

    // ---- rule override choice (rule_override.cpp) ----
    // The stored mode when the contract offers it, else the contract's default mode when offered,
    // else original.
    AuthRuleMode loadSelectedRuleMode(AuthSite site, const AuthRuleContract& contract) const;
    // Stores the mode normalised the same way (a write that fails is told by the store).
    void saveSelectedRuleMode(AuthSite site, AuthRuleMode mode, const AuthRuleContract& contract);
    // "" unless the contract offers custom; else the stored URL, else the contract's custom URL.
    QString loadCustomRuleUrl(AuthSite site, const AuthRuleContract& contract) const;
    // Stored only when the contract offers custom.
    void saveCustomRuleUrl(AuthSite site, const QString& url, const AuthRuleContract& contract);
    static AuthRuleMode _normalizeRuleMode(const AuthRuleContract& contract,
                                           std::optional<AuthRuleMode> mode);

private:
    AuthHttpClient& directClient();

    AuthRemoteConfigServiceOptions m_options;
    AuthLocalStateService m_localState;
    std::unique_ptr<AuthHttpClient> m_client;
};

} // namespace varnel
