#include "common/console.h"
#include "latch.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <string>

using namespace varnel;
using namespace std::chrono_literals;

namespace {

// A standard error as the writer sees it: what reached it, in order; `stall` holds the first write
// until the test lets it go, as a pipe nobody reads does.
struct Stream {
    test::Latch stall;
    bool stalls = true;
    bool closed = false;
    std::mutex mutex;
    std::string received;
    int writes = 0;

    ConsoleWriter::Sink sink() {
        return [this](const QByteArray& bytes) {
            {
                const std::lock_guard lock(mutex);
                ++writes;
                if (closed) {
                    return false;
                }
            }
            if (stalls) {
                stall.wait();
            }
            const std::lock_guard lock(mutex);
            received += bytes.toStdString();
            return true;
        };
    }
    std::string text() {
        const std::lock_guard lock(mutex);
        return received;
    }
};

QByteArray line(int n) {
    return QStringLiteral("line %1\n").arg(n, 2, 10, QLatin1Char('0')).toUtf8(); // 8 bytes each
}

std::string note(int dropped) {
    return QStringLiteral("[APP] %1 lines of output dropped: standard error was not taking them\n")
        .arg(dropped)
        .toStdString();
}

} // namespace

TEST(ConsoleWriter, AStalledStreamNeverHoldsTheCallerAndWhatDidNotFitIsDroppedCountedAndToldInPlace) {
    Stream stream;
    // Room for ten lines while the stream holds the first.
    ConsoleWriter writer(stream.sink(), 10 * line(0).size());
    // Written on a thread of their own, so that a write that waited for the stalled stream fails the
    // test instead of holding it (the bound is one only such a wait reaches).
    const auto returns = [&stream](const std::function<void()>& write) {
        auto writing = std::async(std::launch::async, write);
        if (writing.wait_for(10s) == std::future_status::ready) {
            return true;
        }
        stream.stall.open();
        return false;
    };
    ASSERT_TRUE(returns([&] { writer.write(line(0)); })) << "a line waited for the stream";
    ASSERT_TRUE(test::waitUntil([&] { return stream.stall.entered(); }));
    ASSERT_TRUE(returns([&] {
        for (int n = 1; n < 30; ++n) {
            writer.write(line(n));
        }
    })) << "a line waited for the stream";
    EXPECT_EQ(writer.dropped(), 19u);
    // Nothing can be waited out while the stream holds: the wait ends at its deadline.
    EXPECT_FALSE(writer.drain(QDeadlineTimer(1ms)));

    stream.stall.open();
    ASSERT_TRUE(writer.drain(QDeadlineTimer(10s)));
    writer.write(line(30));
    ASSERT_TRUE(writer.drain(QDeadlineTimer(10s)));
    std::string expected;
    for (int n = 0; n <= 10; ++n) {
        expected += line(n).toStdString();
    }
    // The gap is told where it is, and later lines follow it in order.
    expected += note(19) + line(30).toStdString();
    EXPECT_EQ(stream.text(), expected);
    EXPECT_EQ(writer.dropped(), 19u);
}

TEST(ConsoleWriter, ALineLongerThanTheQueueAndAClosedStreamDropLinesWithoutHoldingAnyone) {
    {
        SCOPED_TRACE("a line longer than the whole queue");
        Stream stream;
        stream.stalls = false;
        ConsoleWriter writer(stream.sink(), 16);
        writer.write(line(1));
        ASSERT_TRUE(writer.drain(QDeadlineTimer(10s)));
        writer.write(QByteArray(17, 'x') + '\n');
        writer.write(line(2));
        ASSERT_TRUE(writer.drain(QDeadlineTimer(10s)));
        EXPECT_EQ(stream.text(), line(1).toStdString() + note(1) + line(2).toStdString());
        EXPECT_EQ(writer.dropped(), 1u);
    }
    {
        SCOPED_TRACE("a stream that closed");
        Stream stream;
        stream.stalls = false;
        stream.closed = true;
        ConsoleWriter writer(stream.sink());
        writer.write(line(1));
        ASSERT_TRUE(writer.drain(QDeadlineTimer(10s)));
        // Nothing more is tried once the stream is gone, and nothing waits for it.
        writer.write(line(2));
        EXPECT_TRUE(writer.drain(QDeadlineTimer(10s)));
        EXPECT_EQ(writer.dropped(), 2u);
        const std::lock_guard lock(stream.mutex);
        EXPECT_EQ(stream.writes, 1);
        EXPECT_EQ(stream.received, std::string());
    }
}
