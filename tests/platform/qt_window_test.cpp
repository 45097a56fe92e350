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
    RecordingRegistrar registrar;
    Protocol protocol(registrar);
    QList<int> exits;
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
    native.close();
    EXPECT_EQ(closeRequests.count(), 1);
    EXPECT_TRUE(native.isVisible());

    ASSERT_TRUE(runTask(window.hide()));
    EXPECT_FALSE(native.isVisible());
    ASSERT_TRUE(runTask(window.show()));

    ASSERT_TRUE(runTask(window.close()));
    EXPECT_FALSE(native.isVisible());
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
    RecordingRegistrar registrar;
    Protocol protocol(registrar);
    Window window(service, screens, lock, protocol, nullptr, [](int) {});
    const QRect area = screens.displays().first();
    const QPoint corner = area.topLeft() + QPoint(40, 30);
    ASSERT_TRUE(runTask(window.init(StoredWindowGeometry{500, 450, double(corner.y()), double(corner.x())})));
    EXPECT_EQ(native.position(), corner);
    EXPECT_EQ(native.size(), QSize(500, 450));
}
