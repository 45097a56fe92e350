#include "common/indexing.h"
#include "common/snowflake.h"
#include "test_support.h"

#include <algorithm>
#include <functional>
#include <latch>
#include <random>
#include <thread>

using varnel::Indexing;
using varnel::Snowflake;

namespace {
std::optional<std::string> opt(const char* s) {
    return s ? std::optional<std::string>(s) : std::nullopt;
}

std::string between(const char* a, const char* b) {
    return Indexing().generateKeyBetween(opt(a), opt(b));
}

std::string errorOf(const char* a, const char* b) {
    try {
        between(a, b);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no error";
}
} // namespace

TEST(Snowflake, LayoutAndSequence) {
    qint64 micros = (Snowflake::kEpoch + 1) * 1000;
    Snowflake flake([&] { return micros; });
    EXPECT_EQ(flake.id(), 4198400); // (1 << 22) + (1 << 12)
    EXPECT_EQ(flake.id(), 4198401); // same millisecond: the sequence goes up by one
    micros += 999;                  // still the same millisecond
    EXPECT_EQ(flake.id() & 0xFFF, 2);
    micros += 1; // next millisecond: the sequence starts again
    const qint64 next = flake.id();
    EXPECT_EQ(next >> 22, 2);
    EXPECT_EQ((next >> 12) & 0x3FF, 1);
    EXPECT_EQ(next & 0xFFF, 0);
}

// The user sets the system clock back an hour while the client runs (or a time sync does): ids keep
// coming from the last id's millisecond, more than a millisecond's worth of them, in the same layout,
// each above the one before, until the clock passes that millisecond again.
TEST(Snowflake, IdsKeepComingWhileTheClockReadsEarlierThanTheLastId) {
    constexpr qint64 kHour = 3600LL * 1000 * 1000;
    const qint64 lastMs = Snowflake::kEpoch + 5000000;
    qint64 micros = lastMs * 1000;
    Snowflake flake([&] { return micros; });
    std::vector<qint64> ids{flake.id()};

    micros -= kHour;
    for (int i = 0; i < 5000; ++i) {
        ids.push_back(flake.id());
    }
    micros += kHour / 2; // moving on, but still behind
    for (int i = 0; i < 100; ++i) {
        ids.push_back(flake.id());
    }
    const std::size_t behind = ids.size();
    micros = (lastMs + 10) * 1000; // past the ids' own millisecond again
    ids.push_back(flake.id());

    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end(), std::greater_equal<>()), ids.end())
        << "every id above the one before";
    for (const qint64 id : ids) {
        ASSERT_EQ((id >> 12) & 0x3FF, Snowflake::kMachineId) << id;
    }
    // While the clock was behind, the sequence went on from the last id and its 4096 values moved the
    // millisecond on by one each time they were spent.
    EXPECT_EQ(ids[1] >> 22, lastMs - Snowflake::kEpoch);
    EXPECT_EQ(ids[1] & 0xFFF, 1);
    EXPECT_EQ(ids[4095] >> 22, lastMs - Snowflake::kEpoch);
    EXPECT_EQ(ids[4096] >> 22, lastMs + 1 - Snowflake::kEpoch);
    EXPECT_EQ(ids[4096] & 0xFFF, 0);
    EXPECT_EQ(ids[behind - 1] >> 22, lastMs + 1 - Snowflake::kEpoch);
    // The clock ahead again: its own millisecond, the sequence from 0.
    EXPECT_EQ(ids.back() >> 22, lastMs + 10 - Snowflake::kEpoch);
    EXPECT_EQ(ids.back() & 0xFFF, 0);
}

// A clock set back while the 4097th id of a millisecond waits for the next one: the id comes at once,
// not once the clock has come back an hour later.
TEST(Snowflake, ASpentMillisecondDoesNotWaitForAClockSetBackMeanwhile) {
    constexpr qint64 kHour = 3600LL * 1000 * 1000;
    const qint64 lastMs = Snowflake::kEpoch + 20;
    int reads = 0;
    Snowflake flake([&] {
        ++reads;
        // The 4096 ids of the millisecond and the first look of the next id read it; then the clock
        // reads an hour earlier (after a bounded number of reads it is ahead again, so that a wait
        // for it ends instead of hanging the test).
        if (reads <= 4097) {
            return lastMs * 1000;
        }
        return reads < 100000 ? lastMs * 1000 - kHour : (lastMs + 50) * 1000;
    });
    for (int i = 0; i < 4096; ++i) {
        flake.id();
    }
    const int before = reads;
    const qint64 id = flake.id();
    EXPECT_LT(reads - before, 10) << "clock reads for one id";
    EXPECT_EQ(id >> 22, lastMs + 1 - Snowflake::kEpoch);
    EXPECT_EQ(id & 0xFFF, 0);
}

