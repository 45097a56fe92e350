/*
 * Keeps one process-wide HMAC key behind a mutex and signs secrets with it. The key comes from the
 * store handed in, or is made at random when there is none to use; signing copies it under the
 * lock and computes outside. Digests of the same input match only while the same key is in force.
 */
#include "auth/credential_signature.h"

#include <QMessageAuthenticationCode>
#include <QMutex>
#include <QRandomGenerator>

#include <exception>

#include "auth/auth_log.h"
#include "models/secret_store.h"

namespace varnel::auth {

namespace {

constexpr qsizetype kKeyBytes = 32;

struct KeyState {
    QMutex mutex;
    QByteArray key;
    const SecretStore* source = nullptr;
};

KeyState& keyState() {
    static KeyState state;
    return state;
}

QByteArray randomKey() {
    QByteArray key(kKeyBytes, Qt::Uninitialized);
    // Filled as quint32 words, so kKeyBytes must stay a multiple of 4: 32 bytes are 8 words.
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(key.data()),
                                         reinterpret_cast<quint32*>(key.data() + key.size()));
    return key;
}

} // namespace

void ensureCredentialSignatureKey(SecretStore* secrets) {
    KeyState& state = keyState();
    {
        QMutexLocker lock(&state.mutex);
        if (!secrets || (state.source == secrets && !state.key.isEmpty())) {
            return;
        }
    }
    const QString name = QString::fromLatin1(kCredentialSignatureKeyName);
    QByteArray key;
    if (const auto stored = secrets->get(name)) {
        const auto decoded =
            QByteArray::fromBase64Encoding(stored->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (decoded && decoded.decoded.size() == kKeyBytes) {
            key = decoded.decoded;
        }
    }
    // Also reached when the stored text is not valid Base64 or decodes to a length other than 32
    // bytes.
    if (key.isEmpty()) {
        key = randomKey();
        try {
            secrets->put(name, QString::fromLatin1(key.toBase64()));
        } catch (const std::exception& e) {
            logLine(
                QStringLiteral("[AUTH] cannot keep the credential signature key; it holds for this run: ") +
                    QString::fromUtf8(e.what()),
                LogLevel::warning);
        }
    }
    // From here on digests differ from those made under an earlier key, such as the random one of
    // credentialDigest.
    QMutexLocker lock(&state.mutex);
    state.key = key;
    state.source = secrets;
}

QString credentialDigest(const QByteArray& purpose, const QString& secret) {
    KeyState& state = keyState();
    QByteArray key;
    {
        QMutexLocker lock(&state.mutex);
        // The source stays null here, so a later ensureCredentialSignatureKey still asks the
        // store.
        if (state.key.isEmpty()) {
            state.key = randomKey();
        }
        key = state.key;
    }
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, key);
    mac.addData(purpose);
    mac.addData("\n");
    mac.addData(secret.toUtf8());
    return QString::fromLatin1(mac.result().toHex().left(16));
}

} // namespace varnel::auth
