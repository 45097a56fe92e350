#pragma once
// The keyed digest that stands for a password wherever a credential needs an identity that is stored
// or logged (the signature of a bootstrap proxy, part of endpoint keys in the key-value store and in
// log lines). A plain hash of a password can be reversed by trying likely passwords; an HMAC-SHA-256
// under a random key of this installation, kept in the protected store, cannot without the key.

#include <QByteArray>
#include <QString>

namespace varnel {

class SecretStore;

namespace auth {

inline constexpr auto kCredentialSignatureKeyName = "auth.credential_signature_key";

// Makes the installation's key the one in force: read from the protected store, or made (32 random
// bytes) and stored there when the store has none or it cannot be read. When the store cannot keep
// it, the key holds for this run only. Cheap when the same store was used last.
void ensureCredentialSignatureKey(SecretStore* secrets);

// Lower-case hexadecimal HMAC-SHA-256 of purpose, a line feed and the secret's UTF-8 bytes, under the
// key in force, cut to 16 characters (64 bits are plenty to tell credentials apart). Before any store
// was used, a random key of this run signs.
QString credentialDigest(const QByteArray& purpose, const QString& secret);

} // namespace auth
} // namespace varnel
