/*
 * Keeps login state in a key-value store, under fixed or per-site keys, as plain text or JSON
 * objects. The store is fetched again for each operation; where this code uses it directly, a null
 * store makes loads answer an empty value and saves do nothing. JSON loads test in a fixed order,
 * text present, text parses, root is an object, before a type's own fromJson sees it. Endpoint
 * health changes by loading a site's whole map, replacing one entry and writing the map back. The
 * managed profile calls pass the store on, null included, and translate between AuthSite and its
 * name.
 */
#include "auth/local_state_service.h"

#include <QDateTime>

#include "auth/json_values.h"
#include "auth/managed_mapping.h"
#include "storage/managed/managed_profiles.h"
#include "storage/prefs/key_value_store.h"
#include "storage/prefs/preferences.h"

namespace varnel {

auth::StoreAccess auth::defaultStoreAccess() {
    // The lookup happens at each call, not when the function is made, so a service built early
    // still sees whatever store preferences() holds later.
    return [] { return preferences().store(); };
}

auth::Clock auth::systemClock() {
    // Wall-clock time: it can step backwards when the system clock is set, so differences between
    // two readings may be negative.
    return [] { return QDateTime::currentMSecsSinceEpoch(); };
}

// The site's name is part of the stored key. If enumNameQ answered another name for a site,
// entries already stored under the former one would no longer be found.
QString auth::lastSuccessfulEndpointKey(AuthSite site) {
    return QStringLiteral("auth.endpoint.last_successful.") + enumNameQ(site);
}

QString auth::endpointHealthKey(AuthSite site) {
    return QStringLiteral("auth.endpoint.health.") + enumNameQ(site);
}

// Empty functions, which are also the default arguments, are replaced here. The other methods call
// m_store and m_clock without a check, and calling an empty std::function would throw
// std::bad_function_call.
AuthLocalStateService::AuthLocalStateService(auth::StoreAccess store, auth::Clock clock)
    : m_store(store ? std::move(store) : auth::defaultStoreAccess())
    , m_clock(clock ? std::move(clock) : auth::systemClock()) {}

std::optional<AuthRemoteConfig> AuthLocalStateService::loadRemoteConfigCache() const {
    KeyValueStore* kv = store();
    if (!kv) {
        return std::nullopt;
    }
    const auto text = kv->getString(QString::fromLatin1(auth::kRemoteConfigCacheKey));
    if (!text || text->trimmed().isEmpty()) {
        return std::nullopt;
    }
    const Json root = auth::parseJsonBounded(text->toStdString());
    if (root.is_discarded() || !root.is_object()) {
        return std::nullopt;
    }
    return AuthRemoteConfig::fromJson(root);
}

void AuthLocalStateService::saveRemoteConfigCache(const QString& text) {
    if (KeyValueStore* kv = store()) {
        // The text is stored unparsed; loadRemoteConfigCache does the checking, so bad text saved
        // here shows up there as no cache.
        kv->setString(QString::fromLatin1(auth::kRemoteConfigCacheKey), text);
    }
}

QString AuthLocalStateService::loadLastSuccessfulEndpointKey(AuthSite site) const {
    KeyValueStore* kv = store();
    if (!kv) {
        return QString();
    }
    return kv->getString(auth::lastSuccessfulEndpointKey(site)).value_or(QString()).trimmed();
}

void AuthLocalStateService::saveLastSuccessfulEndpointKey(AuthSite site, const QString& key) {
    KeyValueStore* kv = store();
    if (!kv) {
        return;
    }
    const QString trimmed = key.trimmed();
    if (trimmed.isEmpty()) {
        kv->remove(auth::lastSuccessfulEndpointKey(site));
    } else {
        kv->setString(auth::lastSuccessfulEndpointKey(site), trimmed);
    }
}

QMap<QString, AuthEndpointHealthState> AuthLocalStateService::loadEndpointHealth(AuthSite site) const {
    QMap<QString, AuthEndpointHealthState> out;
    KeyValueStore* kv = store();
    if (!kv) {
        return out;
    }
    const auto text = kv->getString(auth::endpointHealthKey(site));
    if (!text || text->trimmed().isEmpty()) {
        return out;
    }
    const Json root = auth::parseJsonBounded(text->toStdString());
    if (root.is_discarded() || !root.is_object()) {
        return out;
    }
    for (auto it = root.begin(); it != root.end(); ++it) {
        if (it->is_object()) {
            out.insert(QString::fromStdString(it.key()), AuthEndpointHealthState::fromJson(*it));
        }
    }
    return out;
}

void AuthLocalStateService::saveEndpointHealth(AuthSite site,
                                               const QMap<QString, AuthEndpointHealthState>& health) {
    KeyValueStore* kv = store();
    if (!kv) {
        return;
    }
    // An empty map removes the key instead of storing "{}"; loadEndpointHealth answers an empty
    // map in both cases.
    if (health.isEmpty()) {
        kv->remove(auth::endpointHealthKey(site));
        return;
    }
    Json object = Json::object();
    for (auto it = health.cbegin(); it != health.cend(); ++it) {
        object[it.key().toStdString()] = it->toJson();
    }
    kv->setString(auth::endpointHealthKey(site), QString::fromStdString(object.dump()));
}

void AuthLocalStateService::recordEndpointSuccess(AuthSite site, const QString& key) {
    const QString trimmed = key.trimmed();
    if (trimmed.isEmpty()) {
        return;
    }
    // The site's whole map is read, changed and written back, so overlapping calls could lose an
    // entry. When the stored text can't be read, the map starts empty and the save replaces that
    // text with this endpoint alone.
    auto health = loadEndpointHealth(site);
    // For a key not yet in the map, value() gives a default-constructed state, so the first
    // success counts from there; insert() replaces an entry that exists.
    health.insert(trimmed, health.value(trimmed).recordSuccess(nowMs()));
    saveEndpointHealth(site, health);
}

void AuthLocalStateService::recordEndpointFailure(AuthSite site, const QString& key) {
    const QString trimmed = key.trimmed();
    if (trimmed.isEmpty()) {
        return;
    }
    auto health = loadEndpointHealth(site);
    health.insert(trimmed, health.value(trimmed).recordFailure(nowMs()));
    saveEndpointHealth(site, health);
}

void AuthLocalStateService::saveAccountSnapshot(AuthSite site, const QString& email,
                                                const AuthAccountSnapshot& snapshot) {
    if (KeyValueStore* kv = store()) {
        // One snapshot is kept per key, so a later save for the same site and e-mail replaces the
        // earlier one.
        kv->setString(auth::accountSnapshotKey(site, email),
                      QString::fromStdString(snapshot.toJson().dump()));
    }
}

AuthAccountSnapshot AuthLocalStateService::loadAccountSnapshot(AuthSite site, const QString& email) const {
    KeyValueStore* kv = store();
    if (!kv) {
        return {};
    }
    const auto text = kv->getString(auth::accountSnapshotKey(site, email));
    if (!text || text->trimmed().isEmpty()) {
        return {};
    }
    const Json root = auth::parseJsonBounded(text->toStdString());
    if (root.is_discarded() || !root.is_object()) {
        return {};
    }
    return AuthAccountSnapshot::fromJson(root);
}

std::optional<AuthSite> AuthLocalStateService::managedSiteForProfileId(qint64 id) const {
    // ManagedProfileState is built afresh for each call around the current store, so this class
    // holds no managed profile data itself.
    const auto name = managed::ManagedProfileState(store()).managedSiteForProfileId(id);
    // None can mean two things: no site is recorded for the id, or authSiteFromName has no site
    // for the recorded name.
    return name ? authSiteFromName(*name) : std::nullopt;
}

void AuthLocalStateService::saveManagedProfile(qint64 id, AuthSite site) {
    managed::ManagedProfileState(store()).saveManagedProfile(id, enumNameQ(site));
}

void AuthLocalStateService::deleteManagedProfile(qint64 id) {
    managed::ManagedProfileState(store()).deleteManagedProfile(id);
}

void AuthLocalStateService::deleteManagedProfilesForSite(AuthSite site) {
    managed::ManagedProfileState(store()).deleteManagedProfilesForSite(enumNameQ(site));
}

void AuthLocalStateService::hydrateManagedProfiles(const QMap<qint64, AuthSite>& inferred) {
    // The managed layer works with site names, not with AuthSite, so the map is rebuilt with the
    // same ids and the names as values.
    QMap<qint64, QString> named;
    for (auto it = inferred.cbegin(); it != inferred.cend(); ++it) {
        named.insert(it.key(), enumNameQ(it.value()));
    }
    managed::ManagedProfileState(store()).hydrateManagedProfiles(named);
}

int AuthLocalStateService::clearUpgradeSensitiveCaches() {
    return managed::ManagedProfileState(store()).clearUpgradeSensitiveCaches();
}

QString AuthLocalStateService::loadLastSuccessfulSubscriptionSourceKey(AuthSite site) const {
    return managed::ManagedProfileState(store())
        .lastSuccessfulSubscriptionSourceKey(enumNameQ(site))
        .value_or(QString())
        .trimmed();
}

void AuthLocalStateService::saveLastSuccessfulSubscriptionSourceKey(AuthSite site, const QString& key) {
    managed::ManagedProfileState(store()).saveLastSuccessfulSubscriptionSourceKey(enumNameQ(site), key);
}

} // namespace varnel
