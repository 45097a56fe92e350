#include "common/file.h"
#include "common/ordered_file_writer.h"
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

// The exit's quiet moment comes only once every write asked for meanwhile has been heard: a write
// asked for after the writer had told the wait it was idle, and that ended before the wait looked
// again, still counts until its waiter has heard how it went (a failure of it is told before the exit
// goes on).
TEST(DiskWork, QuietComesOnlyOnceAWriteAskedMeanwhileHasBeenHeard) {
    TempHome home;
    const QString first = home.file(QStringLiteral("settings.json"));
    const QString late = home.file(QStringLiteral("late.json"));
    QThread other;
    other.start();
    QObject onOther;
    onOther.moveToThread(&other);
    // The first write is asked for from the other thread, held in the same turn of its loop: its
    // outcome, and with it the writer's idle moment, comes only once the test lets that thread go.
    auto held = std::make_shared<Latch>();
    QMetaObject::invokeMethod(
        &onOther,
        [held, first] {
            fileWriter().enqueue(
                first, [first] { replaceFileContent(first, "first", kOwnerOnlyFile); }, nullptr,
                [](std::exception_ptr) {});
            held->wait();
        },
        Qt::QueuedConnection);
    ASSERT_TRUE(waitUntil([&] { return held->entered(); }));
    QObject context;
    bool heardLate = false;
    bool heardLateAtQuiet = false;
    bool quietTold = false;
    auto quiet = [](const bool& heard, bool& heardAtQuiet, bool& told) -> QCoro::Task<void> {
        co_await whenDiskQuiet();
        heardAtQuiet = heard;
        told = true;
    }(heardLate, heardLateAtQuiet, quietTold);
    ASSERT_TRUE(fileWriter().waitUntilIdle(QDeadlineTimer(std::chrono::seconds(20))));
    EXPECT_FALSE(quietTold);
    // The first outcome is heard over there, and the writer's idle moment posted to this thread, whose
    // loop does not turn until the late write below has ended too.
    held->open();
    QMetaObject::invokeMethod(
        &onOther, [] {}, Qt::BlockingQueuedConnection);
    fileWriter().enqueue(
        late, [late] { replaceFileContent(late, "late", kOwnerOnlyFile); }, &context,
        [&heardLate](std::exception_ptr) { heardLate = true; });
    ASSERT_TRUE(fileWriter().waitUntilIdle(QDeadlineTimer(std::chrono::seconds(20))));
    ASSERT_TRUE(waitUntil([&] { return quietTold; }));
    EXPECT_TRUE(heardLateAtQuiet);
    EXPECT_EQ(fileBytes(late), QByteArray("late"));
    runTask(std::move(quiet));
    other.quit();
    other.wait();
}
