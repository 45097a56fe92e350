// Core executable management with the real stand-in core: status, installing a user-chosen build,
// the rollback when it does not start, and the reset to the shipped core.

#include <QDir>
#include <QFile>

#include "bridge/runtime/core_runtime_manager.h"
#include "common/errors.h"
#include "http_test_support.h"
#include "l10n/app_localizations.h"

using namespace varnel;
using namespace varnel::test;
using namespace std::chrono_literals;

namespace {

// Starts from the timings in force and changes five of them, so that a wait which runs out ends
// well within the 30 s that installError() allows.
Timings fastTimings() {
    Timings t = timings();
    t.coreConnectionWait = 1000ms;
    t.coreStartWait = 5000ms;
    t.defaultTimeout = 5000ms;
    t.helperRequest = 300ms;
    t.timeoutCleanupDelay = 100ms;
    return t;
}

// Writes a shell wrapper that runs the body and then execs the test core with the same arguments,
// so the core takes over the shell's process. A body that isn't empty must end in a newline, or
// its last line would run into the exec.
QString writeScript(const QString& path, const QByteArray& body) {
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write("#!/bin/sh\n" + body + "exec '" + standinCorePath().toUtf8() + "' \"$@\"\n");
    file.close();
    // The owner's execute bit is added to the permissions the file already has, after close() has
    // written the content out.
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    return path;
}

// A file that can't be opened reads as empty, so a missing installed core doesn't compare equal to
// a script.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class CoreRuntimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp() also keeps the test body from running, so no test meets the null
        // manager.
        if (!standinCoreBuilt()) {
            GTEST_SKIP() << "stand-in core not built";
        }
        QDir(home.path()).mkpath(QStringLiteral("app"));
        QDir(home.path()).mkpath(QStringLiteral("support"));
        QDir(home.path()).mkpath(QStringLiteral("tmp"));
        QDir(home.path()).mkpath(QStringLiteral("chosen"));
        const QString support = home.file(QStringLiteral("support"));
        const QString tmp = home.file(QStringLiteral("tmp"));
        paths = std::make_shared<AppPath>(KnownFolders{[support] { return std::optional<QString>(support); },
                                                       [tmp] { return std::optional<QString>(tmp); },
                                                       [tmp] { return std::optional<QString>(tmp); }},
                                          home.file(QStringLiteral("app")));
        QFile::copy(standinCorePath(), paths->bundledCorePath());
        // The path is given as a function, not a value, so a start after an install or a reset can
        // use the core that is active by then.
        rig = std::make_unique<CoreRig>([p = paths] { return p->corePath(); });

        CoreRuntimeHooks hooks;
        hooks.isStart = [] { return false; };
        // Captures live in the lambda, not in the coroutine's frame, so the function object has to
        // outlive the task. The count goes up before the first wait, so a restart that fails
        // counts too.
        hooks.restartCore = [this](bool) -> QCoro::Task<void> {
            ++restarts;
            co_await rig->service->shutdown(true);
            // The message preload() gives is dropped, so the manager is left to learn of a failed
            // start through the other hooks.
            co_await rig->service->preload();
        };
        hooks.isConnected = [this] { return rig->service->isConnected(); };
        hooks.isCompleted = [this] { return rig->controller->isCompleted(); };
        // Counts only the shutdowns the manager asks for itself; the one inside restartCore goes
        // straight to the service and is not counted.
        hooks.shutdown = [this](bool wait) {
            ++shutdowns;
            return rig->controller->shutdown(wait);
        };
        hooks.getCoreVersion = [this] { return rig->controller->getCoreVersion(); };
        manager = std::make_unique<CoreRuntimeManager>(*paths, hooks);
    }

    // What the user is told: a refusal's catalogue sentence in the interface language (English
    // here); any other failure's own words, which fail the comparisons below.
    QString installError(const QString& path) {
        try {
            runTask(manager->installCoreFromFile(path), 30s);
        } catch (const UserError& error) {
            return appLocalizations().text(error.key());
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        }
        // Empty means that the install returned without throwing.
        return QString();
    }

    // Both files belong to an install under way, so neither may remain after a success or a
    // rollback.
    bool leftovers() const {
        return QFile::exists(manager->pendingPath()) || QFile::exists(manager->backupPath());
    }

    // Members are destroyed in reverse order: the manager goes first, then the rig, while the
    // folders and the short timings last until after both.
    ScopedTimings scope{fastTimings()};
    TempHome home;
    std::shared_ptr<AppPath> paths;
    std::unique_ptr<CoreRig> rig;
    std::unique_ptr<CoreRuntimeManager> manager;
    int restarts = 0;
    int shutdowns = 0;
};

} // namespace

