#pragma once
// The service account's entries of the client's key-value store that this layer owns: the cached
// remote configuration, per zone the last endpoint that worked and the health of each endpoint, and
// the last account snapshot per zone and e-mail.
// Stateless: every call reads or writes the store afresh. UI thread only, like the store.

#include <QMap>
#include <QString>

#include <functional>
#include <optional>

#include "auth/account_snapshot.h"
#include "auth/auth_enums.h"
#include "auth/endpoint_health.h"
#include "auth/remote_config.h"

namespace varnel {

class KeyValueStore;

namespace auth {
// The process-wide store (preferences().store()), or null when it is unavailable.
using StoreAccess = std::function<KeyValueStore*()>;
// Milliseconds since the Unix epoch.
using Clock = std::function<qint64()>;

StoreAccess defaultStoreAccess();
Clock systemClock();

inline constexpr auto kRemoteConfigCacheKey = "auth.remote_config.cache";
QString lastSuccessfulEndpointKey(AuthSite site);
QString endpointHealthKey(AuthSite site);
} // namespace auth

class AuthLocalStateService {
public:
    explicit AuthLocalStateService(auth::StoreAccess store = {}, auth::Clock clock = {});

    // The cached document read with the reader of this version; none when missing, blank, not JSON or
    // not an object (the stored text is left as it is).
    std::optional<AuthRemoteConfig> loadRemoteConfigCache() const;
    // Nothing happens while the store is unavailable. (The store writes its file on a worker and
    // tells a failed write itself.)
    void saveRemoteConfigCache(const QString& text);

    QString loadLastSuccessfulEndpointKey(AuthSite site) const;
    // A blank key removes the entry.
    void saveLastSuccessfulEndpointKey(AuthSite site, const QString& key);

    // Unreadable data counts as no health at all; entries that are not objects are skipped.
    QMap<QString, AuthEndpointHealthState> loadEndpointHealth(AuthSite site) const;
    void recordEndpointSuccess(AuthSite site, const QString& key);
    void recordEndpointFailure(AuthSite site, const QString& key);

    // Nothing happens while the store is unavailable.
    void saveAccountSnapshot(AuthSite site, const QString& email, const AuthAccountSnapshot& snapshot);
    // The empty snapshot when missing, blank, not JSON or not an object.
    AuthAccountSnapshot loadAccountSnapshot(AuthSite site, const QString& email) const;

    // ---- managed profiles (the records of storage/managed, by zone) ----
    // The zone recorded in memory for a profile id.
    std::optional<AuthSite> managedSiteForProfileId(qint64 id) const;
    // Each writes the store first and then the memory map; FileError when the store is unavailable.
    void saveManagedProfile(qint64 id, AuthSite site);
    void deleteManagedProfile(qint64 id);
    void deleteManagedProfilesForSite(AuthSite site);
    // Start-up: the stored records plus the inferred ones that have none (stored too).
    void hydrateManagedProfiles(const QMap<qint64, AuthSite>& inferred);
    // The caches an upgrade makes stale; answers how many keys went.
    int clearUpgradeSensitiveCaches();
    // The origin of the subscription URL the zone last imported from, trimmed; empty when none.
    QString loadLastSuccessfulSubscriptionSourceKey(AuthSite site) const;
    // A blank key removes the entry.
    void saveLastSuccessfulSubscriptionSourceKey(AuthSite site, const QString& key);

    qint64 nowMs() const { return m_clock(); }

    // The read token of the announcement last marked read in the zone (announcements.cpp); none
    // when none is stored.
    void saveReadAnnouncementToken(AuthSite site, const QString& token);
    std::optional<QString> loadReadAnnouncementToken(AuthSite site) const;
    static QString _announcementReadKey(AuthSite site);

    // The rule-override choice of a zone (rule_override.cpp): the stored mode (none when absent or
    // blank; any text but "blacklist", "whitelist" and "custom" reads as original) and the custom
    // source URL (trimmed; "" when absent).
    std::optional<AuthRuleMode> loadSelectedRuleMode(AuthSite site) const;
    void saveSelectedRuleMode(AuthSite site, AuthRuleMode mode);
    QString loadCustomRuleUrl(AuthSite site) const;
    void saveCustomRuleUrl(AuthSite site, const QString& url);

private:
    void saveEndpointHealth(AuthSite site, const QMap<QString, AuthEndpointHealthState>& health);
    KeyValueStore* store() const { return m_store(); }

    auth::StoreAccess m_store;
    auth::Clock m_clock;
};

} // namespace varnel
