/*
 * Checks window startup, sizing, placement, show and hide, closing and the should-terminate
 * listeners without a real window. WindowRig wires a Window to fakes; a test runs the window's
 * tasks with runTask and compares what the fakes noted with an expected list. The rig's window
 * service, lock backend and drawing control write to one shared journal, so a comparison also
 * covers the order between them. The sizing and placement rules are plain functions, tested with
 * tables of cases. The last test uses the real drawing control instead and relies on shortened
 * timings.
 */
#include "fakes.h"
#include "test_support.h"

#include "platform/method_channel.h"
#include "platform/window.h"

#include "common/render.h"

#include <gtest/gtest.h>

using namespace varnel::platform;
using namespace varnel::platform::test;
using varnel::test::runTask;

namespace {

// Writes into a journal it is given and does not own, so pauses and resumes appear in sequence
// with the window calls noted there.
class RecordingDrawing : public DrawingControl {
public:
    QStringList* journal;
    explicit RecordingDrawing(QStringList* j) : journal(j) {}
    void pause() override { *journal << QStringLiteral("pause"); }
    void resume() override { *journal << QStringLiteral("resume"); }
};

// Members are built from top to bottom and destroyed in reverse, so keep this order: the lock
// needs its backend, the drawing control needs the service's call list, and the window takes
// references to nearly all of them and so comes last.
struct WindowRig {
    FakeWindowService service;
    FakeScreens screens;
    FakeLockBackend lockBackend;
    SingleInstanceLock lock{lockBackend, QStringLiteral("/home/u/Orvane.lock"), nullptr};
    std::shared_ptr<RecordingRegistrar> registrar = std::make_shared<RecordingRegistrar>();
    Protocol protocol{registrar};
    RecordingDrawing drawing{&service.calls};
    QList<int> exitCodes;
    // The exit callback only notes the code, so the test process survives an exit and can check it
    // afterwards.
    Window window{service, screens, lock, protocol, &drawing, [this](int code) { exitCodes << code; }};

    // Puts the lock attempt into the service's list, which is how "lock" can be expected ahead of
    // the window calls.
    WindowRig() { lockBackend.journal = &service.calls; }
    // A registration still held goes on to its end on its worker.
    ~WindowRig() { registrar->letGo(); }
};

} // namespace

// The schemes are registered on a worker (their files are synced to disk there), and the window is
// prepared without waiting for them: here the registration is held until the preparation is over.
TEST(WindowInit, FreshStartTakesTheLockThenPreparesTheWindowWhileTheSchemesAreRegistered) {
    WindowRig rig;
    rig.screens.areas = {QRect(0, 0, 1920, 1080)};
    // Held before init starts; otherwise the worker could finish early and the test would pass
    // even if init waited for it.
    rig.registrar->hold();
    EXPECT_EQ(runTask(rig.window.init(StoredWindowGeometry{})), std::optional<bool>(true));
    EXPECT_EQ(rig.service.calls,
              QStringList({"lock", "ensureInitialized", "setTitleBarHidden(buttons)", "setMaximizable(0)",
                           "center(650x570)", "waitUntilReadyToShow(650x570,380x400)", "setSize(650x570)",
                           "setMinimumSize(380x400)", "setPreventClose(1)"}));
    // The registration runs on another thread and may not have been noted yet when init returns,
    // so its calls are read only after this wait.
    ASSERT_TRUE(varnel::test::waitUntil([&] { return !rig.registrar->calls().isEmpty(); }));
    EXPECT_EQ(rig.registrar->calls(), QList<QStringList>({kUrlSchemes}));
    EXPECT_EQ(rig.lockBackend.paths, QStringList({"/home/u/Orvane.lock"}));
    // A position of (0, 0) needs no display list.
    EXPECT_EQ(rig.screens.reads, 0);
    EXPECT_TRUE(rig.exitCodes.isEmpty());
    EXPECT_TRUE(rig.lock.isHeld());
}

// The geometry's fields are width, height, top, left, so 120 and 200 come out as
// setPosition(200,120), with x first. Leaving full screen, maximised and minimised must come
// before setSize.
TEST(WindowInit, StoredGeometryOnADisplayIsRestoredAndOddStatesAreUndoneBeforeSizing) {
    WindowRig rig;
    rig.screens.areas = {QRect(0, 0, 1920, 1080)};
    rig.service.fullScreen = true;
    rig.service.maximized = true;
    rig.service.minimized = true;
    EXPECT_TRUE(runTask(rig.window.init(StoredWindowGeometry{800, 600, 120.0, 200.0})).value_or(false));
    const QStringList expected{"ensureInitialized",
                               "setTitleBarHidden(buttons)",
                               "setMaximizable(0)",
                               "setPosition(200,120)",
                               "waitUntilReadyToShow(800x600,380x400)",
                               "setFullScreen(0)",
                               "unmaximize",
                               "restore",
                               "setSize(800x600)",
                               "setMinimumSize(380x400)",
                               "setPreventClose(1)"};
    // Skips the first entry, the lock attempt, which the fresh start test covers.
    EXPECT_EQ(rig.service.calls.mid(1), expected);
    EXPECT_EQ(rig.screens.reads, 1);
}

