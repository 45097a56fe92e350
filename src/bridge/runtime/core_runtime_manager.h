#pragma once
// Which core executable runs (the shipped one beside the client, or a user-installed copy in the
// "core" directory), installing a user-chosen build with a pending copy and a backup that brings the
// previous core back when the new one does not start, and returning to the shipped core.

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

#include "common/app_path.h"
#include "common/enums.h"
#include "models/core/core_replies.h"

namespace varnel {

VARNEL_ENUM(CoreBinarySource, installed, bundled)

struct CoreRuntimeStatus {
    QString path;        // the active core
    bool exists = false; // whether the installed core file exists
    CoreBinarySource source = CoreBinarySource::bundled;
    std::optional<CoreVersionInfo> versionInfo; // only for an installed core that is connected
};

// What the manager needs of the controller. The defaults reach the process-wide core service only
// (they know no proxy state and take no lock); the composition root wires the controller's own
// (app/core_runtime_wiring.h), whose restart takes the lifecycle lock, initialises the core, sets the
// configuration up and starts the proxy again when it ran.
struct CoreRuntimeHooks {
    std::function<bool()> isStart;                            // the proxy is running
    std::function<QCoro::Task<void>(bool start)> restartCore; // bounded: a core that never connects ends it
    std::function<bool()> isConnected;                        // the core status is connected
    std::function<bool()> isCompleted;                        // a core connection is attached
    std::function<QCoro::Task<bool>(bool wait)> shutdown;
    std::function<QCoro::Task<std::optional<CoreVersionInfo>>()> getCoreVersion;

    static CoreRuntimeHooks defaults();
};

class CoreRuntimeManager {
public:
    static constexpr const char* kPendingName = "OrvaneCore.pending";
    static constexpr const char* kBackupName = "OrvaneCore.backup";

    explicit CoreRuntimeManager(AppPath paths = AppPath(),
                                CoreRuntimeHooks hooks = CoreRuntimeHooks::defaults())
        : m_paths(std::move(paths)), m_hooks(std::move(hooks)) {}

    QCoro::Task<CoreRuntimeStatus> getStatus();
    // A refused or failed installation, and a shipped core that does not start again after the reset,
    // raise UserError by catalogue key (failureCore...); other failures (a file not copied, the
    // restart's own) are raised as they come.
    QCoro::Task<void> installCoreFromFile(QString path);
    QCoro::Task<void> resetInstalledCore();

    // The controller layer wires its own (app/core_runtime_wiring.h).
    void setHooks(CoreRuntimeHooks hooks) { m_hooks = std::move(hooks); }
    const CoreRuntimeHooks& hooks() const { return m_hooks; }

    QString pendingPath() const;
    QString backupPath() const;
    const AppPath& paths() const { return m_followsProcessPaths ? appPath() : m_paths; }

    // The process-wide manager: its paths are those of appPath() at each use, so it follows a home
    // directory set after it was made (a test's temporary home).
    static CoreRuntimeManager followingProcessPaths();

private:
    AppPath m_paths;
    CoreRuntimeHooks m_hooks;
    bool m_followsProcessPaths = false;
};

CoreRuntimeManager& coreRuntimeManager();

} // namespace varnel
