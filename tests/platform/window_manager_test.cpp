// The window's minimise on a real X server (Xvfb), first bare, as `xvfb-run ./run.sh` has it, then
// with a real window manager started by the test (VARNEL_TEST_WINDOW_MANAGER names its program).

#include "test_support.h"

#include "common/print.h"
#include "platform/qt_services.h"
#include "platform/taskbar_hint.h"

#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QWindow>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>

using varnel::test::waitUntil;
using namespace std::chrono_literals;

namespace {

// Generous: the machine may be loaded; a pass never waits this long.
constexpr auto kPatience = 60s;

xcb_connection_t* connection() {
    auto* x = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x ? x->connection() : nullptr;
}

// Every request so far has reached the X server and what it sent back has been handled.
void syncWithServer() {
    xcb_connection_t* c = connection();
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    QCoreApplication::processEvents();
}

// The window's map state as the X server has it (a window manager unmaps a minimised window).
int mapState(QWindow& window) {
    xcb_connection_t* c = connection();
    xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(
        c, xcb_get_window_attributes(c, xcb_window_t(window.winId())), nullptr);
    if (!reply) {
        return -1;
    }
    const int state = reply->map_state;
    std::free(reply);
    return state;
}

// Whether a window manager manages the window: it puts WM_STATE on the windows it manages.
bool managed(QWindow& window) {
    xcb_connection_t* c = connection();
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, 8, "WM_STATE"), nullptr);
    if (!atom) {
        return false;
    }
    const xcb_atom_t wmState = atom->atom;
    std::free(atom);
    if (wmState == XCB_NONE) {
        return false;
    }
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, xcb_window_t(window.winId()), wmState, XCB_ATOM_ANY, 0, 2), nullptr);
    const bool set = reply && reply->type != XCB_NONE;
    std::free(reply);
    return set;
}

class WindowManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb") || !connection()) {
            GTEST_SKIP() << "needs the xcb platform on an X server (the CTest entry runs it under Xvfb)";
        }
        varnel::commonPrint().setSink(
            varnel::CommonPrint::Sink([this](varnel::LogLevel, const QString& line) { m_log.append(line); }));
    }
    void TearDown() override { varnel::commonPrint().clearSink(); }

    void showWindow() {
        m_window.resize(320, 240);
        m_service.attach(&m_window);
        m_window.show();
        ASSERT_TRUE(waitUntil([&] { return m_window.isExposed(); }, kPatience));
    }

    QWindow m_window;
    varnel::platform::QtWindowService m_service;
    QStringList m_log;
};

TEST_F(WindowManagerTest, WithoutAWindowManagerMinimiseLeavesTheWindowShownAndSaysWhy) {
    ASSERT_FALSE(varnel::platform::windowsCanBeMinimized()) << "the entry runs on a bare X server";
    showWindow();
    // Twice: the second press must not be taken for "already minimised" either.
    for (int press = 0; press < 2; ++press) {
        m_log.clear();
        m_service.minimize();
        syncWithServer();
        EXPECT_FALSE(m_service.isMinimized()) << "press " << press;
        EXPECT_FALSE(m_window.windowStates().testFlag(Qt::WindowMinimized)) << "press " << press;
        EXPECT_EQ(mapState(m_window), XCB_MAP_STATE_VIEWABLE) << "press " << press;
        EXPECT_TRUE(m_log.join('\n').contains(QLatin1String("no window manager")))
            << m_log.join('\n').toStdString();
    }
}

TEST_F(WindowManagerTest, UnderAWindowManagerMinimiseWorksAndShowBringsTheWindowBack) {
    const QByteArray program = qgetenv("VARNEL_TEST_WINDOW_MANAGER");
    if (program.isEmpty()) {
        GTEST_SKIP() << "no window manager program (scripts/install-deps.sh installs openbox)";
    }
    // Shown first: a window manager takes over the windows it finds mapped when it starts, and the
    // window's WM_STATE then says it is managed.
    showWindow();
    QProcess manager;
    manager.setProcessChannelMode(QProcess::ForwardedChannels);
    manager.start(QString::fromLocal8Bit(program), {});
    ASSERT_TRUE(manager.waitForStarted());
    ASSERT_TRUE(
        waitUntil([&] { return varnel::platform::windowsCanBeMinimized() && managed(m_window); }, kPatience));

    QSignalSpy minimized(&m_service, &varnel::platform::QtWindowService::minimized);
    m_service.minimize();
    EXPECT_TRUE(waitUntil([&] { return minimized.count() == 1; }, kPatience));
    EXPECT_TRUE(waitUntil([&] { return mapState(m_window) == XCB_MAP_STATE_UNMAPPED; }, kPatience));
    EXPECT_TRUE(m_log.filter(QStringLiteral("no window manager")).isEmpty())
        << m_log.join('\n').toStdString();

    QSignalSpy restored(&m_service, &varnel::platform::QtWindowService::restored);
    m_service.show();
    EXPECT_TRUE(waitUntil([&] { return restored.count() == 1; }, kPatience));
    EXPECT_TRUE(waitUntil([&] { return mapState(m_window) == XCB_MAP_STATE_VIEWABLE; }, kPatience));

    m_window.hide();
    manager.terminate();
    EXPECT_TRUE(manager.waitForFinished());
}

} // namespace
