#include "common/file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <memory>

#include "common/utils.h"

namespace varnel {

namespace {
[[noreturn]] void fail(const QString& what, const QString& path, const QString& reason) {
    throw FileError(
        (what + QStringLiteral(" failed: ") + path + QStringLiteral(": ") + reason).toStdString());
}

void ensureParent(const QString& path) {
    const QString parent = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(parent)) {
        fail(QStringLiteral("Creating directory"), parent, QStringLiteral("cannot create"));
    }
}
} // namespace

void safeDelete(const QString& path, bool recursive) {
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) {
        return;
    }
    if (info.isDir() && !info.isSymLink()) {
        const bool ok = recursive ? QDir(path).removeRecursively() : QDir().rmdir(path);
        if (!ok) {
            fail(QStringLiteral("Delete"), path,
                 recursive ? QStringLiteral("cannot remove")
                           : QStringLiteral("directory not empty or not removable"));
        }
        return;
    }
    QFile file(path);
    if (!file.remove()) {
        fail(QStringLiteral("Delete"), path, file.errorString());
    }
}

QString safeWriteAsBytes(const QString& path, const QByteArray& bytes) {
    ensureParent(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        fail(QStringLiteral("Write"), path, file.errorString());
    }
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        fail(QStringLiteral("Write"), path, reason);
    }
    return path;
}

QString safeWriteAsString(const QString& path, const QString& text) {
    return safeWriteAsBytes(path, text.toUtf8());
}

void safeCopy(const QString& source, const QString& target) {
    const QFileInfo info(source);
    if (!info.exists() || info.isDir()) {
        return;
    }
    ensureParent(target);
    if (QFileInfo::exists(target)) {
        QFile existing(target);
        if (!existing.remove()) {
            fail(QStringLiteral("Copy"), target, existing.errorString());
        }
    }
    QFile file(source);
    if (!file.copy(target)) {
        fail(QStringLiteral("Copy"), source, file.errorString());
    }
}

namespace {
std::unique_ptr<QTemporaryDir>& tempDirHolder() {
    static std::unique_ptr<QTemporaryDir> dir;
    return dir;
}
} // namespace

QString privateTempDir() {
    auto& dir = tempDirHolder();
    if (!dir || !dir->isValid() || !QFileInfo::exists(dir->path())) {
        // QTemporaryDir makes a fresh, randomly named folder readable only by its owner.
        dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/varnel-XXXXXX"));
        if (!dir->isValid()) {
            const QString reason = dir->errorString();
            dir.reset();
            fail(QStringLiteral("Creating temporary folder"), QDir::tempPath(), reason);
        }
    }
    return dir->path();
}

QString createTempFile(const QString& suffix, const QByteArray& content) {
    const QString folder = privateTempDir();
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString path = folder + QLatin1Char('/') + utils().id() + suffix;
        QFile file(path);
        // NewOnly: never open a file that someone else created under this name.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (QFileInfo::exists(path)) {
                continue;
            }
            fail(QStringLiteral("Creating temporary file"), path, file.errorString());
        }
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (file.write(content) != content.size()) {
            const QString reason = file.errorString();
            file.close();
            file.remove();
            fail(QStringLiteral("Write"), path, reason);
        }
        file.close();
        return path;
    }
    fail(QStringLiteral("Creating temporary file"), folder, QStringLiteral("no free name"));
}

} // namespace varnel