// The top-left corner (3000, 3000) and the bottom-right one at about (3800, 3600) both miss the
// 1920x1080 display, so init still succeeds but neither centres nor moves the window.
TEST(WindowInit, StoredPositionOffEveryDisplayIsLeftToThePlatform) {
    WindowRig rig;
    rig.screens.areas = {QRect(0, 0, 1920, 1080)};
    ASSERT_TRUE(runTask(rig.window.init(StoredWindowGeometry{800, 600, 3000.0, 3000.0})).value_or(false));
    EXPECT_FALSE(rig.service.calls.join(',').contains("center"));
    EXPECT_TRUE(rig.service.calls.filter("setPosition").isEmpty());
}

// With the lock unavailable init gives false and asks for exit code 0. The journal holding nothing
// but "lock" shows that the attempt comes before any window call, and no scheme registration is
// started.
TEST(WindowInit, SecondInstanceLeavesWithCodeZeroWithoutTouchingAnything) {
    WindowRig rig;
    rig.lockBackend.available = false;
    EXPECT_EQ(runTask(rig.window.init(StoredWindowGeometry{800, 600, 10.0, 10.0})),
              std::optional<bool>(false));
    EXPECT_EQ(rig.exitCodes, QList<int>({0}));
    EXPECT_EQ(rig.service.calls, QStringList({"lock"}));
    EXPECT_TRUE(rig.registrar->calls().isEmpty());
}

TEST(WindowSize, StoredSizeOrTheFallback) {
    struct Case {
        double w, h;
        QSize expected;
    };
    // One unusable dimension discards both: 800x0 gives 650x570, not 800x570. Fractions go to
    // whole pixels, 379.6x400.2 becoming 380x400.
    for (const Case& c : {Case{0, 0, {650, 570}}, Case{800, 0, {650, 570}}, Case{-5, 600, {650, 570}},
                          Case{800, 600, {800, 600}}, Case{379.6, 400.2, {380, 400}}}) {
        EXPECT_EQ(windowSizeFor(StoredWindowGeometry{c.w, c.h, {}, {}}), c.expected) << c.w << "x" << c.h;
    }
}

