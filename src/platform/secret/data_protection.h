#pragma once
// Protection of small secrets (sign-in token, remembered passwords, the WebDAV password) for the
// current user. The protected bytes are what the secret store keeps, base64-encoded, in the
// key-value store; only the same user can turn them back into the secret.
//
//   Windows: the system's data protection for the current user (no entropy, no prompt).
//   Linux:   AES-256-GCM under a random per-user key kept in a file only the user can read.

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <memory>
#include <stdexcept>

namespace varnel {

// A secret that could not be protected or recovered. The message is one of the two fixed texts.
class SecretProtectionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr auto kProtectFailedText = "Unable to protect auth data.";
inline constexpr auto kUnprotectFailedText = "Unable to unprotect auth data.";

class DataProtection {
public:
    virtual ~DataProtection() = default;
    // context names what the value is for (the secret store passes the value's key): protected for
    // one context, it opens only with exactly that one, so values cannot be swapped between keys.
    // An empty context gives the unbound form of earlier versions, which opens only without one.
    // Throws SecretProtectionError(kProtectFailedText).
    virtual QByteArray protect(const QByteArray& plain, const QByteArray& context = {}) = 0;
    // Throws SecretProtectionError(kUnprotectFailedText) for data this user cannot recover
    // (damaged, another user's, another key's, another context's).
    virtual QByteArray unprotect(const QByteArray& data, const QByteArray& context = {}) = 0;
    // Reads, or makes and syncs to disk, what the two above need from the disk, so that they need no
    // write later. It blocks on the disk: for a disk worker, at the launch (Preferences::
    // prepareSecrets). Throws SecretProtectionError(kProtectFailedText) when it cannot.
    virtual void prepare() {}
};

// AES-256-GCM with a random 256-bit key read from keyPath. The key file is made by prepare(), or else
// on first use: created exclusively with owner-only permissions, written completely under a temporary
// name, synced, and then moved into place without replacing one another process made meanwhile. What
// cannot be a key at keyPath (a file of another size, one the user may not read, anything but a
// regular file: a named pipe, a folder, a link, which would lead the key out of the home) is never
// overwritten: it is kept aside for the user (setAside, told that the secrets saved before must be
// entered again) and a new key made. Where it cannot be kept aside, protection fails. Any thread; the
// key is read or made once.
//
// Protected form: a version byte, 12-byte random nonce, ciphertext, 16-byte tag. Version 2 binds the
// context as associated data; version 1 (no context) has a fixed associated text.
class KeyFileDataProtection : public DataProtection {
public:
    explicit KeyFileDataProtection(QString keyPath);
    QByteArray protect(const QByteArray& plain, const QByteArray& context = {}) override;
    QByteArray unprotect(const QByteArray& data, const QByteArray& context = {}) override;
    void prepare() override;

    QString keyPath() const { return m_keyPath; }

private:
    // The key, loaded or created once; throws SecretProtectionError with `failText` on failure.
    QByteArray key(const char* failText);

    QString m_keyPath;
    QMutex m_mutex;
    QByteArray m_key;
};

// The platform's protection: the system's data protection on Windows, otherwise the key file
// "secret.key" in the home directory (AppPath).
std::shared_ptr<DataProtection> createPlatformDataProtection();

} // namespace varnel
