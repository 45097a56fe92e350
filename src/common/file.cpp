#include "common/file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "common/regular_file.h"
#include "common/utils.h"

namespace varnel {

FileError::FileError(const std::string& detail, QString unwritten, int code)
    : std::runtime_error(detail), m_unwritten(std::move(unwritten)), m_code(code) {}

FileError::Reason FileError::reason() const {
    switch (m_code) {
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
    case EFBIG: // past a file-size limit, which a full disk looks like to the writer
        return Reason::noSpace;
    case EACCES:
    case EPERM:
    case EROFS:
        return Reason::noPermission;
    case EISDIR:
    case ENXIO:
        return Reason::notAFile;
    default:
        return Reason::other;
    }
}

namespace {
// Raises FileError: what failed, where and why, in English for the log. A write names the file it
// could not write (unwritten) and the system's error number (0 when none is known).
[[noreturn]] void fail(const QString& what, const QString& path, const QString& reason,
                       const QString& unwritten = {}, int code = 0) {
    throw FileError((what + QStringLiteral(" failed: ") + path + QStringLiteral(": ") + reason).toStdString(),
                    unwritten, code);
}

void ensureParent(const QString& path) {
    const QString parent = QFileInfo(path).absolutePath();
    if (!makeOwnerOnlyPath(parent)) {
        fail(QStringLiteral("Creating directory"), parent, QStringLiteral("cannot create"), path);
    }
}

// Why a file could not be opened for writing, from errno cleared before the open and read right after
// it: Qt refuses a folder and a file it may not write before it asks the system, and errno then says
// nothing of it.
int openFailureCode(const QString& path, int code) {
    const QFileInfo info(path);
    if (info.isDir()) {
        return EISDIR;
    }
    if (info.exists() && !info.isWritable()) {
        return EACCES;
    }
    return code;
}
} // namespace

bool makeOwnerOnlyPath(const QString& dir) {
    const QString absolute = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
    if (QFileInfo(absolute).isDir()) {
        return true;
    }
    // The missing folders, outermost first; each is made with the mode at once, never opened wider
    // first.
    QStringList missing;
    for (QString at = absolute; !QFileInfo(at).isDir();) {
        missing.prepend(at);
        const QString parent = QFileInfo(at).absolutePath();
        if (parent == at) {
            return false;
        }
        at = parent;
    }
    for (const QString& folder : missing) {
        if (!QDir().mkdir(folder, kOwnerOnlyDir) && !QFileInfo(folder).isDir()) {
            return false;
        }
    }
    return true;
}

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

bool syncToDisk(QFileDevice& file) {
    if (!file.flush()) {
        return false;
    }
#ifdef Q_OS_WIN
    return ::_commit(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

namespace {

// Why a write or a flush did not put every byte in the file, from errno cleared before it and read
// right after: a write that a full disk cuts short after some bytes sets no error of the device's own
// (Qt then tells "Unknown error"), but the system says why.
QString writeFailure(const QFileDevice& file, int code) {
    if (code != 0) {
        return qt_error_string(code);
    }
    return file.error() != QFileDevice::NoError ? file.errorString()
                                                : QStringLiteral("the write was cut short");
}
} // namespace

namespace {
std::filesystem::path nativePath(const QString& path) {
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// A name beside the target that nothing has yet: the target's own name and six random letters or
// digits, as Qt's save file names its new file.
QString nameBeside(const QString& target) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString name = target + QLatin1Char('.');
    for (int i = 0; i < 6; ++i) {
        name += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(int(sizeof(kLetters)) - 1)]);
    }
    return name;
}

// The file a link at path names, followed as far as links go (at most 128): for a replacement asked to
// follow a link, which keeps pointing where it pointed while its target gets the new content.
QString finalTarget(const QString& path) {
    QFileInfo info(path);
    int depth = 128;
    while (--depth > 0 && info.isSymLink()) {
        info.setFile(info.symLinkTarget());
    }
    return depth > 0 ? info.filePath() : path;
}

#ifdef Q_OS_LINUX
mode_t unixMode(QFileDevice::Permissions permissions) {
    const int bits = int(permissions);
    return mode_t(((bits >> 6) & 0700) | ((bits >> 1) & 070) | (bits & 07));
}

// A new file in the target's folder without a name (O_TMPFILE, as Qt's save file made its new file):
// a process that ends while it writes or syncs (killed, the power gone) leaves nothing beside the
// target, where a named new file stayed for good, a whole copy of the settings each time. -1 where the
// file system has no unnamed files, or where one could not be named later (no /proc).
int openUnnamedBeside(const QString& target, QFileDevice::Permissions permissions) {
    if (::access("/proc/self/fd", X_OK) != 0) {
        return -1;
    }
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    return ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, unixMode(permissions));
}

// Gives the unnamed file a free name beside the target, once every byte of it is on disk. Answers the
// name; empty, with errno set, when it could not be named.
QString nameBeside(int fd, const QString& target) {
    const QByteArray open = "/proc/self/fd/" + QByteArray::number(fd);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name = nameBeside(target);
        if (::linkat(AT_FDCWD, open.constData(), AT_FDCWD, QFile::encodeName(name).constData(),
                     AT_SYMLINK_FOLLOW) == 0) {
            return name;
        }
        if (errno != EEXIST) {
            return {};
        }
    }
    return {};
}
#endif
} // namespace

