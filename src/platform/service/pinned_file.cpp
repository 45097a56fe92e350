/*
 * Hashes the whole file during construction and publishes the digest only after the last byte; on
 * Windows the handle it read through stays open until destruction.
 */
#include "platform/service/pinned_file.h"

#include <QCryptographicHash>
#include <QFile>

#ifdef Q_OS_WIN
#include "platform/service/pinned_file_native.h"
#endif

namespace varnel {

PinnedFile::PinnedFile(const QString& path) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
#ifdef Q_OS_WIN
    m_handle = platform::win::openDenyingWrites(path.toStdWString());
    if (!m_handle) {
        return;
    }
    QByteArray buffer(256 * 1024, '\0');
    while (true) {
        const long long read =
            platform::win::readSome(m_handle, buffer.data(), static_cast<std::size_t>(buffer.size()));
        if (read < 0) {
            return;
        }
        if (read == 0) {
            break;
        }
        // Only the bytes just read are hashed: after a short read, say 1000 of 262144, the rest of
        // the buffer is not file content and would falsify the digest.
        hash.addData(QByteArrayView(buffer.constData(), static_cast<qsizetype>(read)));
    }
#else
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file)) {
        return;
    }
#endif
    m_digest = QString::fromLatin1(hash.result().toHex());
}

PinnedFile::~PinnedFile() {
#ifdef Q_OS_WIN
    platform::win::closeFile(m_handle);
#endif
}

} // namespace varnel
