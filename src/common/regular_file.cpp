/*
 * Reads a file whole, within a byte bound, after checking that the path leads to a regular file,
 * and moves what cannot be used out of the way under a free name beside it. A read answers with a
 * kind instead of raising. The set-aside readers build on it: a file they could move away is
 * reported as missing with keptAside filled, so a caller can go on as if there were none, while
 * one that could not be moved keeps a kind that says something still holds the path. Setting aside
 * picks a suffix by reason, renames without replacing, logs the result and tells the user.
 */
#include "common/regular_file.h"

#include "common/json_depth.h"
#include "common/print.h"
#include "common/user_notices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace varnel {

#ifdef Q_OS_WIN

// Kind::read here means only that a regular file is there; nothing is opened.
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
        return {RegularFileRead::Kind::missing, {}, {}};
    }
    if (!info.isFile()) {
        return {RegularFileRead::Kind::notAFile, {}, {}};
    }
    // A file already over the bound is turned away before any of it is loaded; a negative maxBytes
    // means no bound.
    if (maxBytes >= 0 && info.size() > maxBytes) {
        return {RegularFileRead::Kind::tooLarge, {}, {}};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {RegularFileRead::Kind::unreadable, {}, {}};
    }
    // One byte past the bound is asked for, so a file that grew after the size check still shows:
    // with maxBytes 10, getting 11 bytes means too large.
    QByteArray bytes = maxBytes < 0 ? file.readAll() : file.read(maxBytes + 1);
    if (maxBytes >= 0 && bytes.size() > maxBytes) {
        return {RegularFileRead::Kind::tooLarge, {}, {}};
    }
    return {RegularFileRead::Kind::read, std::move(bytes), {}};
}

#else

