#include "common/timings.h"
#include "test_support.h"

using namespace std::chrono_literals;

TEST(Timings, ScaledTimingsAreRestored) {
    const auto original = varnel::timings().debounceDefault;
    {
        varnel::test::ScopedTimings scaled(0.01);
        EXPECT_EQ(varnel::timings().debounceDefault, 6ms);
        EXPECT_EQ(varnel::timings().updateLoop, 10ms);
    }
    EXPECT_EQ(varnel::timings().debounceDefault, original);
}