TEST(Snowflake, SequenceWrapWaitsForTheNextMillisecond) {
    qint64 micros = (Snowflake::kEpoch + 10) * 1000;
    int reads = 0;
    Snowflake flake([&] {
        // The clock moves on only after the 4096 ids of this millisecond were made.
        if (++reads > 4097) {
            micros += 1000;
        }
        return micros;
    });
    std::vector<qint64> ids;
    for (int i = 0; i < 4097; ++i) {
        ids.push_back(flake.id());
    }
    EXPECT_EQ(ids[4095] & 0xFFF, 4095);
    EXPECT_EQ(ids[4096] >> 22, 11);
    EXPECT_EQ(ids[4096] & 0xFFF, 0);
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
}

TEST(Snowflake, RealClockIdsAreIncreasing) {
    Snowflake flake;
    qint64 last = 0;
    for (int i = 0; i < 10000; ++i) {
        const qint64 id = flake.id();
        ASSERT_GT(id, last);
        last = id;
    }
}

TEST(Snowflake, IdsMadeOnSeveralThreadsAtOnceAreAllDistinct) {
    // The UI thread adds rows while a restore's worker converts old data, both from one generator.
    constexpr int kThreads = 4;
    constexpr int kEach = 50000;
    Snowflake flake;
    std::vector<std::vector<qint64>> made(kThreads);
    std::latch together(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            made[t].reserve(kEach);
            together.arrive_and_wait();
            for (int i = 0; i < kEach; ++i) {
                made[t].push_back(flake.id());
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::vector<qint64> all;
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_TRUE(std::is_sorted(made[t].begin(), made[t].end())) << "thread " << t;
        all.insert(all.end(), made[t].begin(), made[t].end());
    }
    std::sort(all.begin(), all.end());
    const auto repeated =
        static_cast<long>(all.size()) - std::distance(all.begin(), std::unique(all.begin(), all.end()));
    EXPECT_EQ(repeated, 0) << "of " << kThreads * kEach << " ids";
}

TEST(Indexing, WorkedExamples) {
    EXPECT_EQ(between(nullptr, nullptr), "a0");
    EXPECT_EQ(between("a0", nullptr), "a1");
    EXPECT_EQ(between(nullptr, "a0"), "Zz");
    EXPECT_EQ(between("a0", "a1"), "a0V");
    EXPECT_EQ(between("a0", "a0V"), "a0G");
    EXPECT_EQ(between("az", nullptr), "b00");
    EXPECT_EQ(between(nullptr, "b00"), "az");
    EXPECT_EQ(between("Zz", nullptr), "a0");
    EXPECT_EQ(between(nullptr, "Zz"), "Zy");
    EXPECT_EQ(between("a1", "a2"), "a1V");
    EXPECT_EQ(between("a0V", "a1"), "a0l");
    EXPECT_EQ(between(nullptr, "a0V"), "a0");
    EXPECT_EQ(between("zzzzzzzzzzzzzzzzzzzzzzzzzzz", nullptr), "zzzzzzzzzzzzzzzzzzzzzzzzzzzV");
    EXPECT_EQ(between(nullptr, "A000000000000000000000000001"), "A000000000000000000000000000V");
    EXPECT_EQ(Indexing().generateKeyBetween(std::optional<QString>(QStringLiteral("a0")), std::nullopt),
              QStringLiteral("a1"));
}

TEST(Indexing, ErrorsNameTheKeys) {
    EXPECT_EQ(errorOf("a1", "a0"), "Second order key must be greater than the first: a1, a0");
    EXPECT_EQ(errorOf("a0", "a0"), "Second order key must be greater than the first: a0, a0");
    EXPECT_EQ(errorOf("a00", nullptr), "Invalid order key: a00");
    EXPECT_EQ(errorOf("b0", nullptr), "Invalid order key: b0");
    EXPECT_EQ(errorOf(nullptr, "1abc"), "Invalid order key head: 1");
    EXPECT_EQ(errorOf("A00000000000000000000000000", nullptr),
              "Invalid order key: A00000000000000000000000000");
    EXPECT_EQ(errorOf("a0-", nullptr), "Invalid order key: a0-");
    EXPECT_EQ(errorOf("", nullptr), "Invalid order key: ");
}

TEST(Indexing, RepeatedInsertionsKeepOrder) {
    // Keys made by inserting at random places always sort in list order and stay valid.
    std::mt19937 rng(42);
    std::vector<std::string> keys;
    for (int i = 0; i < 2000; ++i) {
        const std::size_t at = keys.empty() ? 0 : rng() % (keys.size() + 1);
        const auto lower = at == 0 ? std::nullopt : std::optional<std::string>(keys[at - 1]);
        const auto upper = at == keys.size() ? std::nullopt : std::optional<std::string>(keys[at]);
        const std::string key = Indexing().generateKeyBetween(lower, upper);
        if (lower) {
            ASSERT_LT(*lower, key);
        }
        if (upper) {
            ASSERT_LT(key, *upper);
        }
        keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(at), key);
    }
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    // Always appending or prepending grows the integer part, not the key length, for a long time.
    std::optional<std::string> last;
    for (int i = 0; i < 5000; ++i) {
        last = Indexing().generateKeyBetween(last, std::nullopt);
    }
    EXPECT_LE(last->size(), 4u);
}