namespace {
// Opened without waiting (a named pipe with no writer opens at once), to be told apart by fstat on
// this very descriptor. A negative answer: missing (-2), no file at all (-3: a socket, which cannot
// be opened) or unreadable (-1).
int openWithoutWaiting(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    // O_NOCTTY keeps a terminal device from becoming the process's controlling terminal, and
    // O_CLOEXEC keeps the descriptor out of programs started meanwhile. O_NONBLOCK changes nothing
    // for reads of a regular file.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // ENOTDIR means that a part of the path meant as a folder is something else, so nothing
        // can exist at the path: missing, like ENOENT. A link that leads nowhere also ends up as
        // missing.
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

// Kind::read means a regular file that this process could open for reading; no content is read.
// Links are followed, so the answer is about the link's target.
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

// The kind, the size and the bytes all come from one descriptor, so replacing the file at the path
// midway cannot mix two files. Each branch falls through to the single close at the end.
RegularFileRead readRegularFile(const QString& path, qint64 maxBytes) {
    const int fd = openWithoutWaiting(path);
    if (fd < 0) {
        return {notOpened(fd), {}, {}};
    }
    struct stat status {};
    RegularFileRead result{RegularFileRead::Kind::read, {}, {}};
    if (::fstat(fd, &status) != 0) {
        result.kind = RegularFileRead::Kind::unreadable;
    } else if (!S_ISREG(status.st_mode)) {
        result.kind = RegularFileRead::Kind::notAFile;
    } else if (maxBytes >= 0 && status.st_size > maxBytes) {
        result.kind = RegularFileRead::Kind::tooLarge;
    } else {
        // The size may change while it is read: read to the end, and at most one past the bound.
        const qint64 limit = maxBytes < 0 ? -1 : maxBytes + 1;
        // Only a hint that spares reallocations; the loop relies on the end of the file, not on
        // this size.
        result.bytes.reserve(qsizetype(status.st_size));
        char buffer[65536];
        while (limit < 0 || result.bytes.size() < limit) {
            // The last request shrinks to what is left up to the limit: with maxBytes 100000 the
            // limit is 100001, so the requests are at most 65536 and then 34465 bytes if the first
            // is filled.
            const qint64 want = limit < 0 ? qint64(sizeof buffer)
                                          : std::min<qint64>(sizeof buffer, limit - result.bytes.size());
            const ssize_t got = ::read(fd, buffer, size_t(want));
            // A signal interrupted the read before any byte came; asking again loses nothing.
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                // Drops the part already read, so a truncated content never passes for the whole
                // file.
                result = {RegularFileRead::Kind::unreadable, {}, {}};
                break;
            }
            if (got == 0) {
                break;
            }
            result.bytes.append(buffer, qsizetype(got));
        }
        if (result.kind == RegularFileRead::Kind::read && maxBytes >= 0 && result.bytes.size() > maxBytes) {
            result = {RegularFileRead::Kind::tooLarge, {}, {}};
        }
    }
    ::close(fd);
    return result;
}

#endif

// The suffix goes after the whole name ("a.json" becomes "a.json.damaged"), which keeps the file
// in its folder and the move a plain rename.
QString asidePath(const QString& path, AsideReason reason) {
    switch (reason) {
    case AsideReason::tooLarge:
        return path + QStringLiteral(".too-large");
    case AsideReason::nestedTooDeeply:
        return path + QStringLiteral(".too-deep");
    case AsideReason::damaged:
        return path + QStringLiteral(".damaged");
    case AsideReason::notAFile:
    case AsideReason::link:
        break;
    }
    return path + QStringLiteral(".not-a-file");
}

namespace {

// Names tried after the first one taken: the user may leave what was kept aside where it is for many
// launches, and each new one must find a name without removing an earlier one.
constexpr int kAsideNames = 100;

// Something holds the name, a link that leads nowhere too.
bool nameTaken(const QString& path) {
    // exists() follows links and answers false for a dangling one, hence the second test.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

QString reasonText(AsideReason reason) {
    switch (reason) {
    case AsideReason::notAFile:
        return QStringLiteral("is not a regular file");
    case AsideReason::link:
        return QStringLiteral("is a link, through which the client would write a file elsewhere");
    case AsideReason::tooLarge:
        return QStringLiteral("is larger than any the client writes");
    case AsideReason::nestedTooDeeply:
        return QStringLiteral("is nested too deeply (more than %1 levels)").arg(kMaxJsonDepth);
    case AsideReason::damaged:
        break;
    }
    return QStringLiteral("cannot be read as one of the client's");
}

} // namespace

bool renameWithoutReplacing(const QString& from, const QString& to) {
#ifdef Q_OS_LINUX
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    // Only these two errors mean that the flag or the call is unsupported. Any other, such as
    // EEXIST for a taken name, is the final answer.
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A file system that cannot refuse to replace in the rename itself: look first.
#endif
    // A rename never replaces anything on Windows; elsewhere only what appears between look and rename.
    return !nameTaken(to) && QDir().rename(from, to);
}

// Answers the name used, or an empty string when nothing was moved. For "a.damaged" it tries
// "a.damaged", then "a.damaged.1" up to "a.damaged.99".
QString moveAside(const QString& path, const QString& asidePath) {
    for (int i = 0; i < kAsideNames; ++i) {
        const QString name = i == 0 ? asidePath : asidePath + u'.' + QString::number(i);
        if (nameTaken(name)) {
            continue;
        }
        if (renameWithoutReplacing(path, name)) {
            return name;
        }
        // If the name is taken now, something claimed it between the look and the rename, and the
        // next number is tried.
        if (!nameTaken(name)) {
            return {}; // it cannot be moved at all, not for want of a name
        }
    }
    return {};
}

QString setAside(const QString& path, const QString& what, AsideReason reason, const QString& notice) {
    const QString aside = moveAside(path, asidePath(path, reason));
    commonPrint().log(QStringLiteral("%1: %2 %3; ").arg(what, path, reasonText(reason)) +
                          (aside.isEmpty() ? QStringLiteral("it could not be moved aside")
                                           : QStringLiteral("kept aside as ") + aside),
                      LogLevel::warning);
    // The log records both outcomes, but the user hears only of a file that really was moved.
    if (!aside.isEmpty()) {
        tellUser({notice, QFileInfo(path).fileName(), NoticeStay::untilClosed});
    }
    return aside;
}

RegularFileRead readOrSetAside(const QString& path, const QString& what, qint64 maxBytes) {
    RegularFileRead file = readRegularFile(path, maxBytes);
    if (file.kind == RegularFileRead::Kind::notAFile || file.kind == RegularFileRead::Kind::tooLarge) {
        file.keptAside = setAside(path, what,
                                  file.kind == RegularFileRead::Kind::notAFile ? AsideReason::notAFile
                                                                               : AsideReason::tooLarge);
        // When the move failed, the kind stays notAFile or tooLarge, so the caller can tell that
        // the path is still occupied.
        if (!file.keptAside.isEmpty()) {
            file.kind = RegularFileRead::Kind::missing;
        }
    }
    return file;
}

RegularFileRead readJsonOrSetAside(const QString& path, const QString& what, qint64 maxBytes) {
    RegularFileRead file = readOrSetAside(path, what, maxBytes);
    if (file.kind == RegularFileRead::Kind::read &&
        jsonTextNestsDeeperThan(std::string_view(file.bytes.constData(), std::size_t(file.bytes.size())))) {
        // Emptied so that content judged too deep to parse does not travel on under another kind.
        file.bytes = QByteArray();
        file.keptAside = setAside(path, what, AsideReason::nestedTooDeeply);
        file.kind =
            file.keptAside.isEmpty() ? RegularFileRead::Kind::unreadable : RegularFileRead::Kind::missing;
    }
    return file;
}

// True means that no link and nothing known to be other than a regular file is left at the path; a
// missing or unreadable file also gives true and stays untouched.
bool setAsideUnlessRegular(const QString& path, const QString& what) {
    // Links are tested first because fileKind may look through them: a link to a regular file
    // would count as regular.
    if (QFileInfo(path).isSymbolicLink()) {
        return !setAside(path, what, AsideReason::link).isEmpty();
    }
    return fileKind(path) != RegularFileRead::Kind::notAFile ||
           !setAside(path, what, AsideReason::notAFile).isEmpty();
}

} // namespace varnel
