/*
 * Encrypts each secret through DataProtection, turns the bytes into base64 text and keeps that
 * text in the key-value store under the secret's own key. Reads go the other way, but look first
 * at the values held in memory, which win over anything stored. Every failure to recover a value
 * ends as "none", while failures to protect one are thrown to the caller.
 */
#include "storage/prefs/protected_secret_store.h"

#include "common/file.h"
#include "storage/prefs/key_value_store.h"

#include <QStringDecoder>

namespace varnel {

ProtectedSecretStore::ProtectedSecretStore(KeyValueStore* store, std::shared_ptr<DataProtection> protection)
    : m_store(store), m_protection(std::move(protection)) {}

QString ProtectedSecretStore::protectText(const QString& key, const QString& value) const {
    const QByteArray protectedBytes = m_protection->protect(value.toUtf8(), key.toUtf8());
    return QString::fromLatin1(protectedBytes.toBase64());
}

std::optional<QString> ProtectedSecretStore::tryUnprotectText(const QString& stored,
                                                              const QByteArray& context) const {
    // Strict decoding refuses damaged text instead of skipping bad characters. Empty text decodes
    // without error, hence the separate test.
    auto decoded = QByteArray::fromBase64Encoding(stored.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || stored.isEmpty()) {
        return std::nullopt;
    }
    QByteArray plain;
    try {
        plain = m_protection->unprotect(*decoded, context);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // Stateless makes a sequence cut off at the end count as an error. The decoder runs when its
    // result becomes a QString, so hasError() has to be asked after that.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(plain);
    if (utf8.hasError()) {
        return std::nullopt;
    }
    return text;
}

std::optional<QString> ProtectedSecretStore::get(const QString& key) const {
    if (const auto held = m_held.constFind(key); held != m_held.cend()) {
        return *held;
    }
    if (!m_store) {
        return std::nullopt;
    }
    auto stored = m_store->getString(key);
    if (!stored || stored->isEmpty()) {
        return std::nullopt;
    }
    if (auto bound = tryUnprotectText(*stored, key.toUtf8())) {
        return bound;
    }
    // Earlier versions protected values without naming their key: such a value is read this once
    // and stored again bound to its key.
    auto legacy = tryUnprotectText(*stored, QByteArray());
    if (legacy) {
        try {
            m_store->setString(key, protectText(key, *legacy));
        } catch (const std::exception&) {
            // Read again the old way next time.
        }
    }
    return legacy;
}

void ProtectedSecretStore::put(const QString& key, const QString& value) {
    // Protection runs first: if it throws, both the stored text and a held value stay as they
    // were.
    const QString text = protectText(key, value);
    if (!m_store) {
        throw FileError("The preferences store is unavailable");
    }
    m_store->setString(key, text);
    // Dropped only after the write, since get() would otherwise keep answering with the older held
    // value.
    m_held.remove(key);
}

void ProtectedSecretStore::remove(const QString& key) {
    m_held.remove(key);
    if (m_store) {
        m_store->remove(key);
    }
}

void ProtectedSecretStore::holdForThisRun(const QString& key, const QString& value) {
    m_held.insert(key, value);
    // The stored text is an older value; left in place, it would come back at the next run.
    if (m_store) {
        m_store->remove(key);
    }
}

bool ProtectedSecretStore::heldForThisRun(const QString& key) const {
    return m_held.contains(key);
}

bool ProtectedSecretStore::unreadable(const QString& key) const {
    if (m_held.contains(key) || !m_store) {
        return false;
    }
    const std::optional<QString> stored = m_store->getString(key);
    // get() may also rewrite an unbound value here, so this question can change the store.
    return stored && !stored->isEmpty() && !get(key);
}

} // namespace varnel
