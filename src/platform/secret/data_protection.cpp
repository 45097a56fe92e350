#include "platform/secret/data_protection.h"

#include "common/app_path.h"
#include "common/file.h"
#include "common/regular_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QtGlobal>

#ifdef Q_OS_WIN
#include "platform/secret/dpapi.h"
#else
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <unistd.h>
#endif

namespace varnel {

namespace {

constexpr int kKeySize = 32;
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;
constexpr char kUnboundVersion = 1;
constexpr char kBoundVersion = 2;
// Binds the ciphertext to its purpose: bytes protected for something else never decrypt here.
constexpr char kAad[] = "varnel-secret-v1";
// The key file as the log names it when it is kept aside.
const QString kKeyFileName = QStringLiteral("secret key");

// The associated data of a form: the fixed text, and for the bound form the context after it.
QByteArray associatedData(char version, const QByteArray& context) {
    if (version == kUnboundVersion) {
        return QByteArray(kAad);
    }
    return QByteArrayLiteral("varnel-secret-v2") + '\0' + context;
}

#ifndef Q_OS_WIN
struct CipherContext {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};
#endif

QByteArray randomBytes(int size, const char* failText) {
    QByteArray out(size, '\0');
#ifndef Q_OS_WIN
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), size) != 1) {
        throw SecretProtectionError(failText);
    }
#else
    Q_UNUSED(failText);
#endif
    return out;
}

// Whether the permissions at path let this process read it, as an open of it is judged (the effective
// user, not the real one that access() asks for).
bool readableByThisProcess(const QString& path) {
#ifdef Q_OS_WIN
    return QFileInfo(path).isReadable();
#else
    return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), R_OK, AT_EACCESS) == 0;
#endif
}

// What the user is told when the key file is kept aside: every secret protected under it is lost.
const QString kKeyReplacedNotice = QStringLiteral("secretKeyReplaced");

// The key, or none when nothing is there (any longer) and a new one is to be made. What cannot be a
// key is kept aside for the user (and they are told that the secrets saved under it must be entered
// again), and reads as none: anything but a regular file (a named pipe, never waited on; a folder; a
// socket; a link, which would have the key read from, or made in, a file outside the home), a file
// of another size (emptied by a crash, cut or grown by a sync tool; never read past a key's size)
// and one the user may not read. Where it cannot be moved, or it could not be read for another reason
// (a failing disk), no key can be had this time: throws SecretProtectionError(failText).
std::optional<QByteArray> readKeyFile(const QString& path, const char* failText) {
    const bool link = QFileInfo(path).isSymbolicLink();
    const RegularFileRead file =
        link ? RegularFileRead{RegularFileRead::Kind::notAFile, {}, {}} : readRegularFile(path, kKeySize);
    std::optional<AsideReason> reason;
    switch (file.kind) {
    case RegularFileRead::Kind::missing:
        return std::nullopt;
    case RegularFileRead::Kind::read:
        if (file.bytes.size() == kKeySize) {
            return file.bytes;
        }
        reason = AsideReason::damaged;
        break;
    case RegularFileRead::Kind::notAFile:
        reason = link ? AsideReason::link : AsideReason::notAFile;
        break;
    case RegularFileRead::Kind::tooLarge:
        reason = AsideReason::tooLarge;
        break;
    case RegularFileRead::Kind::unreadable:
        // Its permissions keep it from the user for good; any other failure may pass.
        if (!readableByThisProcess(path)) {
            reason = AsideReason::damaged;
        }
        break;
    }
    if (!reason || setAside(path, kKeyFileName, *reason, kKeyReplacedNotice).isEmpty()) {
        throw SecretProtectionError(failText);
    }
    return std::nullopt;
}

} // namespace

KeyFileDataProtection::KeyFileDataProtection(QString keyPath) : m_keyPath(std::move(keyPath)) {}

void KeyFileDataProtection::prepare() {
    key(kProtectFailedText);
}

QByteArray KeyFileDataProtection::key(const char* failText) {
    // One reader or maker at a time: the launch prepares it on a disk worker.
    const QMutexLocker lock(&m_mutex);
    if (!m_key.isEmpty()) {
        return m_key;
    }
    if (auto existing = readKeyFile(m_keyPath, failText)) {
        m_key = *existing;
        return m_key;
    }
    const QFileInfo info(m_keyPath);
    if (!QDir().mkpath(info.absolutePath())) {
        throw SecretProtectionError(failText);
    }
    // Written completely under a private name first, so no reader ever sees a partial key, and on the
    // disk before the rename: after a crash the name holds the whole key or none, never an empty file
    // that could not be replaced and with which no secret could be read again.
    const QByteArray fresh = randomBytes(kKeySize, failText);
    const QString temp =
        m_keyPath + QStringLiteral(".") + QString::fromLatin1(randomBytes(6, failText).toHex());
    {
        QFile file(temp);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                       QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            throw SecretProtectionError(failText);
        }
        if (file.write(fresh) != fresh.size() || !syncToDisk(file)) {
            file.close();
            QFile::remove(temp);
            throw SecretProtectionError(failText);
        }
        file.close();
    }
    // Never replaces what is there: another process that won the race keeps its key. Nor is the key
    // copied into what the name opens, as QFile::rename does once its rename was refused: a link there
    // that leads nowhere had the key written elsewhere, outside the home, and read from there.
    if (!renameWithoutReplacing(temp, m_keyPath)) {
        QFile::remove(temp);
        auto winner = readKeyFile(m_keyPath, failText);
        if (!winner) {
            throw SecretProtectionError(failText);
        }
        m_key = *winner;
        return m_key;
    }
    m_key = fresh;
    return m_key;
}

