/*
 * Swaps the installed core for a chosen file, removes it, or reports which core is in use. An
 * install checks the file, stops the core if the active path is the target, backs up the old file,
 * moves the new one in through a pending copy and restarts; a failed restart brings the previous
 * state back and restarts again. Control of the core goes through m_hooks, whose defaults reach
 * the process-wide service and controller. The backup must exist before the target is overwritten,
 * since the rollback decides by its presence.
 */
#include "bridge/runtime/core_runtime_manager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "bridge/core_controller.h"
#include "bridge/core_service.h"
#include "common/errors.h"
#include "common/file.h"
#include "common/future.h"
#include "common/ordered_file_writer.h"
#include "common/timings.h"

namespace varnel {

namespace {

// Two existing files are compared as files. When either is missing, as before a first install, the
// cleaned absolute paths are compared as text, so "/a/b/../c" equals "/a/c"; case is ignored where
// the separator is a backslash.
bool samePath(const QString& a, const QString& b) {
    const QFileInfo left(a);
    const QFileInfo right(b);
    if (left.exists() && right.exists()) {
        return left == right;
    }
    return QDir::cleanPath(left.absoluteFilePath())
               .compare(QDir::cleanPath(right.absoluteFilePath()),
                        QDir::separator() == QLatin1Char('\\') ? Qt::CaseInsensitive : Qt::CaseSensitive) ==
           0;
}

void makeExecutable(const QString& path) {
    QFile file(path);
    // The bits are added to those the file already has, so the other permissions stay.
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ReadOwner);
}

} // namespace

CoreRuntimeHooks CoreRuntimeHooks::defaults() {
    CoreRuntimeHooks hooks;
    // With this default wasStart is false in both install and reset; a replaced hook has its
    // answer passed on to restartCore.
    hooks.isStart = [] { return false; };
    hooks.restartCore = [](bool) -> QCoro::Task<void> {
        co_await coreService().shutdown(true);
        // preload is bounded by the core's connection wait; its failure shows as "not connected".
        co_await coreService().preload();
    };
    hooks.isConnected = [] { return coreService().isConnected(); };
    hooks.isCompleted = [] { return coreController().isCompleted(); };
    hooks.shutdown = [](bool wait) { return coreController().shutdown(wait); };
    hooks.getCoreVersion = [] { return coreController().getCoreVersion(); };
    return hooks;
}

QString CoreRuntimeManager::pendingPath() const {
    return QDir(paths().coreInstallDirPath())
        .filePath(QString::fromLatin1(kPendingName) + AppPath::executableExtension());
}

QString CoreRuntimeManager::backupPath() const {
    return QDir(paths().coreInstallDirPath())
        .filePath(QString::fromLatin1(kBackupName) + AppPath::executableExtension());
}

QCoro::Task<CoreRuntimeStatus> CoreRuntimeManager::getStatus() {
    const QString installed = paths().installedCorePathSync().value_or(paths().installedCorePath());
    CoreRuntimeStatus status;
    // Tells whether an installed core is on disk, even when the active path is the bundled one.
    status.exists = QFileInfo(installed).isFile();
    status.path = paths().corePath();
    status.source = status.path == installed ? CoreBinarySource::installed : CoreBinarySource::bundled;
    // The running core is asked for its version only when it is the installed one and the
    // controller is completed. A timeout leaves the version empty and the rest of the status is
    // still answered.
    if (status.source == CoreBinarySource::installed && m_hooks.isCompleted()) {
        status.versionInfo = co_await withTimeout<std::optional<CoreVersionInfo>>(
            m_hooks.getCoreVersion(), {.duration = timings().coreVersionQuery,
                                       .onTimeout = [] { return std::optional<CoreVersionInfo>(); }});
    }
    co_return status;
}