// The new file, unbuffered, keeping the reason of the first write that did not take all its bytes: a
// write cut short by a full disk sets no error of the device's own, and a streaming writer may not
// look.
class FileReplacement::File final : public QFile {
public:
    using QFile::QFile;
    const QString& failure() const { return m_failure; }
    int failureCode() const { return m_failureCode; }

protected:
    qint64 writeData(const char* data, qint64 size) override {
        errno = 0;
        const qint64 written = QFile::writeData(data, size);
        if (written != size && m_failure.isEmpty()) {
            m_failureCode = errno;
            m_failure = writeFailure(*this, m_failureCode);
            setErrorString(m_failure);
        }
        return written;
    }

private:
    QString m_failure;
    int m_failureCode = 0;
};

FileReplacement::FileReplacement(const QString& path, std::optional<QFileDevice::Permissions> permissions,
                                 LinkAtPath link)
    : m_path(path) {
    const QFileInfo existing(path);
    // A link that is not followed is replaced by the rename whatever it names: what it names is
    // neither looked at nor written.
    const bool replacingALink = link == LinkAtPath::replace && existing.isSymLink();
    if (!replacingALink && existing.exists() && !existing.isWritable()) {
        fail(QStringLiteral("Write"), path, QStringLiteral("Existing file %1 is not writable").arg(path),
             path, EACCES);
    }
    if (!replacingALink && existing.isDir()) {
        fail(QStringLiteral("Write"), path, QStringLiteral("Filename refers to a directory"), path, EISDIR);
    }
    m_target = link == LinkAtPath::follow ? finalTarget(path) : path;
    // The old file's mode unless one is given; a new file without one gets the default mode (what the
    // process's mask leaves of read and write for everyone), and so does one in a link's place.
    const bool replacing = !replacingALink && QFileInfo::exists(m_target);
    const std::optional<QFileDevice::Permissions> mode =
        permissions ? permissions
        : replacing ? std::optional(QFileInfo(m_target).permissions())
                    : std::nullopt;
    const QFileDevice::Permissions created =
        mode.value_or(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                      QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther);
#ifdef Q_OS_LINUX
    if (const int fd = openUnnamedBeside(m_target, created); fd >= 0) {
        auto file = std::make_unique<File>();
        if (file->open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
            m_file = std::move(file);
        } else {
            ::close(fd);
        }
    }
#endif
    // A named new file where no unnamed one can be made.
    for (int attempt = 0; attempt < 16 && !m_file; ++attempt) {
        auto file = std::make_unique<File>(nameBeside(m_target));
        // NewOnly: never a file someone else made under that name. Created with the mode (narrowed by
        // the process's mask), so it is never wider than that, not even for a moment.
        errno = 0;
        const bool opened =
            file->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered, created);
        // Read before anything else asks the system: the look for the name below sets errno again.
        const int openCode = errno;
        if (opened) {
            m_file = std::move(file);
        } else if (!QFileInfo::exists(file->fileName())) {
            const int code = openFailureCode(file->fileName(), openCode);
            fail(QStringLiteral("Write"), path, file->errorString(), path, code);
        }
    }
    if (!m_file) {
        fail(QStringLiteral("Write"), path, QStringLiteral("no free name beside it"), path);
    }
    // The exact mode (the mask may have narrowed it) before the first byte is written: the new file
    // replaces the old one with it. The old file's mode is kept where the file system can keep it.
    errno = 0;
