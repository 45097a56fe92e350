#include "app/provider_upload.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringList>

namespace varnel {

namespace {

Qt::CaseSensitivity pathCase() {
#ifdef Q_OS_WIN
    return Qt::CaseInsensitive;
#else
    return Qt::CaseSensitive;
#endif
}

// The absolute, clean form of the path with every symbolic link of its existing part resolved: the
// nearest existing ancestor is made canonical and the parts that do not exist yet (which cannot be
// links) are appended. Empty when nothing of it exists or it cannot be resolved.
QString resolvedPath(const QString& absolute) {
    QString existing = QDir::cleanPath(absolute);
    QStringList missing;
    while (!QFileInfo::exists(existing)) {
        const QFileInfo info(existing);
        const QString parent = info.path();
        if (parent == existing || info.fileName().isEmpty()) {
            return {};
        }
        missing.prepend(info.fileName());
        existing = parent;
    }
    QString canonical = QFileInfo(existing).canonicalFilePath();
    if (canonical.isEmpty()) {
        return {};
    }
    for (const QString& part : missing) {
        canonical = QDir(canonical).filePath(part);
    }
    return QDir::cleanPath(canonical);
}

} // namespace

std::optional<QString> providerUploadTarget(const QString& providerPath, const QString& homeDir,
                                            const QString& profilesDir) {
    const QString trimmed = providerPath.trimmed();
    if (trimmed.isEmpty() || homeDir.isEmpty() || profilesDir.isEmpty() || trimmed.contains(QChar(0))) {
        return std::nullopt;
    }
    const QString absolute = QDir::cleanPath(QDir(homeDir).absoluteFilePath(trimmed));
    const QString target = resolvedPath(absolute);
    const QString area = resolvedPath(QDir(homeDir).absoluteFilePath(profilesDir));
    if (target.isEmpty() || area.isEmpty()) {
        return std::nullopt;
    }
    const QString prefix = area.endsWith(u'/') ? area : area + u'/';
    if (!target.startsWith(prefix, pathCase()) || target.size() <= prefix.size()) {
        return std::nullopt;
    }
    // Directly in the profiles folder lie the profiles' own files.
    if (!target.mid(prefix.size()).contains(u'/')) {
        return std::nullopt;
    }
    if (QFileInfo(target).isDir()) {
        return std::nullopt;
    }
    return target;
}

std::optional<QString> decodeUtf8Strict(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

} // namespace varnel
