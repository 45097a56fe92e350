#pragma once
// The protected secret store: secrets kept in the key-value store as base64 text (standard alphabet,
// padded) of the platform's protection of their UTF-8 bytes. Nothing is ever stored in the clear.
// UI thread only, like the key-value store under it.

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
    // user cannot unprotect, bytes that are not UTF-8).
    std::optional<QString> get(const QString& key) const override;
    // Throws SecretProtectionError before anything is stored when protection fails; FileError when
    // the store cannot be written.
    void put(const QString& key, const QString& value) override;
    void remove(const QString& key) override;

    // The protected text of a value (what put stores).
    QString protectText(const QString& value) const;
    std::optional<QString> tryUnprotectText(const QString& stored) const;

private:
    KeyValueStore* m_store;
    std::shared_ptr<DataProtection> m_protection;
};

} // namespace varnel
