#include "common/regular_file.h"

#include "common/print.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#ifndef Q_OS_WIN
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace varnel {

#ifdef Q_OS_WIN

RegularFileRead::Kind fileKind(const QString& path) {
    const QFileInfo info(path);
    return !info.exists()  ? RegularFileRead::Kind::missing
           : info.isFile() ? RegularFileRead::Kind::read
                           : RegularFileRead::Kind::notAFile;
}

// No named pipes or devices live among a folder's files here: a folder is the one thing to tell.
RegularFileRead readRegularFile(const QString& path, qint64 maxBytes) {
    const QFileInfo info(path);
    if (!info.exists()) {
        return {RegularFileRead::Kind::missing, {}};
    }
    if (!info.isFile()) {
        return {RegularFileRead::Kind::notAFile, {}};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {RegularFileRead::Kind::unreadable, {}};
    }
    QByteArray bytes = maxBytes < 0 ? file.readAll() : file.read(maxBytes + 1);
    if (maxBytes >= 0 && bytes.size() > maxBytes) {
        return {RegularFileRead::Kind::tooLarge, {}};
    }
    return {RegularFileRead::Kind::read, std::move(bytes)};
}

#else

namespace {
// Opened without waiting (a named pipe with no writer opens at once), to be told apart by fstat on
// this very descriptor. A negative answer: missing (-2), no file at all (-3: a socket, which cannot
// be opened) or unreadable (-1).
int openWithoutWaiting(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT || errno == ENOTDIR ? -2 : errno == ENXIO ? -3 : -1;
    }
    return fd;
}

RegularFileRead::Kind notOpened(int fd) {
    return fd == -2   ? RegularFileRead::Kind::missing
           : fd == -3 ? RegularFileRead::Kind::notAFile
                      : RegularFileRead::Kind::unreadable;
}
} // namespace

RegularFileRead::Kind fileKind(const QString& path) {
    const int fd = openWithoutWaiting(path);
    if (fd < 0) {
        return notOpened(fd);
    }
    struct stat status {};
    const RegularFileRead::Kind kind = ::fstat(fd, &status) != 0 ? RegularFileRead::Kind::unreadable
                                       : S_ISREG(status.st_mode) ? RegularFileRead::Kind::read
                                                                 : RegularFileRead::Kind::notAFile;
    ::close(fd);
    return kind;
}

RegularFileRead readRegularFile(const QString& path, qint64 maxBytes) {
    const int fd = openWithoutWaiting(path);
    if (fd < 0) {
        return {notOpened(fd), {}};
    }
    struct stat status {};
    RegularFileRead result{RegularFileRead::Kind::read, {}};
    if (::fstat(fd, &status) != 0) {
        result.kind = RegularFileRead::Kind::unreadable;
    } else if (!S_ISREG(status.st_mode)) {
        result.kind = RegularFileRead::Kind::notAFile;
    } else if (maxBytes >= 0 && status.st_size > maxBytes) {
        result.kind = RegularFileRead::Kind::tooLarge;
    } else {
        // The size may change while it is read: read to the end, and at most one past the bound.
        const qint64 limit = maxBytes < 0 ? -1 : maxBytes + 1;
        result.bytes.reserve(qsizetype(status.st_size));
        char buffer[65536];
        while (limit < 0 || result.bytes.size() < limit) {
            const qint64 want = limit < 0 ? qint64(sizeof buffer)
                                          : std::min<qint64>(sizeof buffer, limit - result.bytes.size());
            const ssize_t got = ::read(fd, buffer, size_t(want));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                result = {RegularFileRead::Kind::unreadable, {}};
                break;
            }
            if (got == 0) {
                break;
            }
            result.bytes.append(buffer, qsizetype(got));
        }
        if (result.kind == RegularFileRead::Kind::read && maxBytes >= 0 && result.bytes.size() > maxBytes) {
            result = {RegularFileRead::Kind::tooLarge, {}};
        }
    }
    ::close(fd);
    return result;
}

#endif

namespace {
bool setAside(const QString& path, const QString& what) {
    const QString aside = notAFilePath(path);
    const bool moved = moveAside(path, aside);
    commonPrint().log(QStringLiteral("%1: %2 is not a regular file; ").arg(what, path) +
                          (moved ? QStringLiteral("kept aside as ") + aside
                                 : QStringLiteral("it could not be moved aside")),
                      LogLevel::warning);
    return moved;
}
} // namespace

RegularFileRead readOrSetAside(const QString& path, const QString& what, qint64 maxBytes) {
    RegularFileRead file = readRegularFile(path, maxBytes);
    if (file.kind == RegularFileRead::Kind::notAFile && setAside(path, what)) {
        file.kind = RegularFileRead::Kind::missing;
    }
    return file;
}

bool setAsideUnlessRegular(const QString& path, const QString& what) {
    return fileKind(path) != RegularFileRead::Kind::notAFile || setAside(path, what);
}

bool moveAside(const QString& path, const QString& asidePath) {
    // A folder set aside earlier is not replaced by a rename: it goes first, with what is in it.
    const QFileInfo earlier(asidePath);
    if (earlier.isDir() && !earlier.isSymLink()) {
        QDir(asidePath).removeRecursively();
    } else {
        QFile::remove(asidePath);
    }
    return QDir().rename(path, asidePath);
}

} // namespace varnel
