#pragma once
// The key-value side of the managed-profile mapping: which service zone ("zone1", "zone2") keeps
// which profile. Stored as "auth.managed_profile.<decimal id>" = zone name, and mirrored in one
// process-wide memory map that start-up fills (hydrate) and every save and delete follows. Also the
// clearing of the account caches an upgrade makes stale. Zones are passed by their stored names;
// the account layer maps them onto its own zone type. UI thread only.

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

#include "models/profile.h"

namespace varnel {

class KeyValueStore;

namespace managed {

inline constexpr auto kZone1 = "zone1";
inline constexpr auto kZone2 = "zone2";
inline constexpr auto kManagedProfilePrefix = "auth.managed_profile.";
inline constexpr auto kLastSubscriptionSourcePrefix = "auth.subscription.last_successful.";

// The source key of a subscription URL: the lower-cased origin (scheme, "://", host, and ":" with the
// port when it is not the scheme's default) of an http or https URL with a host; else empty.
QString subscriptionSourceKeyForUrl(const QString& url);

// "Varnel | 一区" for zone1, "Varnel | 二区" for zone2; empty for anything else.
QString managedLabel(const QString& zone);
// Lower-cased, with every character other than a-z, 0-9 and the CJK ideographs U+4E00..U+9FFF removed.
QString normalizeToken(const QString& text);

// For zone1 then zone2: the newest profile (latest update, a missing time counting as 0, then the
// larger id) whose real-label token equals or begins with the zone's managed-label token. At most
// one profile per zone. A label alone says nothing about where a profile came from: the account layer
// hands in only the profiles from the zone's own origin.
QMap<qint64, QString> inferManagedProfileMappings(const QList<Profile>& profiles);

// The process-wide memory map (profile id -> zone name).
QHash<qint64, QString>& managedProfilesCache();

class ManagedProfileState {
public:
    // store may be null (unavailable store): writes then fail with FileError, reads find nothing.
    explicit ManagedProfileState(KeyValueStore* store);

    std::optional<QString> managedSiteForProfileId(qint64 id) const;
    void saveManagedProfile(qint64 id, const QString& zone);
    void deleteManagedProfile(qint64 id);
    void deleteManagedProfilesForSite(const QString& zone);
    // The source of the subscription URL the zone last imported from, trimmed; an empty key removes it.
    void saveLastSuccessfulSubscriptionSourceKey(const QString& zone, const QString& key);
    std::optional<QString> lastSuccessfulSubscriptionSourceKey(const QString& zone) const;
    // Start-up: the stored mappings (unreadable keys skipped and left in place), plus the inferred
    // ones whose id has none stored and whose zone has none stored (these are stored too); the memory
    // map becomes exactly that.
    void hydrateManagedProfiles(const QMap<qint64, QString>& inferred);
    // Removes the remote-configuration cache, endpoint health, last successful endpoints and last
    // successful subscription origins; answers how many keys went.
    int clearUpgradeSensitiveCaches();

private:
    KeyValueStore& requireStore() const;
    KeyValueStore* m_store;
};

} // namespace managed
} // namespace varnel
