#include "platform/single_instance_lock.h"

#include "common/print.h"
#include "common/timings.h"
#include "platform/incoming_links.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace varnel::platform {

#ifndef Q_OS_WIN

FlockInstanceLock::~FlockInstanceLock() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool FlockInstanceLock::tryLock(const QString& path) {
    if (m_fd >= 0) {
        return true;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}
#endif

SingleInstanceLock::SingleInstanceLock(InstanceLockBackend& backend, QString lockFilePath,
                                       IncomingLinks* links)
    : m_backend(backend), m_path(std::move(lockFilePath)), m_links(links) {}

QCoro::Task<bool> SingleInstanceLock::acquire() {
    if (!m_held) {
        m_held = m_backend.tryLock(m_path);
        if (m_held && m_links) {
            m_links->listen();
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