#ifndef Q_OS_WIN

QByteArray KeyFileDataProtection::protect(const QByteArray& plain, const QByteArray& context) {
    const QByteArray k = key(kProtectFailedText);
    const char version = context.isEmpty() ? kUnboundVersion : kBoundVersion;
    const QByteArray aad = associatedData(version, context);
    const QByteArray nonce = randomBytes(kNonceSize, kProtectFailedText);
    CipherContext c;
    QByteArray out;
    out.reserve(1 + kNonceSize + plain.size() + kTagSize);
    out.append(version);
    out.append(nonce);
    QByteArray cipher(plain.size() + kTagSize, '\0');
    int len = 0;
    int total = 0;
    auto* cbuf = reinterpret_cast<unsigned char*>(cipher.data());
    const bool ok =
        c.ctx && EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
        EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(k.constData()),
                           reinterpret_cast<const unsigned char*>(nonce.constData())) == 1 &&
        EVP_EncryptUpdate(c.ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(aad.constData()),
                          static_cast<int>(aad.size())) == 1 &&
        EVP_EncryptUpdate(c.ctx, cbuf, &len, reinterpret_cast<const unsigned char*>(plain.constData()),
                          static_cast<int>(plain.size())) == 1 &&
        (total = len, EVP_EncryptFinal_ex(c.ctx, cbuf + total, &len) == 1) &&
        (total += len, EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, cbuf + total) == 1);
    if (!ok) {
        throw SecretProtectionError(kProtectFailedText);
    }
    cipher.resize(total + kTagSize);
    out.append(cipher);
    return out;
}

QByteArray KeyFileDataProtection::unprotect(const QByteArray& data, const QByteArray& context) {
    const char expected = context.isEmpty() ? kUnboundVersion : kBoundVersion;
    if (data.size() < 1 + kNonceSize + kTagSize || data.at(0) != expected) {
        throw SecretProtectionError(kUnprotectFailedText);
    }
    const QByteArray aad = associatedData(expected, context);
    const QByteArray k = key(kUnprotectFailedText);
    const QByteArray nonce = data.mid(1, kNonceSize);
    const QByteArray cipher = data.mid(1 + kNonceSize, data.size() - 1 - kNonceSize - kTagSize);
    QByteArray tag = data.right(kTagSize);
    QByteArray plain(cipher.size(), '\0');
    CipherContext c;
    int len = 0;
    int total = 0;
    auto* pbuf = reinterpret_cast<unsigned char*>(plain.data());
    const bool ok =
        c.ctx && EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
        EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(k.constData()),
                           reinterpret_cast<const unsigned char*>(nonce.constData())) == 1 &&
        EVP_DecryptUpdate(c.ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(aad.constData()),
                          static_cast<int>(aad.size())) == 1 &&
        EVP_DecryptUpdate(c.ctx, pbuf, &len, reinterpret_cast<const unsigned char*>(cipher.constData()),
                          static_cast<int>(cipher.size())) == 1 &&
        (total = len, EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1) &&
        EVP_DecryptFinal_ex(c.ctx, pbuf + total, &len) == 1;
    if (!ok) {
        throw SecretProtectionError(kUnprotectFailedText);
    }
    plain.resize(total + len);
    return plain;
}

std::shared_ptr<DataProtection> createPlatformDataProtection() {
    return std::make_shared<KeyFileDataProtection>(appPath().homeDirPath() + QStringLiteral("/secret.key"));
}

#else

QByteArray KeyFileDataProtection::protect(const QByteArray&, const QByteArray&) {
    throw SecretProtectionError(kProtectFailedText);
}
QByteArray KeyFileDataProtection::unprotect(const QByteArray&, const QByteArray&) {
    throw SecretProtectionError(kUnprotectFailedText);
}

namespace {
class WindowsDataProtection : public DataProtection {
public:
    // The bound form is a marker byte followed by the system's blob made with the context as its
    // additional entropy; an unbound blob of the system starts with its own version, 1.
    static constexpr char kBoundMarker = 2;

    QByteArray protect(const QByteArray& plain, const QByteArray& context = {}) override {
        try {
            const std::string out =
                platform::win::protectForCurrentUser(plain.toStdString(), context.toStdString());
            const QByteArray blob(out.data(), static_cast<qsizetype>(out.size()));
            return context.isEmpty() ? blob : QByteArray(1, kBoundMarker) + blob;
        } catch (const std::exception&) {
            throw SecretProtectionError(kProtectFailedText);
        }
    }
    QByteArray unprotect(const QByteArray& data, const QByteArray& context = {}) override {
        const bool bound = !data.isEmpty() && data.at(0) == kBoundMarker;
        if (bound == context.isEmpty()) {
            throw SecretProtectionError(kUnprotectFailedText);
        }
        try {
            const QByteArray blob = bound ? data.mid(1) : data;
            const std::string out =
                platform::win::unprotectForCurrentUser(blob.toStdString(), context.toStdString());
            return QByteArray(out.data(), static_cast<qsizetype>(out.size()));
        } catch (const std::exception&) {
            throw SecretProtectionError(kUnprotectFailedText);
        }
    }
};
} // namespace

std::shared_ptr<DataProtection> createPlatformDataProtection() {
    return std::make_shared<WindowsDataProtection>();
}

#endif

} // namespace varnel
