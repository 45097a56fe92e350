#include "storage/managed/managed_profiles.h"

#include "common/file.h"
#include "storage/prefs/key_value_store.h"

#include <QDateTime>
#include <QSet>
#include <QUrl>

namespace varnel::managed {

namespace {

bool isZone(const QString& zone) {
    return zone == QLatin1String(kZone1) || zone == QLatin1String(kZone2);
}

QString profileKey(qint64 id) {
    return QLatin1String(kManagedProfilePrefix) + QString::number(id);
}

qint64 updateMillis(const Profile& p) {
    return p.lastUpdateDate ? p.lastUpdateDate->toMSecsSinceEpoch() : 0;
}

} // namespace

QString managedLabel(const QString& zone) {
    if (zone == QLatin1String(kZone1)) {
        return QStringLiteral("Varnel | 一区");
    }
    if (zone == QLatin1String(kZone2)) {
        return QStringLiteral("Varnel | 二区");
    }
    return QString();
}

QString normalizeToken(const QString& text) {
    QString out;
    const QString lower = text.toLower();
    for (QChar c : lower) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || (u >= 0x4E00 && u <= 0x9FFF)) {
            out.append(c);
        }
    }
    return out;
}

QMap<qint64, QString> inferManagedProfileMappings(const QList<Profile>& profiles) {
    QMap<qint64, QString> out;
    for (const QString& zone : {QString::fromLatin1(kZone1), QString::fromLatin1(kZone2)}) {
        const QString labelToken = normalizeToken(managedLabel(zone));
        const Profile* newest = nullptr;
        for (const Profile& p : profiles) {
            if (!normalizeToken(p.realLabel()).startsWith(labelToken)) {
                continue;
            }
            if (!newest || updateMillis(p) > updateMillis(*newest) ||
                (updateMillis(p) == updateMillis(*newest) && p.id > newest->id)) {
                newest = &p;
            }
        }
        if (newest) {
            out.insert(newest->id, zone);
        }
    }
    return out;
}

QString subscriptionSourceKeyForUrl(const QString& url) {
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        parsed.host().trimmed().isEmpty()) {
        return QString();
    }
    QString origin = scheme + QStringLiteral("://") + parsed.host(QUrl::FullyEncoded).toLower();
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    const int port = parsed.port(defaultPort);
    if (port != defaultPort) {
        origin += QLatin1Char(':') + QString::number(port);
    }
    return origin;
}

QHash<qint64, QString>& managedProfilesCache() {
    static QHash<qint64, QString> cache;
    return cache;
}

ManagedProfileState::ManagedProfileState(KeyValueStore* store) : m_store(store) {}

KeyValueStore& ManagedProfileState::requireStore() const {
    if (!m_store) {
        throw FileError("The preferences store is unavailable");
    }
    return *m_store;
}

std::optional<QString> ManagedProfileState::managedSiteForProfileId(qint64 id) const {
    auto it = managedProfilesCache().constFind(id);
    return it == managedProfilesCache().cend() ? std::nullopt : std::optional<QString>(*it);
}

void ManagedProfileState::saveManagedProfile(qint64 id, const QString& zone) {
    // The stored key first: a reader sees the memory map change only after the write.
    requireStore().setString(profileKey(id), zone);
    managedProfilesCache().insert(id, zone);
}

void ManagedProfileState::deleteManagedProfile(qint64 id) {
    requireStore().remove(profileKey(id));
    managedProfilesCache().remove(id);
}

void ManagedProfileState::deleteManagedProfilesForSite(const QString& zone) {
    QList<qint64> ids;
    for (auto it = managedProfilesCache().cbegin(); it != managedProfilesCache().cend(); ++it) {
        if (it.value() == zone) {
            ids.append(it.key());
        }
    }
    for (qint64 id : ids) {
        deleteManagedProfile(id);
    }
}

void ManagedProfileState::saveLastSuccessfulSubscriptionSourceKey(const QString& zone, const QString& key) {
    const QString storeKey = QLatin1String(kLastSubscriptionSourcePrefix) + zone;
    const QString trimmed = key.trimmed();
    if (trimmed.isEmpty()) {
        requireStore().remove(storeKey);
        return;
    }
    requireStore().setString(storeKey, trimmed);
}

std::optional<QString> ManagedProfileState::lastSuccessfulSubscriptionSourceKey(const QString& zone) const {
    if (!m_store) {
        return std::nullopt;
    }
    return m_store->getString(QLatin1String(kLastSubscriptionSourcePrefix) + zone);
}

void ManagedProfileState::hydrateManagedProfiles(const QMap<qint64, QString>& inferred) {
    QHash<qint64, QString> next;
    if (m_store) {
        const QString prefix = QLatin1String(kManagedProfilePrefix);
        for (const QString& key : m_store->keys()) {
            if (!key.startsWith(prefix)) {
                continue;
            }
            bool ok = false;
            const qint64 id = key.mid(key.lastIndexOf(QLatin1Char('.')) + 1).toLongLong(&ok);
            const QString zone = m_store->getString(key).value_or(QString());
            if (ok && isZone(zone)) {
                next.insert(id, zone);
            }
        }
    }
    // A zone that records a profile keeps that one: an inferred look-alike is not added beside it.
    QSet<QString> recordedZones;
    for (auto it = next.cbegin(); it != next.cend(); ++it) {
        recordedZones.insert(it.value());
    }
    for (auto it = inferred.cbegin(); it != inferred.cend(); ++it) {
        if (next.contains(it.key()) || !isZone(it.value()) || recordedZones.contains(it.value())) {
            continue;
        }
        next.insert(it.key(), it.value());
        requireStore().setString(profileKey(it.key()), it.value());
    }
    managedProfilesCache() = next;
}

int ManagedProfileState::clearUpgradeSensitiveCaches() {
    if (!m_store) {
        return 0;
    }
    return m_store->removeWhere([](const QString& key) {
        return key == QLatin1String("auth.remote_config.cache") ||
               key.startsWith(QLatin1String("auth.endpoint.last_successful.")) ||
               key.startsWith(QLatin1String("auth.endpoint.health.")) ||
               key.startsWith(QLatin1String("auth.subscription.last_successful."));
    });
}

} // namespace varnel::managed