QCoro::Task<void> CoreRuntimeManager::installCoreFromFile(QString path) {
    const QString chosen = path.trimmed();
    if (chosen.isEmpty()) {
        throw UserError::byKey(QStringLiteral("failureCoreNotChosen"));
    }
    const QFileInfo info(chosen);
    if (!info.isFile()) {
        throw UserError::byKey(QStringLiteral("failureCoreMissing"));
    }
    // Only the file name counts, not its directory: "MyCore-2.exe" passes, "core/app.exe" does
    // not.
    if (!info.completeBaseName().trimmed().toLower().contains(QStringLiteral("core"))) {
        throw UserError::byKey(QStringLiteral("failureCoreOfficialBinary"));
    }
    // ".exe" on Windows; an executable without extension where executables have none.
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix().toLower();
    if (suffix != AppPath::executableExtension()) {
        // The refusal names the Windows form on every system, as the product's text does.
        throw UserError::byKey(QStringLiteral("failureCoreNotWindowsExe"));
    }

    QDir().mkpath(paths().coreInstallDirPath());
    const QString target = paths().installedCorePath();
    const QString pending = pendingPath();
    const QString backup = backupPath();
    const bool targetExisted = QFileInfo(target).isFile();
    const bool wasStart = m_hooks.isStart();
    // Taken before the shutdown and the file changes, while the active path still describes the
    // state the install started from.
    const bool targetActive = samePath(paths().corePath(), target);

    safeDelete(pending);
    safeDelete(backup);
    // Windows does not let a running executable be replaced, so a core running from the target has
    // to stop before the move.
    if (targetActive) {
        co_await m_hooks.shutdown(true);
    }
    // The copies run on a worker: a core is tens of megabytes, and each copy waits for the disk's sync.
    if (targetExisted) {
        auto keeping = [target, backup] { safeCopy(target, backup); };
        QCoro::Task<void> writing = fileWriter().write(backup, std::move(keeping));
        co_await std::move(writing);
    }
    // Choosing the core already installed copies nothing and goes straight to the restart. The
    // file is looked at again because the awaits above gave it time to disappear.
    if (samePath(chosen, target)) {
        if (!QFileInfo(target).isFile()) {
            throw UserError::byKey(QStringLiteral("failureCoreUnavailable"));
        }
    } else {
        // Replaced by one rename: a failure leaves the previous core in place.
        auto installing = [chosen, pending, target] {
            safeCopy(chosen, pending);
            // Done on the pending copy, so the target has its execute permission from the moment
            // it is moved in.
            makeExecutable(pending);
            moveOver(pending, target);
        };
        QCoro::Task<void> writing = fileWriter().write(target, std::move(installing));
        co_await std::move(writing);
    }

    // Kept in a variable because co_await is not allowed inside a catch handler, and the rollback
    // has to await a restart.
    std::exception_ptr failure;
    try {
        co_await m_hooks.restartCore(wasStart);
        if (!m_hooks.isConnected()) {
            // Caught just below, so a core that starts without connecting is rolled back like a
            // restart that throws.
            throw UserError::byKey(QStringLiteral("failureCoreInstallRolledBack"));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Back to the previous installed core, or to the shipped one when there was none.
        try {
            if (QFileInfo(backup).isFile()) {
                moveOver(backup, target);
            } else {
                safeDelete(target);
            }
            co_await m_hooks.restartCore(wasStart);
        } catch (...) {
            // An error in the rollback replaces the first one; otherwise the caller gets the
            // install's own failure.
            failure = std::current_exception();
        }
    }
    // Cleaned up before the rethrow, so both outcomes of the restart pass through here.
    safeDelete(pending);
    safeDelete(backup);
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void> CoreRuntimeManager::resetInstalledCore() {
    const QString installed = paths().installedCorePath();
    if (!QFileInfo(installed).isFile()) {
        co_return;
    }
    const bool wasStart = m_hooks.isStart();
    // The core is stopped only if it runs from the file about to be deleted; the restart below
    // happens either way.
    if (samePath(paths().corePath(), installed)) {
        co_await m_hooks.shutdown(true);
    }
    safeDelete(installed);
    co_await m_hooks.restartCore(wasStart);
    if (!m_hooks.isConnected()) {
        throw UserError::byKey(QStringLiteral("failureCoreResetRestart"));
    }
}

CoreRuntimeManager CoreRuntimeManager::followingProcessPaths() {
    CoreRuntimeManager manager;
    manager.m_followsProcessPaths = true;
    return manager;
}

CoreRuntimeManager& coreRuntimeManager() {
    // Allocated once and not deleted here, so no destructor runs at exit and late users still find
    // the object.
    static CoreRuntimeManager* instance = new CoreRuntimeManager(CoreRuntimeManager::followingProcessPaths());
    return *instance;
}

} // namespace varnel