TEST(WindowPlacementRule, CentreRestoreOrKeep) {
    using Kind = WindowPlacement::Kind;
    // The second display lies left of the first, covering x from -1280 to -1, so negative
    // positions can be valid.
    const QList<QRect> displays{QRect(0, 0, 1920, 1080), QRect(-1280, 0, 1280, 1024)};
    struct Case {
        const char* name;
        StoredWindowGeometry geometry;
        WindowPlacement expected;
    };
    // Geometries read width, height, top, left, while the expected point is x, y. One corner on a
    // display is enough: left -1500 is off both, but 800 wide and 600 high from top 100 the
    // opposite corner is near (-700, 700), on the left display, so the position is kept. Left 1920
    // is already outside, as the first display's last column is 1919.
    const Case cases[] = {
        {"stored (0,0) always centres", {800, 600, 0.0, 0.0}, {Kind::center, {}}},
        {"nothing stored centres", {800, 600, std::nullopt, std::nullopt}, {Kind::center, {}}},
        {"top-left inside", {800, 600, 100.0, 100.0}, {Kind::moveTo, {100, 100}}},
        {"top-left on the left display", {800, 600, 50.0, -1000.0}, {Kind::moveTo, {-1000, 50}}},
        {"only bottom-right inside", {800, 600, 100.0, -1500.0}, {Kind::moveTo, {-1500, 100}}},
        {"both corners outside", {800, 600, 5000.0, 5000.0}, {Kind::keep, {}}},
        {"right edge is outside", {10, 10, 5.0, 1920.0}, {Kind::keep, {}}},
        {"bottom edge is outside", {10, 10, 1080.0, 5.0}, {Kind::keep, {}}},
        {"left and top edges are inside", {10, 10, 0.0, -1280.0}, {Kind::moveTo, {-1280, 0}}},
        {"only top stored: left counts as 0", {800, 600, 30.0, std::nullopt}, {Kind::moveTo, {0, 30}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(windowPlacement(c.geometry, displays), c.expected) << c.name;
    }
}

// Drawing pauses before the window hides and resumes before it shows again, and the taskbar entry
// is back before the window is.
TEST(WindowShowHide, DrawingAndTaskbarFollowTheWindow) {
    WindowRig rig;
    ASSERT_TRUE(runTask(rig.window.hide()));
    ASSERT_TRUE(runTask(rig.window.show()));
    EXPECT_EQ(rig.service.calls, QStringList({"pause", "hide", "setSkipTaskbar(1)", "resume",
                                              "setSkipTaskbar(0)", "show", "focus"}));
    EXPECT_EQ(runTask(rig.window.isVisible()), std::optional<bool>(true));
    // Going back hides the window instead of closing it, as the visibility check after it shows.
    ASSERT_TRUE(runTask(systemBack(rig.window)));
    EXPECT_EQ(runTask(rig.window.isVisible()), std::optional<bool>(false));
}

TEST(WindowClose, ClosesThenEndsTheProcessWithZero) {
    WindowRig rig;
    ASSERT_TRUE(runTask(systemExit(rig.window)));
    EXPECT_EQ(rig.service.calls, QStringList({"close"}));
    EXPECT_EQ(rig.exitCodes, QList<int>({0}));
}

namespace {
// Notes its name in a shared journal, so one comparison shows who was called, how often and in
// what order.
class CountingListener : public WindowExtListener {
public:
    QStringList* journal;
    QString name;
    CountingListener(QStringList* j, QString n) : journal(j), name(std::move(n)) {}
    void onShouldTerminate() override { *journal << name; }
};
} // namespace

// The third listener is added and then removed; its absence from the journal shows that removal
// takes effect.
TEST(WindowExt, ShouldTerminateReachesEveryListenerInOrderAndNothingElseDoes) {
    MethodChannel channel(QStringLiteral("window_ext_test"));
    WindowExtManager manager(channel);
    QStringList journal;
    CountingListener first(&journal, "first"), second(&journal, "second"), third(&journal, "third");
    manager.addListener(&first);
    manager.addListener(&second);
    manager.addListener(&third);
    manager.removeListener(&third);

    runTask(channel.invokeFromPlatform(QStringLiteral("taskbarCreated")));
    runTask(channel.invokeFromPlatform(QStringLiteral("somethingElse")));
    EXPECT_TRUE(journal.isEmpty());
    runTask(channel.invokeFromPlatform(QStringLiteral("shouldTerminate")));
    EXPECT_EQ(journal, QStringList({"first", "second"}));
}

namespace {
// Counts through a pointer to the test's own variable, because installRender takes ownership of
// the scheduler and the test keeps no handle to it.
class CountingScheduler : public varnel::FrameScheduler {
public:
    int* detaches;
    explicit CountingScheduler(int* d) : detaches(d) {}
    void detachFrameCallbacks() override { ++*detaches; }
    void reattachFrameCallbacks() override {}
    void scheduleFrame() override {}
};
} // namespace

TEST(WindowShowHide, HidingAndShowingWithinThePauseWindowNeverPausesDrawing) {
    varnel::test::ScopedTimings fast(0.02); // the 5 s pause window becomes 100 ms
    int detaches = 0;
    varnel::installRender(std::make_unique<CountingScheduler>(&detaches));
    FakeWindowService service;
    FakeScreens screens;
    FakeLockBackend lockBackend;
    SingleInstanceLock lock(lockBackend, "/unused/Orvane.lock", nullptr);
    Protocol protocol(std::make_shared<RecordingRegistrar>());
    RenderDrawingControl drawing;
    Window window(service, screens, lock, protocol, &drawing, [](int) {});

    ASSERT_TRUE(runTask(window.hide()));
    ASSERT_TRUE(runTask(window.show()));
    // Four times the shortened pause window, so a pause left pending by the hide would have fired
    // by now and been counted.
    varnel::test::spin(std::chrono::milliseconds(400));
    EXPECT_EQ(detaches, 0);
    EXPECT_FALSE(varnel::render()->isPaused());

    // The counterpart: with no show following, the pause does take effect, detaching the frame
    // callbacks once. The next show must lift it by the time its task ends, as the check after it
    // does not wait.
    ASSERT_TRUE(runTask(window.hide()));
    EXPECT_TRUE(varnel::test::waitUntil([] { return varnel::render()->isPaused(); }));
    EXPECT_EQ(detaches, 1);
    ASSERT_TRUE(runTask(window.show()));
    EXPECT_FALSE(varnel::render()->isPaused());
}
