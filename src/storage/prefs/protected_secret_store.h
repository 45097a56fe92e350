#pragma once
// The protected secret store: secrets kept in the key-value store as base64 text (standard alphabet,
// padded) of the platform's protection of their UTF-8 bytes, bound to the name of their key. Nothing
// is ever stored in the clear. A value of an earlier version (not bound) is read once and rewritten.
// UI thread only, like the key-value store under it.

#include <QHash>

#include <memory>

#include "models/secret_store.h"
#include "platform/secret/data_protection.h"

namespace varnel {

class KeyValueStore;

class ProtectedSecretStore : public SecretStore {
public:
    // store may be null (an unavailable key-value store): nothing reads, writes throw FileError.
    ProtectedSecretStore(KeyValueStore* store, std::shared_ptr<DataProtection> protection);

    // None when missing or empty, and whenever the text cannot be recovered (bad base64, data this
    // user cannot unprotect, a value protected for another key, bytes that are not UTF-8).
    std::optional<QString> get(const QString& key) const override;
    // Throws SecretProtectionError before anything is stored when protection fails; FileError while
    // the store is unavailable (a write that fails later is told by the store).
    void put(const QString& key, const QString& value) override;
    void remove(const QString& key) override;
    void holdForThisRun(const QString& key, const QString& value) override;
    bool heldForThisRun(const QString& key) const override;
    bool unreadable(const QString& key) const override;

    // The protected text of a value for its key (what put stores): bound to the key's name, so that
    // it reads under no other key.
    QString protectText(const QString& key, const QString& value) const;
    // The value of a protected text for the context it was protected with (empty: the unbound form).
    std::optional<QString> tryUnprotectText(const QString& stored, const QByteArray& context) const;

private:
    KeyValueStore* m_store;
    std::shared_ptr<DataProtection> m_protection;
    // Values that could not be protected, in memory for this run only.
    QHash<QString, QString> m_held;
};

} // namespace varnel
