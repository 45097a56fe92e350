// What the allocator keeps after a worker let go of a large piece of work made of small blocks (a
// refresh of tens of thousands of connections): releasing the freed memory gives it back to the system.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "platform/process_memory.h"
#include "test_support.h"

using namespace varnel;

TEST(ProcessMemory, WhatAWorkerFreedGoesBackToTheSystemWhenReleased) {
#if !defined(__GLIBC__)
    GTEST_SKIP() << "only glibc keeps freed blocks in per-thread arenas";
#endif
#if VARNEL_ASAN
    GTEST_SKIP() << "the address sanitizer's allocator holds freed blocks in its own quarantine, which "
                    "the release of glibc's arenas does not reach";
#endif
    constexpr std::size_t kPiece = 512;
    constexpr std::size_t kPieces = 400000; // about 200 MB
    constexpr std::uint64_t kMb = 1024 * 1024;
    // One piece in 64 outlives the work, scattered through it, so the heap cannot simply shrink
    // from its end when the rest is freed.
    std::vector<std::unique_ptr<char[]>> kept;
    std::thread worker([&kept] {
        std::vector<std::unique_ptr<char[]>> pieces;
        pieces.reserve(kPieces);
        for (std::size_t i = 0; i < kPieces; ++i) {
            pieces.emplace_back(new char[kPiece]);
            std::memset(pieces.back().get(), 1, kPiece);
        }
        for (std::size_t i = 0; i < kPieces; i += 64) {
            kept.push_back(std::move(pieces[i]));
        }
    });
    worker.join();
    const std::uint64_t freed = platform::residentMemoryBytes();
    platform::releaseFreedMemory();
    const std::uint64_t released = platform::residentMemoryBytes();
    EXPECT_LT(released + 100 * kMb, freed)
        << "freed " << freed / kMb << " MB, released " << released / kMb << " MB";
    EXPECT_EQ(kept.size(), kPieces / 64);
}