#ifdef Q_OS_LINUX
    const bool modeSet =
        !mode || (m_file->fileName().isEmpty() ? ::fchmod(m_file->handle(), unixMode(*mode)) == 0
                                               : m_file->setPermissions(*mode));
#else
    const bool modeSet = !mode || m_file->setPermissions(*mode);
#endif
    if (!modeSet && permissions) {
        const int code = errno;
        const QString reason = m_file->errorString();
        discard();
        fail(QStringLiteral("Write"), path, reason, path, code);
    }
}

FileReplacement::~FileReplacement() {
    discard();
}

FileReplacement::FileReplacement(FileReplacement&&) noexcept = default;

void FileReplacement::discard() {
    if (m_file) {
        m_file->close();
        if (!m_file->fileName().isEmpty()) {
            m_file->remove();
        } else if (!m_named.isEmpty()) {
            QFile::remove(m_named);
        }
        m_file.reset();
    }
}

void FileReplacement::write(const QByteArray& bytes) {
    if (!m_file) {
        fail(QStringLiteral("Write"), m_path, QStringLiteral("already ended"), m_path);
    }
    if (m_file->write(bytes) != bytes.size()) {
        const QString reason = m_file->failure().isEmpty() ? m_file->errorString() : m_file->failure();
        const int code = m_file->failureCode();
        discard();
        fail(QStringLiteral("Write"), m_path, reason, m_path, code);
    }
}

QIODevice& FileReplacement::device() {
    if (!m_file) {
        fail(QStringLiteral("Write"), m_path, QStringLiteral("already ended"), m_path);
    }
    return *m_file;
}

void FileReplacement::raiseWriteFailure() const {
    if (m_file && !m_file->failure().isEmpty()) {
        fail(QStringLiteral("Write"), m_path, m_file->failure(), m_path, m_file->failureCode());
    }
}

void FileReplacement::commit() {
    if (!m_file) {
        fail(QStringLiteral("Write"), m_path, QStringLiteral("already ended"), m_path);
    }
    if (!m_file->isOpen()) {
        discard();
        fail(QStringLiteral("Write"), m_path, QStringLiteral("the file was closed before it was complete"),
             m_path);
    }
    QString reason = m_file->failure();
    int code = m_file->failureCode();
    if (reason.isEmpty()) {
        // The one sync of the write: every byte is on disk before the rename makes it the file.
        errno = 0;
        if (!syncToDisk(*m_file)) {
            code = errno;
            reason = writeFailure(*m_file, code);
        }
    }
#ifdef Q_OS_LINUX
    if (reason.isEmpty() && m_file->fileName().isEmpty()) {
        // Named only now that it is whole, for the rename.
        errno = 0;
        m_named = nameBeside(m_file->handle(), m_target);
        if (m_named.isEmpty()) {
            code = errno;
            reason = qt_error_string(code);
        }
    }
#endif
    if (reason.isEmpty()) {
        m_file->close();
        if (m_file->error() != QFileDevice::NoError) {
            reason = m_file->errorString();
        }
    }
    if (reason.isEmpty()) {
        std::error_code error;
        const QString named = m_named.isEmpty() ? m_file->fileName() : m_named;
        std::filesystem::rename(nativePath(named), nativePath(m_target), error);
        if (error) {
            code = error.default_error_condition().value();
            reason = QString::fromStdString(error.message());
        }
    }
    if (!reason.isEmpty()) {
        discard();
        fail(QStringLiteral("Write"), m_path, reason, m_path, code);
    }
    m_file.reset();
}

void replaceFileContent(const QString& path, const QByteArray& bytes,
                        std::optional<QFileDevice::Permissions> permissions,
                        FileReplacement::LinkAtPath link) {
    FileReplacement file(path, permissions, link);
    file.write(bytes);
    file.commit();
}

QString safeWriteAsBytes(const QString& path, const QByteArray& bytes) {
    // The client's own file: a link planted at its path (which a replacement would take the place of,
    // never write through) is kept aside for the user, and they are told, as one at the database is;
    // the file is written in its place. Where it cannot be moved, nothing is written: the link would
    // go without a word.
    if (QFileInfo(path).isSymLink() &&
        setAside(path, QFileInfo(path).fileName(), AsideReason::link).isEmpty()) {
        fail(QStringLiteral("Write"), path,
             QStringLiteral("a link is at its path and could not be moved aside"), path);
    }
    ensureParent(path);
    replaceFileContent(path, bytes, kOwnerOnlyFile);
    return path;
}

