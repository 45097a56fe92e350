// The window's minimise on a real X server (Xvfb), first bare, as `xvfb-run ./run.sh` has it, then
// with a real window manager started by the test (VARNEL_TEST_WINDOW_MANAGER names its program).

#include "test_support.h"

#include "common/print.h"
#include "platform/qt_services.h"
#include "platform/taskbar_hint.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QWindow>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

using varnel::test::waitUntil;
using namespace std::chrono_literals;

namespace {

// Generous: the machine may be loaded; a pass never waits this long.
constexpr auto kPatience = 60s;

xcb_connection_t* connection() {
    auto* x = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x ? x->connection() : nullptr;
}

xcb_atom_t internAtom(const char* name) {
    xcb_connection_t* c = connection();
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_NONE);
    std::free(reply);
    return atom;
}

// Sees the property changes on one window as Qt receives them, before Qt handles them.
class PropertyWatch : public QAbstractNativeEventFilter {
public:
    explicit PropertyWatch(xcb_window_t window) : m_window(window) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~PropertyWatch() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    PropertyWatch(const PropertyWatch&) = delete;
    PropertyWatch& operator=(const PropertyWatch&) = delete;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type == "xcb_generic_event_t") {
            const auto* event = static_cast<const xcb_generic_event_t*>(message);
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                const auto* notify = static_cast<const xcb_property_notify_event_t*>(message);
                if (notify->window == m_window) {
                    m_seen.append(notify->atom);
                }
            }
        }
        return false;
    }
    bool seen(xcb_atom_t atom) const { return m_seen.contains(atom); }

private:
    xcb_window_t m_window;
    QList<xcb_atom_t> m_seen;
};

// Everything the X server sent about the window before now has been handled by Qt. A round trip
// is not enough: Qt reads events on a thread of its own, so the test changes a property of its own
// and waits until that change comes through Qt's event handling, which keeps the server's order.
// Without this, the window manager's notes from taking the window over can reach Qt only after the
// test's minimise, and Qt then reports the window restored and minimised again in between.
void settleWithServer(QWindow& window) {
    static int round = 0;
    const xcb_window_t id = xcb_window_t(window.winId());
    const QByteArray name = "VARNEL_TEST_SETTLE_" + QByteArray::number(++round);
    const xcb_atom_t marker = internAtom(name.constData());
    ASSERT_NE(marker, xcb_atom_t(XCB_NONE));
    PropertyWatch watch(id);
    xcb_connection_t* c = connection();
    const uint32_t value = 1;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, marker, XCB_ATOM_CARDINAL, 32, 1, &value);
    xcb_flush(c);
    ASSERT_TRUE(waitUntil([&] { return watch.seen(marker); }, kPatience));
    // Qt hands the window states it derived on to the window through its own queue.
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
        ASSERT_NO_FATAL_FAILURE(settleWithServer(m_window));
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
    ASSERT_NO_FATAL_FAILURE(settleWithServer(m_window));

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