TEST_F(CoreRuntimeTest, InstallsAGoodCoreAndRollsBackOneThatDoesNotStart) {
    // preload() gives an empty text on success; the "?" keeps a missing result from passing as
    // one.
    ASSERT_EQ(runTask(rig->service->preload()).value_or(QStringLiteral("?")), QString());
    auto status = runTask(manager->getStatus());
    ASSERT_TRUE(status);
    EXPECT_EQ(status->source, CoreBinarySource::bundled);
    // `exists` speaks of an installed core: it is false although SetUp() put the shipped one in
    // place.
    EXPECT_FALSE(status->exists);
    EXPECT_EQ(status->path, paths->bundledCorePath());
    EXPECT_FALSE(status->versionInfo.has_value()); // asked only of an installed core

    // The shipped core is active: no shutdown before the copy; the restart starts the new core.
    const QString good = writeScript(home.file(QStringLiteral("chosen/my-core")), "STANDIN_MARK=good\n");
    EXPECT_EQ(installError(good), QString());
    EXPECT_EQ(shutdowns, 0);
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(contentOf(paths->installedCorePath()), contentOf(good));
    EXPECT_TRUE(rig->service->isConnected());
    EXPECT_FALSE(leftovers());
    status = runTask(manager->getStatus());
    EXPECT_EQ(status->source, CoreBinarySource::installed);
    EXPECT_TRUE(status->exists);
    ASSERT_TRUE(status->versionInfo.has_value());
    EXPECT_FALSE(status->versionInfo->version.isEmpty());

    // Over the active installed core: it is shut down first; the new one exits at once, so the
    // previous installed core comes back and runs again.
    const QString bad = writeScript(home.file(QStringLiteral("chosen/broken-CORE")),
                                    "STANDIN_EXIT_AT_ONCE=1\nexport STANDIN_EXIT_AT_ONCE\n");
    // The switch is exported so that the core inherits it through exec. The capitals in the file
    // name don't get it refused.
    EXPECT_EQ(installError(bad),
              QStringLiteral("Installed core failed to start. Restored the previous core."));
    EXPECT_EQ(shutdowns, 1);
    // One from the good install, one for the core that exits, one for the restored core: 1 + 2 =
    // 3.
    EXPECT_EQ(restarts, 3);
    EXPECT_EQ(contentOf(paths->installedCorePath()), contentOf(good));
    EXPECT_TRUE(rig->service->isConnected());
    EXPECT_FALSE(leftovers());

    // Reset: back to the shipped core; a second reset does nothing.
    runTask(manager->resetInstalledCore(), 30s);
    EXPECT_FALSE(QFile::exists(paths->installedCorePath()));
    EXPECT_TRUE(rig->service->isConnected());
    EXPECT_EQ(runTask(manager->getStatus())->source, CoreBinarySource::bundled);
    // Taken after the first reset, so the check holds however many restarts that one needed.
    const int before = restarts;
    runTask(manager->resetInstalledCore());
    EXPECT_EQ(restarts, before);
}

TEST_F(CoreRuntimeTest, AFailingFirstInstallFallsBackToTheShippedCore) {
    ASSERT_EQ(runTask(rig->service->preload()).value_or(QStringLiteral("?")), QString());
    const QString bad = writeScript(home.file(QStringLiteral("chosen/core")),
                                    "STANDIN_EXIT_AT_ONCE=1\nexport STANDIN_EXIT_AT_ONCE\n");
    EXPECT_EQ(installError(bad),
              QStringLiteral("Installed core failed to start. Restored the previous core."));
    // With no earlier installed core to bring back, the rollback leaves none, and the shipped core
    // becomes active again.
    EXPECT_FALSE(QFile::exists(paths->installedCorePath()));
    EXPECT_FALSE(leftovers());
    EXPECT_TRUE(rig->service->isConnected());
    EXPECT_EQ(runTask(manager->getStatus())->path, paths->bundledCorePath());
}

TEST_F(CoreRuntimeTest, ChecksRefuseBeforeAnyFileIsTouched) {
    const QString wrongName = writeScript(home.file(QStringLiteral("chosen/engine")), "");
    const QString wrongExtension = writeScript(home.file(QStringLiteral("chosen/my-core.sh")), "");
    // Each path is meant to fail one check: missing-core has a fitting name but no file, engine
    // exists under a wrong name, and my-core.sh has the right word but an extension.
    const std::pair<QString, QString> cases[] = {
        {"   ", "Please select a compatible core executable."},
        {home.file(QStringLiteral("chosen/missing-core")), "Selected core executable does not exist."},
        {wrongName, "Please choose a compatible OrvaneCore build instead of an official Tovalo binary."},
        {wrongExtension, "Please choose a Windows core executable (.exe)."},
    };
    for (const auto& [path, text] : cases) {
        EXPECT_EQ(installError(path), text) << path.toStdString();
    }
    // Not even the install folder may be made before the checks pass.
    EXPECT_FALSE(QDir(paths->coreInstallDirPath()).exists());
    // Both counters only go up from 0, so a sum of 0 means that neither hook was called.
    EXPECT_EQ(restarts + shutdowns, 0);
}