QString safeWriteAsString(const QString& path, const QString& text) {
    return safeWriteAsBytes(path, text.toUtf8());
}

void safeCopy(const QString& source, const QString& target,
              std::optional<QFileDevice::Permissions> permissions) {
    const QFileInfo info(source);
    if (!info.exists() || info.isDir()) {
        return;
    }
    StagedCopy(source, target, permissions).commit();
}

StagedCopy::StagedCopy(const QString& source, const QString& target,
                       std::optional<QFileDevice::Permissions> permissions)
    : m_target(target) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("Copy"), source, in.errorString());
    }
    ensureParent(target);
    QTemporaryFile out(target + QStringLiteral(".XXXXXX.part"));
    out.setAutoRemove(false);
    errno = 0;
    if (!out.open()) {
        const int code = errno;
        fail(QStringLiteral("Copy"), target, out.errorString(), target, code);
    }
    m_staged = out.fileName();
    QString reason;
    // The target's file is what could not be written, unless the source could not be read.
    QString unwritten = target;
    int code = 0;
    while (reason.isEmpty()) {
        const QByteArray chunk = in.read(256 * 1024);
        if (chunk.isEmpty()) {
            if (in.error() != QFileDevice::NoError) {
                reason = in.errorString();
                unwritten.clear();
            }
            break;
        }
        errno = 0;
        if (out.write(chunk) != chunk.size()) {
            code = errno;
            reason = writeFailure(out, code);
        }
    }
    if (reason.isEmpty()) {
        errno = 0;
        if (!syncToDisk(out)) {
            code = errno;
            reason = writeFailure(out, code);
        }
    }
    out.close();
    errno = 0;
    if (reason.isEmpty() && !QFile::setPermissions(m_staged, permissions.value_or(in.permissions()))) {
        code = errno;
        reason = QStringLiteral("cannot set permissions");
    }
    if (!reason.isEmpty()) {
        QFile::remove(std::exchange(m_staged, QString()));
        fail(QStringLiteral("Copy"), target, reason, unwritten, code);
    }
}

StagedCopy::StagedCopy(StagedCopy&& other) noexcept
    : m_staged(std::exchange(other.m_staged, QString())), m_target(other.m_target) {}

StagedCopy::~StagedCopy() {
    if (!m_staged.isEmpty()) {
        QFile::remove(m_staged);
    }
}

void StagedCopy::commit() {
    if (m_staged.isEmpty()) {
        throw FileError(("Copy failed: " + m_target + ": nothing staged").toStdString());
    }
    moveOver(m_staged, m_target);
    m_staged.clear();
}

void moveOver(const QString& from, const QString& to) {
    // One rename that replaces the target (MoveFileEx with replacement on Windows).
    std::error_code error;
    std::filesystem::rename(nativePath(from), nativePath(to), error);
    if (error) {
        // The system's error number where the error has one (Windows' own codes map onto it too).
        const std::error_condition condition = error.default_error_condition();
        fail(QStringLiteral("Rename"), from + QStringLiteral(" to ") + to,
             QString::fromStdString(error.message()), to,
             condition.category() == std::generic_category() ? condition.value() : 0);
    }
}

OwnedTempFolders::OwnedTempFolders(QString privateRoot) : m_privateRoot(std::move(privateRoot)) {}

OwnedTempFolders::~OwnedTempFolders() {
    const QMutexLocker lock(&m_mutex);
    removeAll();
}

QString OwnedTempFolders::privateFolder() {
    const QMutexLocker lock(&m_mutex);
    const QString root = m_privateRoot.isEmpty() ? QDir::tempPath() : m_privateRoot;
    if (m_ended) {
        fail(QStringLiteral("Creating temporary folder"), root, QStringLiteral("the process is ending"));
    }
    if (!m_private || !m_private->isValid() || !QFileInfo::exists(m_private->path())) {
        // QTemporaryDir makes a fresh, randomly named folder readable only by its owner. The process id in
        // the name lets a later start remove what a killed process left (sweepStaleTempDirs).
        m_private = std::make_unique<QTemporaryDir>(root + QStringLiteral("/varnel-") +
                                                    QString::number(QCoreApplication::applicationPid()) +
                                                    QStringLiteral("-XXXXXX"));
        if (!m_private->isValid()) {
            const QString reason = m_private->errorString();
            m_private.reset();
            fail(QStringLiteral("Creating temporary folder"), root, reason);
        }
    }
    return m_private->path();
}

