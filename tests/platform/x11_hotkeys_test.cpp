// System-wide hotkeys on a real X server (Xvfb), pressed with xdotool as the user would press them in
// another program: a letter with Ctrl, and "CTRL+SHIFT" with its keys pressed in either order, both as
// made here and as read from the user's settings.

#include "test_support.h"

#include "models/config.h"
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

// A key with its modifiers, as the client registers it.
struct Binding {
    std::uint32_t usage;
    QSet<KeyboardModifier> modifiers;
};

// Ctrl+A, CTRL+SHIFT and CTRL+ALT+SHIFT.
struct Bindings {
    const char* source;
    Binding letter;
    Binding ctrlShift;
    Binding ctrlAltShift;
};

// The same bindings as the settings document stores them (the keys' USB HID usages), read the way the
// client reads them at launch: the modifier sets are then filled where the settings are read, not here.
Bindings bindingsFromSettings() {
    const varnel::Config config = varnel::Config::fromJson(varnel::Json::parse(R"({"hotKeyActions": [
        {"action": "start", "key": 458756, "modifiers": ["control"]},
        {"action": "view", "key": 458977, "modifiers": ["control"]},
        {"action": "mode", "key": 458977, "modifiers": ["alt", "control"]}]})"));
    const auto binding = [&](qsizetype i) {
        const varnel::HotKeyAction& a = config.hotKeyActions.at(i);
        return Binding{std::uint32_t(a.key.value()), a.modifiers};
    };
    return {"read from the settings", binding(0), binding(1), binding(2)};
}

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
    bool add(const Binding& binding, int& pressed) { return add(binding.usage, binding.modifiers, pressed); }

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

// A binding of modifiers alone fires in every order of its keys: a press reports the modifiers held
// before it, so Shift pressed last (Ctrl held) and Ctrl pressed last (Shift held) are different
// combinations to the server. (xdotool presses the left Shift before the right one it is asked for, so
// only the left one is pressed here; the right one's key symbol is in the key table's test.) The
// bindings are made here once and read from the settings once: the platform looks its modifiers up in
// a set that the settings' reading filled.
TEST_F(X11HotKeysTest, ACtrlShiftBindingFiresInEveryOrderOfItsKeys) {
    struct Case {
        const char* what;
        QStringList held; // pressed in this order before the last key, released after it
        QString last;
        int withCtrl;
        int withCtrlAlt;
    };
    const Case cases[] = {
        {"Ctrl held, then Shift", {"Control_L"}, "Shift_L", 1, 0},
        {"Shift held, then Ctrl", {"Shift_L"}, "Control_L", 1, 0},
        {"Shift held, then the right Ctrl", {"Shift_L"}, "Control_R", 1, 0},
        {"Ctrl and Alt held, then Shift", {"Control_R", "Alt_L"}, "Shift_L", 0, 1},
        {"Shift and Alt held, then Ctrl", {"Shift_L", "Alt_L"}, "Control_L", 0, 1},
        // Shift pressed while Ctrl is held fires CTRL+SHIFT on the way.
        {"Ctrl and Shift held, then Alt", {"Control_L", "Shift_L"}, "Alt_L", 1, 1},
        {"Shift alone", {}, "Shift_L", 0, 0},
        {"Alt held, then Shift", {"Alt_L"}, "Shift_L", 0, 0},
        {"Shift held, then Alt", {"Shift_L"}, "Alt_L", 0, 0},
    };
    const Bindings sources[] = {
        {"made here",
         {kA, {KeyboardModifier::control}},
         {kLeftShift, {KeyboardModifier::control}},
         {kLeftShift, {KeyboardModifier::control, KeyboardModifier::alt}}},
        bindingsFromSettings(),
    };
    for (const Bindings& bindings : sources) {
        SCOPED_TRACE(bindings.source);
        runTask(m_hotKeys->unregisterAll());
        int letter = 0;
        int withCtrl = 0;
        int withCtrlAlt = 0;
        ASSERT_TRUE(add(bindings.letter, letter));
        ASSERT_TRUE(add(bindings.ctrlShift, withCtrl));
        ASSERT_TRUE(add(bindings.ctrlAltShift, withCtrlAlt));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            withCtrl = 0;
            withCtrlAlt = 0;
            if (!c.held.isEmpty()) {
                xdotool(QStringList{QStringLiteral("keydown")} + c.held);
            }
            xdotool({QStringLiteral("key"), c.last});
            if (!c.held.isEmpty()) {
                xdotool(QStringList{QStringLiteral("keyup")} + QStringList(c.held.rbegin(), c.held.rend()));
            }
            // Ctrl+A after them comes after them (the server and the client keep the order), so once it
            // fired, they were heard.
            const int before = letter;
            pressWhileHeld(QStringLiteral("Control_L"), QStringLiteral("a"));
            ASSERT_TRUE(waitUntil([&] { return letter == before + 1; }, 10s)) << "Ctrl+A";
            EXPECT_EQ(withCtrl, c.withCtrl);
            EXPECT_EQ(withCtrlAlt, c.withCtrlAlt);
        }
    }
}

// With CTRL+SHIFT bound, another program's Ctrl+Shift+<key> still reaches it: the press of the second
// modifier fires the binding and hands the keyboard back (a grabbed press holds the whole keyboard until
// its key is released, and every key of the chord went to the client instead). The other program is xev,
// whose window has the focus.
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

    // As a user presses it: each key a moment after the one before, while the client runs. Ctrl
    // first, then Shift first: the binding fires on the second modifier either way.
    QByteArray heard;
    const auto pressesOfT = [&] {
        heard += xev.readAllStandardOutput();
        int presses = 0;
        bool inPress = false; // each event's first line names it, its third the key
        for (const QByteArray& line : heard.split('\n')) {
            if (line.startsWith("Key")) {
                inPress = line.startsWith("KeyPress");
            } else if (inPress && line.contains("(keysym 0x54, T)")) {
                ++presses;
            }
        }
        return presses;
    };
    const QStringList orders[] = {{QStringLiteral("Control_L"), QStringLiteral("Shift_L")},
                                  {QStringLiteral("Shift_L"), QStringLiteral("Control_L")}};
    for (const QStringList& order : orders) {
        SCOPED_TRACE(order.join(u' ').toStdString());
        const int fired = withCtrl;
        const int heardBefore = pressesOfT();
        xdotool({QStringLiteral("keydown"), order[0]});
        xdotool({QStringLiteral("keydown"), order[1]});
        ASSERT_TRUE(waitUntil([&] { return withCtrl == fired + 1; }, 10s));
        xdotool({QStringLiteral("key"), QStringLiteral("t")});
        xdotool({QStringLiteral("keyup"), order[1]});
        xdotool({QStringLiteral("keyup"), order[0]});
        EXPECT_TRUE(waitUntil([&] { return pressesOfT() == heardBefore + 1; }, 10s)) << "xev heard only:\n"
                                                                                     << heard.toStdString();
    }
    xev.kill();
    xev.waitForFinished();
    EXPECT_EQ(withCtrl, 2);
}

} // namespace
