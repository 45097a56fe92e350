/*
 * Chooses at compile time which backend locks the file: a thin adapter on Windows, the flock one
 * elsewhere.
 */
#include "platform/file_lock.h"

#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include "platform/windows/win_services.h"
#endif

namespace varnel::platform {

#ifdef Q_OS_WIN
namespace {
class WinFileLock : public InstanceLockBackend {
public:
    bool tryLock(const QString& path) override {
        // Qt paths use "/"; the Windows lock gets backslashes and wide text.
        return m_lock.tryLock(QDir::toNativeSeparators(path).toStdWString());
    }

private:
    win::InstanceLock m_lock;
};
} // namespace

std::unique_ptr<InstanceLockBackend> createFileLock() {
    return std::make_unique<WinFileLock>();
}
#else
std::unique_ptr<InstanceLockBackend> createFileLock() {
    return std::make_unique<FlockInstanceLock>();
}
#endif

} // namespace varnel::platform
