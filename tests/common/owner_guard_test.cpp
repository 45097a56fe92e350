// The owner guard of coroutines: what the caller sees at its resume while the owner lives and once it
// is gone, and the test harness's own rule that a task never outlives the runTask that waited on it.

#include "common/owner_guard.h"
#include "test_support.h"

#include <QCoro/QCoroTimer>

#include <gtest/gtest-spi.h>

#include <stdexcept>

using namespace std::chrono_literals;
using namespace varnel;
using varnel::test::runTask;

namespace {

QCoro::Task<int> answerLater(int value, bool fail) {
    co_await QCoro::sleepFor(20ms);
    if (fail) {
        throw std::runtime_error("the step failed");
    }
    co_return value;
}

QCoro::Task<void> stepLater(bool fail) {
    co_await QCoro::sleepFor(20ms);
    if (fail) {
        throw std::runtime_error("the step failed");
    }
}

enum class Seen { value, failure, gone };

// What the awaiting coroutine meets at its resume, the owner going (or not) while the step runs.
template <typename Step>
QCoro::Task<Seen> awaitThroughGuard(std::shared_ptr<bool> alive, bool ownerGoes, Step step) {
    auto running = step();
    if (ownerGoes) {
        *alive = false;
    }
    try {
        co_await whileAlive(alive, std::move(running));
    } catch (const std::exception&) {
        co_return Seen::failure;
    } catch (const OwnerGone&) {
        co_return Seen::gone;
    }
    co_return Seen::value;
}

} // namespace

TEST(OwnerGuard, TheResumeRaisesOwnerGoneOnlyOnceTheOwnerHasGoneWhateverTheStepGave) {
    struct Case {
        const char* name;
        bool fail;
        bool ownerGoes;
        Seen expected;
    };
    const std::vector<Case> cases = {
        {"owner alive, step answers", false, false, Seen::value},
        {"owner alive, step fails", true, false, Seen::failure},
        {"owner gone, step answers", false, true, Seen::gone},
        {"owner gone, step fails", true, true, Seen::gone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool fail = c.fail;
        auto valued = [fail] { return answerLater(7, fail); };
        auto empty = [fail] { return stepLater(fail); };
        EXPECT_EQ(runTask(awaitThroughGuard(std::make_shared<bool>(true), c.ownerGoes, valued)), c.expected);
        EXPECT_EQ(runTask(awaitThroughGuard(std::make_shared<bool>(true), c.ownerGoes, empty)), c.expected);
    }
    // The value itself reaches the caller unchanged.
    auto alive = std::make_shared<bool>(true);
    EXPECT_EQ(runTask(whileAlive(alive, answerLater(7, false))), 7);
}

TEST(OwnerGuard, AStdExceptionHandlerLetsOwnerGonePass) {
    // The usual handler of a failed step, which carries on with the owner's members, never sees it.
    auto alive = std::make_shared<bool>(false);
    bool handled = false;
    auto run = [](std::shared_ptr<bool> flag, bool& sawFailure) -> QCoro::Task<void> {
        try {
            co_await whileAlive(flag, stepLater(true));
        } catch (const std::exception&) {
            sawFailure = true;
        }
    };
    EXPECT_THROW(runTask(run(alive, handled)), OwnerGone);
    EXPECT_FALSE(handled);
}

namespace {
bool g_overrunEnded = false;

QCoro::Task<void> overrun() {
    co_await QCoro::sleepFor(300ms);
    g_overrunEnded = true;
}
} // namespace

TEST(TestHarness, ATaskThatOutlivesItsWaitFailsTheTestAndHasEndedWhenRunTaskReturns) {
    g_overrunEnded = false;
    EXPECT_NONFATAL_FAILURE(runTask(overrun(), 20ms), "task did not finish in time");
    // Nothing of it is left to resume into what the test frees next.
    EXPECT_TRUE(g_overrunEnded);
}
