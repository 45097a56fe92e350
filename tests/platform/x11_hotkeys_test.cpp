// System-wide hotkeys on a real X server (Xvfb), pressed with xdotool as the user would press them in
// another program: a letter with Ctrl, and Shift pressed while Ctrl is held ("CTRL+SHIFT").

#include "test_support.h"

#include "platform/hotkeys.h"

#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <chrono>

using varnel::test::runTask;
using varnel::test::waitUntil;
using namespace std::chrono_literals;

namespace {

using varnel::KeyboardModifier;
using varnel::platform::HotKeySpec;

constexpr std::uint32_t kA = 0x00070004;
constexpr std::uint32_t kLeftShift = 0x000700e1;

class X11HotKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            GTEST_SKIP() << "needs the xcb platform on an X server (the CTest entry runs it under Xvfb)";
        }
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
            GTEST_SKIP() << "no xdotool (scripts/install-deps.sh installs it)";
        }
        m_hotKeys = varnel::platform::makeSystemHotKeys();
    }
    void TearDown() override {
        if (m_hotKeys) {
            runTask(m_hotKeys->unregisterAll());
        }
    }

    bool add(std::uint32_t usage, QSet<KeyboardModifier> modifiers, int& pressed) {
        const HotKeySpec spec{QStringLiteral("id%1").arg(++m_next), usage, std::move(modifiers)};
        return runTask(m_hotKeys->registerHotKey(spec, [&pressed] { ++pressed; })).value_or(false);
    }

    // Keys as xdotool names them, e.g. {"keydown", "Control_L"}; each call waits for xdotool's end.
    static void xdotool(const QStringList& arguments) {
        QProcess p;
        p.start(QStringLiteral("xdotool"), arguments);
        ASSERT_TRUE(p.waitForFinished(10000)) << arguments.join(u' ').toStdString();
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
    static void pressWhileHeld(const QString& held, const QString& key) {
        xdotool({QStringLiteral("keydown"), held});
        xdotool({QStringLiteral("key"), key});
        xdotool({QStringLiteral("keyup"), held});
    }

    std::unique_ptr<varnel::platform::HotKeyService> m_hotKeys;
    int m_next = 0;
};

// (xdotool presses the left Shift before the right one it is asked for, so only the left one is
// pressed here; the right one's key symbol is in the key table's test.)
TEST_F(X11HotKeysTest, ShiftPressedWhileCtrlIsHeldFires) {
    int letter = 0;
    int withCtrl = 0;
    int withCtrlAlt = 0;
    ASSERT_TRUE(add(kA, {KeyboardModifier::control}, letter));
    ASSERT_TRUE(add(kLeftShift, {KeyboardModifier::control}, withCtrl));
    ASSERT_TRUE(add(kLeftShift, {KeyboardModifier::control, KeyboardModifier::alt}, withCtrlAlt));

    pressWhileHeld(QStringLiteral("Control_L"), QStringLiteral("a"));
    ASSERT_TRUE(waitUntil([&] { return letter == 1; }, 10s)) << "Ctrl+A, the grab that works already";

    pressWhileHeld(QStringLiteral("Control_L"), QStringLiteral("Shift_L"));
    EXPECT_TRUE(waitUntil([&] { return withCtrl == 1; }, 10s)) << "Ctrl held, then Shift";
    xdotool({QStringLiteral("keydown"), QStringLiteral("Control_R"), QStringLiteral("Alt_L")});
    xdotool({QStringLiteral("key"), QStringLiteral("Shift_L")});
    xdotool({QStringLiteral("keyup"), QStringLiteral("Alt_L"), QStringLiteral("Control_R")});
    EXPECT_TRUE(waitUntil([&] { return withCtrlAlt == 1; }, 10s)) << "Ctrl and Alt held, then Shift";

    // Shift alone, Shift with Alt alone, and Shift held before Ctrl: none of them. Ctrl+A after them
    // comes after them (the server and the client keep the order), so once it fired, they were heard.
    xdotool({QStringLiteral("key"), QStringLiteral("Shift_L")});
    pressWhileHeld(QStringLiteral("Alt_L"), QStringLiteral("Shift_L"));
    pressWhileHeld(QStringLiteral("Shift_L"), QStringLiteral("Control_L"));
    pressWhileHeld(QStringLiteral("Control_L"), QStringLiteral("a"));
    ASSERT_TRUE(waitUntil([&] { return letter == 2; }, 10s));
    EXPECT_EQ(withCtrl, 1);
    EXPECT_EQ(withCtrlAlt, 1);
}

// With CTRL+SHIFT bound, another program's Ctrl+Shift+<key> still reaches it: the press of Shift
// fires the binding and hands the keyboard back (a grabbed press holds the whole keyboard until its key
// is released, and every key of the chord went to the client instead). The other program is xev, whose
// window has the focus.
TEST_F(X11HotKeysTest, AnotherProgramsCtrlShiftChordStillReachesItWhileCtrlShiftIsBound) {
    if (QStandardPaths::findExecutable(QStringLiteral("xev")).isEmpty()) {
        GTEST_SKIP() << "no xev (scripts/install-deps.sh installs it)";
    }
    int withCtrl = 0;
    ASSERT_TRUE(add(kLeftShift, {KeyboardModifier::control}, withCtrl));
    QProcess xev;
    xev.start(QStringLiteral("stdbuf"),
              {QStringLiteral("-oL"), QStringLiteral("xev"), QStringLiteral("-event"),
               QStringLiteral("keyboard"), QStringLiteral("-name"), QStringLiteral("chord-listener")});
    ASSERT_TRUE(xev.waitForStarted());
    QString window;
    ASSERT_TRUE(waitUntil(
        [&] {
            QProcess search;
            search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"),
                                                     QStringLiteral("chord-listener")});
            search.waitForFinished();
            window = QString::fromUtf8(search.readAllStandardOutput()).section(u'\n', 0, 0).trimmed();
            return !window.isEmpty();
        },
        10s));
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});

    // As a user presses it: each key a moment after the one before, while the client runs.
    xdotool({QStringLiteral("keydown"), QStringLiteral("Control_L")});
    xdotool({QStringLiteral("keydown"), QStringLiteral("Shift_L")});
    ASSERT_TRUE(waitUntil([&] { return withCtrl == 1; }, 10s)) << "Ctrl held, then Shift";
    xdotool({QStringLiteral("key"), QStringLiteral("t")});
    xdotool({QStringLiteral("keyup"), QStringLiteral("Shift_L")});
    xdotool({QStringLiteral("keyup"), QStringLiteral("Control_L")});
    QByteArray heard;
    EXPECT_TRUE(waitUntil(
        [&] {
            heard += xev.readAllStandardOutput();
            return heard.contains("(keysym 0x54, T)");
        },
        10s))
        << "xev heard only:\n"
        << heard.toStdString();
    xev.kill();
    xev.waitForFinished();
    EXPECT_EQ(withCtrl, 1);
}

} // namespace
