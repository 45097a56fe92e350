// Installing a core executable through the controller: the proxy keeps running, the restart takes the
// controller's one-at-a-time path with the core's initialisation and the setup, and the screens'
// status comes from the controller.

#include <QDir>
#include <QFile>
#include <QTimer>

#include "app/core_runtime_wiring.h"
#include "app_test_support.h"

using namespace varnel;
using namespace varnel::test;
using namespace std::chrono_literals;

namespace {

// Starts from the shared test timings and overrides only these fields: the two waits for the core
// run to seconds (2 s and 10 s), while the loop, debounce and minimum-connect times stay at 200 ms
// or less.
Timings wiringTimings() {
    Timings t = timings();
    t.coreConnectionWait = 2000ms;
    t.coreStartWait = 10000ms;
    t.updateLoop = 200ms;
    t.debounceDefault = 60ms;
    t.debounceShort = 30ms;
    t.connectMinimum = 50ms;
    return t;
}

// The stand-in cores this process runs now.
int runningCoreCount() {
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    // The kernel lists a child under the thread that started it, so the files of all this
    // process's threads are added up. A thread that ends during the walk just fails to open and
    // adds nothing.
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(tid + QStringLiteral("/children")));
        if (file.open(QIODevice::ReadOnly)) {
            // Each pid is followed by a space: "12 34 " splits into three parts and counts 2, and
            // an empty file splits into one empty part and counts 0.
            count += static_cast<int>(file.readAll().split(' ').count() - 1);
        }
    }
    return count;
}

int methodCount(const QStringList& methods, const QString& method) {
    return static_cast<int>(methods.count(method));
}

} // namespace

TEST(CoreRuntimeWiring, InstallingACoreWhileTheProxyRunsKeepsItRunningOneCoreAtATime) {
    if (!standinCoreBuilt()) {
        GTEST_SKIP() << "stand-in core not built";
    }
    ScopedTimings timingsScope{wiringTimings()};
    TempHome logHome;
    const QString requestLog = logHome.file(QStringLiteral("requests.log"));
    // Set before the rig exists, because a child process gets its environment when it starts.
    ScopedEnv env{{"STANDIN_REQUEST_LOG", requestLog.toUtf8()}};
    AppRig rig;
    ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
    ASSERT_TRUE(runTask(rig.controller().updateStatus(true), 30s));
    ASSERT_TRUE(rig.controller().isStart());

    // The process-wide manager sees this controller.
    EXPECT_TRUE(coreRuntimeManager().hooks().isStart());
    EXPECT_TRUE(coreRuntimeManager().hooks().isConnected());

    const QString support = logHome.file(QStringLiteral("support"));
    const QString appDir = logHome.file(QStringLiteral("app"));
    QDir().mkpath(support);
    QDir().mkpath(appDir);
    const AppPath paths(KnownFolders{[support] { return std::optional<QString>(support); }, {}, {}}, appDir);
    const QString chosen = logHome.file(QStringLiteral("MyCore"));
    ASSERT_TRUE(QFile::copy(standinCorePath(), chosen));
    // A separate manager over the same controller: the installed core lands under the temporary
    // paths, while the restart acts on the rig's running proxy.
    CoreRuntimeManager manager(paths, coreRuntimeHooksFor(rig.controller()));

    // Taken once the proxy is up, so that the first start's own requests are not counted below.
    const QStringList before = requestMethods(requestLog);
    int most = 0;
    QTimer sampler;
    // Keeps the highest count seen. The timer fires from the event loop, so it samples while the
    // tasks below are awaited.
    QObject::connect(&sampler, &QTimer::timeout, [&] { most = std::max(most, runningCoreCount()); });
    sampler.start(2);
    // A restart already under way: the installation's own waits for it.
    auto both = [](CoreRuntimeManager& m, AppController& c, QString path) -> QCoro::Task<void> {
        // A QCoro task starts running when it is called, so both are in flight before the first
        // co_await; awaiting the restart before calling the install would remove the overlap. The
        // inputs are parameters, not captures, because the coroutine's frame keeps them after the
        // temporary lambda is gone.
        auto restart = c.restartCore(true);
        auto install = m.installCoreFromFile(path);
        co_await std::move(restart);
        co_await std::move(install);
    }(manager, rig.controller(), chosen);
    ASSERT_TRUE(runTask(std::move(both), 60s));
    sampler.stop();

    EXPECT_TRUE(QFile::exists(paths.installedCorePath()));
    EXPECT_TRUE(rig.controller().isStart());
    EXPECT_EQ(rig.controller().coreStatus(), CoreStatus::connected);
    EXPECT_LE(most, 1) << "never two cores at once";
    const QStringList after = requestMethods(requestLog).mid(before.size());
    // Each new core was initialised and given the configuration.
    EXPECT_GE(methodCount(after, QStringLiteral("initKestrix")), 2) << after.join(',').toStdString();
    // One for the explicit restart and one for the installation's; more are allowed.
    EXPECT_GE(methodCount(after, QStringLiteral("setupConfig")), 2) << after.join(',').toStdString();
    runTask(rig.controller().updateStatus(false));
}
