/*
 * Keeps secrets in a hash, next to a set of the keys whose values are held for this run only. A
 * held key is in both, so reading needs just the hash.
 */
#include "models/secret_store.h"

namespace varnel {

std::optional<QString> InMemorySecretStore::get(const QString& key) const {
    auto it = m_values.constFind(key);
    return it == m_values.cend() ? std::nullopt : std::optional<QString>(*it);
}

void InMemorySecretStore::put(const QString& key, const QString& value) {
    m_values.insert(key, value);
    // An ordinary put ends an earlier hold on the key.
    m_held.remove(key);
}

void InMemorySecretStore::remove(const QString& key) {
    m_values.remove(key);
    m_held.remove(key);
}

void InMemorySecretStore::holdForThisRun(const QString& key, const QString& value) {
    m_values.insert(key, value);
    m_held.insert(key);
}

bool InMemorySecretStore::heldForThisRun(const QString& key) const {
    return m_held.contains(key);
}

} // namespace varnel
