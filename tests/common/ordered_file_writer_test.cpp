#include "common/file.h"
#include "common/ordered_file_writer.h"
#include "latch.h"
#include "test_support.h"

#include <QDir>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <mutex>

using namespace varnel;
using namespace varnel::test;

namespace {

// What one write's waiter learnt, and on which thread.
struct Told {
    QString name;
    QString failure; // empty: written
    bool onAskingThread = false;
};

} // namespace

// Writes to one file run one after another in the order asked; writes asked while an earlier one
// runs wait, and of those the latest takes the place of the others (their waiters hear how it went);
// another file is not held up meanwhile. Each waiter hears on the thread that asked.
TEST(OrderedFileWriter, OneFilesWritesRunInOrderTheLatestWaitingOneWinsAndOtherFilesGoOn) {
    TempHome home;
    const QString path = home.file(QStringLiteral("settings.json"));
    const QString other = home.file(QStringLiteral("other.json"));
    OrderedFileWriter writer;
    std::mutex ranMutex;
    QStringList ran;
    QList<Told> told;
    QObject context;
    auto latch = std::make_shared<Latch>();
    auto write = [&](const QString& target, const QString& name, std::shared_ptr<Latch> gate = {}) {
        writer.enqueue(
            target,
            [target, name, gate, &ranMutex, &ran] {
                if (gate) {
                    gate->wait();
                }
                {
                    const std::lock_guard lock(ranMutex);
                    ran << name;
                }
                replaceFileContent(target, name.toUtf8(), kOwnerOnlyFile);
            },
            &context,
            [&told, name](std::exception_ptr error) {
                told.append({name, error ? QStringLiteral("failed") : QString(),
                             QThread::currentThread() == qApp->thread()});
            });
    };
    write(path, QStringLiteral("first"), latch);
    ASSERT_TRUE(waitUntil([&] { return latch->entered(); }));
    for (const char* name : {"second", "third", "fourth"}) {
        write(path, QLatin1String(name));
    }
    write(other, QStringLiteral("elsewhere"));
    ASSERT_TRUE(waitUntil([&] { return told.size() == 1; })) << "another file waited for this one";
    EXPECT_EQ(told.front().name, QStringLiteral("elsewhere"));
    EXPECT_FALSE(writer.idle());
    latch->open();
    ASSERT_TRUE(waitUntil([&] { return told.size() == 5; }));
    EXPECT_EQ(ran,
              (QStringList{QStringLiteral("elsewhere"), QStringLiteral("first"), QStringLiteral("fourth")}));
    EXPECT_EQ(fileBytes(path), QByteArray("fourth"));
    QStringList order;
    for (const Told& t : told) {
        order << t.name;
        EXPECT_TRUE(t.failure.isEmpty()) << t.name.toStdString();
        EXPECT_TRUE(t.onAskingThread) << t.name.toStdString();
    }
    EXPECT_EQ(order,
              (QStringList{QStringLiteral("elsewhere"), QStringLiteral("first"), QStringLiteral("second"),
                           QStringLiteral("third"), QStringLiteral("fourth")}));
    EXPECT_TRUE(writer.idle());
    // Nothing half-written beside them.
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("other.json"), QStringLiteral("settings.json")}));
}

// A write that finds no room fails with the system's reason; the old file stays as it was, nothing is
// left beside it, and every waiter of the write hears of it, also those of a write it replaced. The
// next write that fits goes through.
TEST(OrderedFileWriter, AFailedWriteIsToldWithItsReasonAndLeavesTheOldFile) {
    TempHome home;
    const QString folder = home.file(QStringLiteral("data"));
    const QString path = folder + QStringLiteral("/settings.json");
    OrderedFileWriter writer;
    auto latch = std::make_shared<Latch>();
    QStringList failures;
    QObject context;
    FullDisk disk(folder, 64 * 1024);
    writeFile(path, "old");
    // One write runs (held), two wait: the later takes the earlier's place.
    writer.enqueue(path, [latch, path] {
        latch->wait();
        replaceFileContent(path, QByteArray(256 * 1024, 'a'), kOwnerOnlyFile);
    });
    ASSERT_TRUE(waitUntil([&] { return latch->entered(); }));
    for (int i = 0; i < 2; ++i) {
        writer.enqueue(
            path, [path] { replaceFileContent(path, QByteArray(256 * 1024, 'b'), kOwnerOnlyFile); }, &context,
            [&failures](std::exception_ptr error) {
                try {
                    if (error) {
                        std::rethrow_exception(error);
                    }
                    failures << QString();
                } catch (const FileError& e) {
                    failures << QString::fromUtf8(e.what());
                }
            });
    }
    latch->open();
    ASSERT_TRUE(waitUntil([&] { return failures.size() == 2; }));
    ASSERT_TRUE(writer.waitUntilIdle(QDeadlineTimer(std::chrono::seconds(10))));
    for (const QString& failure : failures) {
        EXPECT_TRUE(failure.startsWith(QStringLiteral("Write failed: ") + path)) << failure.toStdString();
        // The system's reason: no room (a tmpfs), or the file-size limit standing in for it.
        EXPECT_TRUE(failure.contains(qt_error_string(ENOSPC)) || failure.contains(qt_error_string(EFBIG)))
            << failure.toStdString();
    }
    EXPECT_EQ(fileBytes(path), QByteArray("old"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("settings.json")});
    runTask(writer.write(path, [path] { replaceFileContent(path, "new", kOwnerOnlyFile); }));
    EXPECT_EQ(fileBytes(path), QByteArray("new"));
}