QString OwnedTempFolders::make(const QString& root, const QString& prefix) {
    const QMutexLocker lock(&m_mutex);
    if (m_ended) {
        fail(QStringLiteral("Creating temporary folder"), root, QStringLiteral("the process is ending"));
    }
    QDir().mkpath(root);
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString path = QDir(root).filePath(prefix + utils().id());
        // An existing folder of that name is never taken over.
        if (QDir().mkdir(path, kOwnerOnlyDir)) {
            m_kept.append(path);
            return path;
        }
        if (!QFileInfo::exists(path)) {
            fail(QStringLiteral("Creating temporary folder"), path, QStringLiteral("cannot create"));
        }
    }
    fail(QStringLiteral("Creating temporary folder"), root, QStringLiteral("no free name"));
}

void OwnedTempFolders::remove(const QString& path) {
    const QMutexLocker lock(&m_mutex);
    if (QFileInfo::exists(path) && !QDir(path).removeRecursively()) {
        fail(QStringLiteral("Delete"), path, QStringLiteral("cannot remove"));
    }
    m_kept.removeAll(path);
}

void OwnedTempFolders::end() {
    const QMutexLocker lock(&m_mutex);
    m_ended = true;
    removeAll();
}

void OwnedTempFolders::removeAll() {
    if (m_private && m_private->isValid()) {
        m_private->remove();
    }
    m_private.reset();
    for (const QString& path : std::exchange(m_kept, {})) {
        QDir(path).removeRecursively();
    }
}

OwnedTempFolders& ownedTempFolders() {
    // Workers make temporary files, and the exit's watchdog removes the folders from a thread of its own.
    static OwnedTempFolders folders;
    return folders;
}

QString privateTempDir() {
    return ownedTempFolders().privateFolder();
}

QString createTempFile(const QString& suffix, const QByteArray& content) {
    const QString folder = privateTempDir();
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString path = folder + QLatin1Char('/') + utils().id() + suffix;
        QFile file(path);
        // NewOnly: never open a file that someone else created under this name. Unbuffered: a write
        // that a full disk cuts short fails here, not unseen in the flush of close().
        errno = 0;
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            const int code = errno;
            if (QFileInfo::exists(path)) {
                continue;
            }
            fail(QStringLiteral("Creating temporary file"), path, file.errorString(), path, code);
        }
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        errno = 0;
        if (file.write(content) != content.size()) {
            const int code = errno;
            const QString reason = file.errorString();
            file.close();
            file.remove();
            fail(QStringLiteral("Write"), path, reason, path, code);
        }
        file.close();
        return path;
    }
    fail(QStringLiteral("Creating temporary file"), folder, QStringLiteral("no free name"));
}

bool processIsRunning(qint64 pid) {
    if (pid <= 0) {
        return false;
    }
#ifdef Q_OS_WIN
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!process) {
        // Gone, or not ours to open (then it runs).
        return GetLastError() == ERROR_ACCESS_DENIED;
    }
    DWORD code = 0;
    const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
#else
    // Signal 0 only checks: a process of another user answers EPERM and runs.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
#endif
}

namespace {
// A folder of this user's own, itself (never a link to one).
bool ownFolder(const QString& path) {
#ifdef Q_OS_WIN
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink() && !info.isJunction();
#else
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        return false;
    }
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
#endif
}
} // namespace

int sweepStaleTempDirs(const QString& tempRoot) {
    static const QRegularExpression ownName(QStringLiteral("^varnel-([0-9]{1,10})-[A-Za-z0-9]{6}$"));
    const qint64 self = QCoreApplication::applicationPid();
    int removed = 0;
    const QStringList names =
        QDir(tempRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names) {
        const QRegularExpressionMatch match = ownName.match(name);
        if (!match.hasMatch()) {
            continue;
        }
        const qint64 pid = match.captured(1).toLongLong();
        const QString path = QDir(tempRoot).filePath(name);
        if (pid == self || processIsRunning(pid) || !ownFolder(path)) {
            continue;
        }
        // Links inside are removed as links; their targets stay.
        if (QDir(path).removeRecursively()) {
            ++removed;
        }
    }
    return removed;
}

} // namespace varnel
