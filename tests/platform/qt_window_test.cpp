/*
 * Drives the window layer against a real QWindow, with a fake lock backend and a recording
 * registrar in place of the system's own. Each test attaches the QWindow to a QtWindowService
 * before anything else uses that service. Three of them then run Window's tasks through runTask
 * and read the result back from the QWindow, while the last calls the service directly and watches
 * its signals. Where a signal arrives through the event loop, the test waits for it instead of
 * reading the count at once.
 */
#include "fakes.h"
#include "test_support.h"

#include "platform/qt_services.h"

#include <QSignalSpy>
#include <QWindow>

#include <gtest/gtest.h>

using namespace varnel::platform;
using namespace varnel::platform::test;
using varnel::test::runTask;

TEST(QtWindow, InitPreparesAHiddenWindowThatOnlyReportsItsCloseButton) {
    QWindow native;
    QtWindowService service;
    service.attach(&native);
    QtScreenService screens;
    ASSERT_FALSE(screens.displays().isEmpty());
    FakeLockBackend lockBackend;
    SingleInstanceLock lock(lockBackend, "/unused/Orvane.lock", nullptr);
    Protocol protocol(std::make_shared<RecordingRegistrar>());
    QList<int> exits;
    // Collects the exit codes instead of ending the process, so the test can check that closing
    // asks for exit once, with code 0.
    Window window(service, screens, lock, protocol, nullptr, [&](int code) { exits << code; });

    ASSERT_EQ(runTask(window.init(StoredWindowGeometry{})), std::optional<bool>(true));
    EXPECT_EQ(native.size(), QSize(650, 570));
    EXPECT_EQ(native.minimumSize(), QSize(380, 400));
    EXPECT_TRUE(native.flags().testFlag(Qt::FramelessWindowHint));
    EXPECT_FALSE(native.flags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(native.isVisible());

    ASSERT_TRUE(runTask(window.show()));
    EXPECT_TRUE(native.isVisible());
    EXPECT_EQ(runTask(window.isVisible()), std::optional<bool>(true));

    QSignalSpy closeRequests(&service, &QtWindowService::closeRequested);
    // A close of the native window, as from its close button, is only reported: the signal fires
    // once and the window stays visible.
    native.close();
    EXPECT_EQ(closeRequests.count(), 1);
    EXPECT_TRUE(native.isVisible());

    ASSERT_TRUE(runTask(window.hide()));
    EXPECT_FALSE(native.isVisible());
    ASSERT_TRUE(runTask(window.show()));

    ASSERT_TRUE(runTask(window.close()));
    EXPECT_FALSE(native.isVisible());
    // Still 1, counted from the native close above: the window's own close hides it without
    // raising another close request.
    EXPECT_EQ(closeRequests.count(), 1);
    EXPECT_EQ(exits, QList<int>({0}));
}

TEST(QtWindow, AStoredPositionOnTheScreenIsRestored) {
    QWindow native;
    QtWindowService service;
    service.attach(&native);
    QtScreenService screens;
    FakeLockBackend lockBackend;
    SingleInstanceLock lock(lockBackend, "/unused/Orvane.lock", nullptr);
    Protocol protocol(std::make_shared<RecordingRegistrar>());
    Window window(service, screens, lock, protocol, nullptr, [](int) {});
    const QRect area = screens.displays().first();
    const QPoint corner = area.topLeft() + QPoint(40, 30);
    // The position goes in as y before x: on a screen whose corner is (0, 0) the values are 500,
    // 450, 30, 40. Swapping the last two would put the window at (30, 40).
    ASSERT_TRUE(runTask(window.init(StoredWindowGeometry{500, 450, double(corner.y()), double(corner.x())})));
    EXPECT_EQ(native.position(), corner);
    EXPECT_EQ(native.size(), QSize(500, 450));
}

TEST(QtWindow, AStoredSizeWithoutPositionIsCentredBySizeWithItsCornerOnTheScreen) {
    QtScreenService screens;
    const QRect area = screens.displays().first();
    struct Case {
        const char* name;
        QSize stored;
        QPoint corner;
    };
    // Centring halves the space left over, 40 by 30, which gives the (20, 15) offset expected
    // below. The larger case would centre at (-150, -80) from the screen's corner, so its corner
    // is held at the screen's top left.
    const QSize smaller = area.size() - QSize(40, 30);
    const Case cases[] = {
        {"smaller than the screen", smaller, area.topLeft() + QPoint(20, 15)},
        {"larger than the screen", area.size() + QSize(300, 160), area.topLeft()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWindow native; // opens at the default size first
        QtWindowService service;
        service.attach(&native);
        FakeLockBackend lockBackend;
        SingleInstanceLock lock(lockBackend, "/unused/Orvane.lock", nullptr);
        Protocol protocol(std::make_shared<RecordingRegistrar>());
        Window window(service, screens, lock, protocol, nullptr, [](int) {});
        const StoredWindowGeometry stored{double(c.stored.width()), double(c.stored.height()), std::nullopt,
                                          std::nullopt};
        ASSERT_EQ(runTask(window.init(stored)), std::optional<bool>(true));
        EXPECT_EQ(native.size(), c.stored);
        EXPECT_EQ(native.position(), c.corner);
    }
}

TEST(QtWindow, TheWindowsEventsAndTitleBarRequestsReachTheService) {
    QWindow native;
    native.resize(500, 400);
    QtWindowService service;
    service.attach(&native);
    native.show();
    // The spies are made after the first show, so signals emitted during that call are not
    // counted.
    QSignalSpy resized(&service, &QtWindowService::resized);
    QSignalSpy minimized(&service, &QtWindowService::minimized);
    QSignalSpy restored(&service, &QtWindowService::restored);

    service.setSize(QSize(640, 480));
    ASSERT_TRUE(varnel::test::waitUntil([&] { return resized.count() > 0; }));
    EXPECT_EQ(service.size(), QSize(640, 480));

    service.maximize();
    EXPECT_TRUE(service.isMaximized());
    service.unmaximize();
    EXPECT_FALSE(service.isMaximized());

    // The platform tells the state change through the event loop.
    service.minimize();
    EXPECT_TRUE(service.isMinimized());
    EXPECT_TRUE(varnel::test::waitUntil([&] { return minimized.count() == 1; }));
    service.restore();
    EXPECT_TRUE(varnel::test::waitUntil([&] { return restored.count() == 1; }));
    // Checked again after the restore, which must not report a second minimize.
    EXPECT_EQ(minimized.count(), 1);
    // Without a window system that moves windows, a drag request is only logged.
    service.startDragging();
    // No taskbar on this platform: asked and ignored.
    service.setSkipTaskbar(true);
    EXPECT_TRUE(native.isVisible());
}