// The exit's wait: it ends as soon as the last write has, and no later than its deadline while a
// write still runs. A waiter whose context went hears nothing.
TEST(OrderedFileWriter, TheExitWaitsForTheLastWriteWithinItsDeadline) {
    TempHome home;
    const QString path = home.file(QStringLiteral("settings.json"));
    OrderedFileWriter writer;
    auto latch = std::make_shared<Latch>();
    bool heard = false;
    auto context = std::make_unique<QObject>();
    writer.enqueue(
        path,
        [latch, path] {
            latch->wait();
            replaceFileContent(path, "last", kOwnerOnlyFile);
        },
        context.get(), [&heard](std::exception_ptr) { heard = true; });
    ASSERT_TRUE(waitUntil([&] { return latch->entered(); }));
    context.reset();
    bool idleTold = false;
    auto idle = [](OrderedFileWriter& w, bool& told) -> QCoro::Task<void> {
        co_await w.whenIdle();
        told = true;
    }(writer, idleTold);
    // Still writing: the deadline ends the wait.
    writer.setExitDeadline(QDeadlineTimer(std::chrono::milliseconds(50)));
    EXPECT_FALSE(writer.waitBeforeExit(std::chrono::minutes(1)));
    EXPECT_FALSE(idleTold);
    EXPECT_TRUE(fileBytes(path).isEmpty());
    // Let go from another thread while this one waits, as a worker ends a write while the UI thread
    // waits at the exit.
    QThread* opener = QThread::create([latch] { latch->open(); });
    opener->start();
    EXPECT_TRUE(writer.waitUntilIdle(QDeadlineTimer(std::chrono::seconds(10))));
    opener->wait();
    delete opener;
    EXPECT_EQ(fileBytes(path), QByteArray("last"));
    EXPECT_TRUE(waitUntil([&] { return idleTold; }));
    runTask(std::move(idle));
    EXPECT_FALSE(heard);
}

// Whoever awaits the writer's idle moment sees what every outcome before it did: the waiters have
// heard, whichever side was faster. Two orders that a quick await got wrong: the worker had ended
// before the await began (its outcome still on the way), and a waiter on another thread whose event
// loop was held while the writes ended.
TEST(OrderedFileWriter, IdleComesOnlyOnceEveryWaiterHasHeardItsOutcome) {
    TempHome home;
    const QString path = home.file(QStringLiteral("settings.json"));
    {
        SCOPED_TRACE("the worker ended before the await");
        OrderedFileWriter writer;
        QObject context;
        bool heard = false;
        writer.enqueue(
            path, [path] { replaceFileContent(path, "one", kOwnerOnlyFile); }, &context,
            [&heard](std::exception_ptr) { heard = true; });
        // The write is on disk and its outcome posted, not yet delivered: this thread has not run its
        // event loop since.
        ASSERT_TRUE(writer.waitUntilIdle(QDeadlineTimer(std::chrono::seconds(20))));
        ASSERT_FALSE(heard);
        bool heardAtIdle = false;
        ASSERT_TRUE(runTask([](OrderedFileWriter& w, bool& h, bool& atIdle) -> QCoro::Task<void> {
            co_await w.whenIdle();
            atIdle = h;
        }(writer, heard, heardAtIdle)));
        EXPECT_TRUE(heardAtIdle);
    }
    {
        SCOPED_TRACE("the waiter's thread was held");
        OrderedFileWriter writer;
        QThread other;
        other.start();
        QObject onOther;
        onOther.moveToThread(&other);
        std::atomic<bool> heard{false};
        auto held = std::make_shared<Latch>();
        // Asked from the other thread, so that its waiter hears there, and that thread held in the same
        // turn of its loop: the outcome cannot reach it first, however soon the write ends.
        QMetaObject::invokeMethod(
            &onOther,
            [&writer, &heard, held, path] {
                writer.enqueue(
                    path, [path] { replaceFileContent(path, "two", kOwnerOnlyFile); }, nullptr,
                    [&heard](std::exception_ptr) { heard = true; });
                held->wait();
            },
            Qt::QueuedConnection);
        ASSERT_TRUE(waitUntil([&] { return held->entered(); }));
        ASSERT_TRUE(writer.waitUntilIdle(QDeadlineTimer(std::chrono::seconds(20))));
        bool idle = false;
        auto waiting = [](OrderedFileWriter& w, bool& done) -> QCoro::Task<void> {
            co_await w.whenIdle();
            done = true;
        }(writer, idle);
        // The writes have ended; this thread's loop turns while the other thread has not heard.
        QCoreApplication::processEvents();
        EXPECT_FALSE(idle);
        held->open();
        ASSERT_TRUE(waitUntil([&] { return idle; }));
        EXPECT_TRUE(heard);
        runTask(std::move(waiting));
        other.quit();
        other.wait();
    }
}
