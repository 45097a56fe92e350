#include "common/file.h"
#include "common/worker.h"
#include "latch.h"
#include "test_support.h"

#include <QThread>

#include <memory>

using namespace varnel;
using namespace varnel::test;

// The exit's wait for a disk job (as _Exit's path blocks on it): it ends no later than its limit while
// the job runs, and once the job has ended, with its file in place and whatever it held let go (a
// restore's staged files go with what holds them).
TEST(DiskWork, TheExitWaitsForAJobInFlightWithinItsLimit) {
    TempHome home;
    const QString path = home.file(QStringLiteral("GEOSITE.dat"));
    auto latch = std::make_shared<Latch>();
    auto held = std::make_shared<int>(0);
    const std::weak_ptr<int> heldByTheJob = held;
    auto job = [latch, path, held = std::move(held)] {
        latch->wait();
        replaceFileContent(path, "geo", kOwnerOnlyFile);
        return true;
    };
    QCoro::Task<bool> copying = runOnDiskWorker(std::move(job));
    ASSERT_TRUE(waitUntil([&] { return latch->entered(); }));
    EXPECT_FALSE(diskWork().idle());
    bool quietTold = false;
    auto quiet = [](bool& told) -> QCoro::Task<void> {
        co_await whenDiskQuiet();
        told = true;
    }(quietTold);
    EXPECT_FALSE(waitForDiskBeforeExit(std::chrono::milliseconds(50)));
    EXPECT_FALSE(quietTold);
    EXPECT_FALSE(QFileInfo::exists(path));
    // Let go from another thread while this one waits, as a worker ends its job while the UI thread
    // waits at the exit.
    QThread* opener = QThread::create([latch] { latch->open(); });
    opener->start();
    EXPECT_TRUE(waitForDiskBeforeExit(std::chrono::seconds(10)));
    opener->wait();
    delete opener;
    EXPECT_EQ(fileBytes(path), QByteArray("geo"));
    EXPECT_TRUE(heldByTheJob.expired());
    EXPECT_TRUE(runTask(std::move(copying)));
    EXPECT_TRUE(waitUntil([&] { return quietTold; }));
    runTask(std::move(quiet));
}
