#include "platform/single_instance_lock.h"

#include "common/print.h"
#include "common/regular_file.h"
#include "common/timings.h"
#include "platform/incoming_links.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace varnel::platform {

#ifndef Q_OS_WIN

FlockInstanceLock::~FlockInstanceLock() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

namespace {
// Opens the lock file without waiting: a named pipe with no reader would hold a plain open for
// writing, and the launch with it, for ever. Never through a link, and never emptied: what is in the
// file means nothing (the lock is all), and a link planted at its path would have the open empty a
// file elsewhere. -1: it could not be opened; -2: what is there is no regular file of its own (a
// folder, a named pipe, a socket, a device, a link).
int openLockFile(const QByteArray& native) {
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        return errno == EISDIR || errno == ENXIO || errno == ELOOP ? -2 : -1;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return -2;
    }
    return fd;
}
} // namespace

bool FlockInstanceLock::tryLock(const QString& path) {
    if (m_fd >= 0) {
        return true;
    }
    m_why.clear();
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray native = QFile::encodeName(path);
    int fd = openLockFile(native);
    // Anything but a regular file is no lock of a running instance (that one is a file it holds):
    // it is kept aside for the user, and the lock made anew in its place. Else the launch would
    // hang on a pipe, take a folder for a running instance and end without a word, or (a link) be
    // unable to take its own lock.
    if (fd == -2 && setAsideUnlessRegular(path, QStringLiteral("instance lock"))) {
        fd = openLockFile(native);
    }
    if (fd == -2) {
        // Every name to keep it aside under is taken, or the folder refuses the rename.
        m_why = QStringLiteral("what is at its path is no regular file and could not be moved aside");
        return false;
    }
    if (fd < 0) {
        const int error = errno;
        m_why = QStringLiteral("it could not be opened: ") + qt_error_string(error);
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Held by another process: the one answer that means another instance runs.
        if (const int error = errno; error != EWOULDBLOCK) {
            m_why = QStringLiteral("it could not be locked: ") + qt_error_string(error);
        }
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}
#endif

InstanceLockFailed::InstanceLockFailed(QString path, const QString& why)
    : std::runtime_error(
          QStringLiteral("the instance lock %1 could not be taken: %2").arg(path, why).toStdString())
    , m_path(std::move(path)) {}

SingleInstanceLock::SingleInstanceLock(InstanceLockBackend& backend, QString lockFilePath,
                                       IncomingLinks* links)
    : m_backend(backend), m_path(std::move(lockFilePath)), m_links(links) {}

QCoro::Task<bool> SingleInstanceLock::acquire() {
    if (!m_held) {
        m_held = m_backend.tryLock(m_path);
        if (m_held && m_links) {
            m_links->listen();
        }
        if (!m_held) {
            if (const QString why = m_backend.whyNotTaken(); !why.isEmpty()) {
                throw InstanceLockFailed(m_path, why);
            }
        }
    }
    co_return m_held;
}

bool SingleInstanceLock::handOverLinks() {
    if (!m_links || m_links->launchLinks().isEmpty()) {
        return true;
    }
    const bool handed = m_links->handOver(timings().linkHandOver);
    if (!handed) {
        commonPrint().log(QStringLiteral("the running instance did not take the link"), LogLevel::warning);
    }
    return handed;
}

} // namespace varnel::platform
