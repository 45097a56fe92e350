// Physical keys from key events (X11/Wayland evdev codes, Windows scan codes, the toolkit's keys when an
// event carries no scan code), the held keys the application-wide filter keeps, and the binding the
// hotkey recorder makes of a key press.

#include <QKeyEvent>
#include <QSignalSpy>

#include "test_support.h"

#include "platform/hardware_keys.h"
#include "platform/key_labels.h"
#include "ui/app/tools/hotkey_recorder.h"

using namespace varnel;
using namespace varnel::platform;
using varnel::ui::HotKeyRecorder;
using varnel::ui::recordKey;

namespace {

constexpr std::uint32_t u(PhysicalKey k) {
    return static_cast<std::uint32_t>(k);
}

QKeyEvent press(int key, Qt::KeyboardModifiers modifiers = {}, quint32 scan = 0, bool repeat = false) {
    return QKeyEvent(QEvent::KeyPress, key, modifiers, scan, 0, 0, QString(), repeat);
}
QKeyEvent release(int key, Qt::KeyboardModifiers modifiers = {}, quint32 scan = 0, bool repeat = false) {
    return QKeyEvent(QEvent::KeyRelease, key, modifiers, scan, 0, 0, QString(), repeat);
}

} // namespace

TEST(HardwareKeys, ScanCodesAndToolkitKeysNameTheSamePhysicalKeys) {
    const struct {
        std::uint32_t evdev;
        std::uint32_t windows;
        int qtKey;
        PhysicalKey key;
    } cases[] = {
        {30, 0x1e, Qt::Key_A, PhysicalKey::keyA},
        {44, 0x2c, Qt::Key_Z, PhysicalKey::keyZ},
        {2, 0x02, Qt::Key_1, PhysicalKey::digit1},
        {11, 0x0b, Qt::Key_0, PhysicalKey::digit0},
        {1, 0x01, Qt::Key_Escape, PhysicalKey::escape},
        {57, 0x39, Qt::Key_Space, PhysicalKey::space},
        {58, 0x3a, Qt::Key_CapsLock, PhysicalKey::capsLock},
        {59, 0x3b, Qt::Key_F1, PhysicalKey::f1},
        {88, 0x58, Qt::Key_F12, PhysicalKey::f12},
        {29, 0x1d, Qt::Key_Control, PhysicalKey::controlLeft},
        {42, 0x2a, Qt::Key_Shift, PhysicalKey::shiftLeft},
        {56, 0x38, Qt::Key_Alt, PhysicalKey::altLeft},
        {125, 0x15b, Qt::Key_Meta, PhysicalKey::metaLeft},
        {111, 0x153, Qt::Key_Delete, PhysicalKey::delete_},
        {103, 0x148, Qt::Key_Up, PhysicalKey::arrowUp},
        {102, 0x147, Qt::Key_Home, PhysicalKey::home},
        {164, 0x122, Qt::Key_MediaTogglePlayPause, PhysicalKey::mediaPlayPause},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(usageFromEvdev(c.evdev), u(c.key)) << c.evdev;
        EXPECT_EQ(usageFromWindowsScanCode(c.windows), u(c.key)) << c.windows;
        EXPECT_EQ(usageFromQtKey(c.qtKey), u(c.key)) << c.qtKey;
    }
    // Right-hand modifiers are told apart by their scan codes only.
    EXPECT_EQ(usageFromEvdev(97), u(PhysicalKey::controlRight));
    EXPECT_EQ(usageFromWindowsScanCode(0x11d), u(PhysicalKey::controlRight));
    EXPECT_EQ(usageFromEvdev(54), u(PhysicalKey::shiftRight));
    EXPECT_EQ(usageFromWindowsScanCode(0x138), u(PhysicalKey::altRight));
    // A shifted symbol is the key of its unshifted character.
    EXPECT_EQ(usageFromQtKey(Qt::Key_Exclam), u(PhysicalKey::digit1));
    EXPECT_EQ(usageFromQtKey(Qt::Key_ParenRight), u(PhysicalKey::digit0));
    EXPECT_EQ(usageFromQtKey(Qt::Key_Question), u(PhysicalKey::slash));
    EXPECT_FALSE(usageFromEvdev(0).has_value());
    EXPECT_FALSE(usageFromWindowsScanCode(0x1ff).has_value());
    EXPECT_FALSE(usageFromQtKey(Qt::Key_unknown).has_value());
}

TEST(HardwareKeys, AnEventsScanCodeWinsOverItsToolkitKey) {
    // A French layout's A key reports Q as its toolkit key: the physical key is the scan code's.
    EXPECT_EQ(usageOfKeyEvent(press(Qt::Key_A, {}, 16 + 8), ScanCodeKind::evdev), u(PhysicalKey::keyA) + 16);
    EXPECT_EQ(usageOfKeyEvent(press(Qt::Key_A, {}, 0x10), ScanCodeKind::windows), usageFromEvdev(16));
    // Without one (synthetic events), the toolkit's key.
    EXPECT_EQ(usageOfKeyEvent(press(Qt::Key_A), ScanCodeKind::evdev), u(PhysicalKey::keyA));
    // A scan code outside the tables falls back as well.
    EXPECT_EQ(usageOfKeyEvent(press(Qt::Key_B, {}, 500), ScanCodeKind::evdev), u(PhysicalKey::keyA) + 1);
}

TEST(HardwareKeys, HeldKeysFollowPressesReleasesAndTheEventsModifierFlags) {
    HardwareKeyboard& keyboard = HardwareKeyboard::instance();
    keyboard.clear();
    QSignalSpy events(&keyboard, &HardwareKeyboard::keyEvent);

    keyboard.handle(press(Qt::Key_Control));
    keyboard.handle(press(Qt::Key_A, Qt::ControlModifier));
    EXPECT_EQ(keyboard.heldKeys(), (QSet<std::uint32_t>{u(PhysicalKey::controlLeft), u(PhysicalKey::keyA)}));
    // A repeat arrives as a marked release and press: the key stays held and the press is a repeat.
    keyboard.handle(release(Qt::Key_A, Qt::ControlModifier, 0, true));
    keyboard.handle(press(Qt::Key_A, Qt::ControlModifier, 0, true));
    EXPECT_TRUE(keyboard.heldKeys().contains(u(PhysicalKey::keyA)));
    keyboard.handle(release(Qt::Key_A, Qt::ControlModifier));
    keyboard.handle(release(Qt::Key_Control, Qt::ControlModifier));
    EXPECT_TRUE(keyboard.heldKeys().isEmpty());
    ASSERT_EQ(events.size(), 5);
    EXPECT_EQ(events[2][0].value<KeyEventKind>(), KeyEventKind::repeat);
    EXPECT_EQ(events[4][0].value<KeyEventKind>(), KeyEventKind::release);

    // Shift went down while another program had the keyboard: the flags of the next event tell.
    keyboard.handle(press(Qt::Key_B, Qt::ShiftModifier));
    EXPECT_TRUE(keyboard.heldKeys().contains(u(PhysicalKey::shiftLeft)));
    // ...and its release went there too.
    keyboard.handle(press(Qt::Key_C));
    EXPECT_FALSE(keyboard.heldKeys().contains(u(PhysicalKey::shiftLeft)));
    keyboard.clear();
}

TEST(HotKeyRecording, TheHeldModifiersExceptThePressedKeysOwnKind) {
    using M = KeyboardModifier;
    const auto held = [](std::initializer_list<PhysicalKey> keys) {
        QSet<std::uint32_t> out;
        for (PhysicalKey k : keys) {
            out.insert(u(k));
        }
        return out;
    };
    const struct {
        PhysicalKey pressed;
        QSet<std::uint32_t> held;
        PhysicalKey key;
        QSet<M> modifiers;
    } cases[] = {
        {PhysicalKey::keyA,
         held({PhysicalKey::controlLeft, PhysicalKey::keyA}),
         PhysicalKey::keyA,
         {M::control}},
        // A lone modifier key is the key, without modifiers.
        {PhysicalKey::controlLeft, held({PhysicalKey::controlLeft}), PhysicalKey::controlLeft, {}},
        {PhysicalKey::shiftLeft,
         held({PhysicalKey::controlLeft, PhysicalKey::shiftLeft}),
         PhysicalKey::shiftLeft,
         {M::control}},
        // Shift held, then Ctrl: the same chord as Ctrl held, then Shift ("CTRL+SHIFT"); it read
        // "SHIFT + CTRL", which Confirm refused.
        {PhysicalKey::controlLeft,
         held({PhysicalKey::shiftLeft, PhysicalKey::controlLeft}),
         PhysicalKey::shiftLeft,
         {M::control}},
        {PhysicalKey::altLeft,
         held({PhysicalKey::shiftRight, PhysicalKey::controlRight, PhysicalKey::altLeft}),
         PhysicalKey::shiftRight,
         {M::alt, M::control}},
        // Shift held, then a key that is no modifier: Shift stays a modifier.
        {PhysicalKey::keyA, held({PhysicalKey::shiftLeft, PhysicalKey::keyA}), PhysicalKey::keyA, {M::shift}},
        {PhysicalKey::keyA,
         held({PhysicalKey::altLeft, PhysicalKey::controlRight, PhysicalKey::keyA}),
         PhysicalKey::keyA,
         {M::alt, M::control}},
        // Both Control keys: pressing the right one leaves Control out.
        {PhysicalKey::controlRight,
         held({PhysicalKey::controlLeft, PhysicalKey::controlRight}),
         PhysicalKey::controlRight,
         {}},
        // Both Shift keys: one Shift is the key, the other no modifier of it (refused on Confirm).
        {PhysicalKey::shiftRight,
         held({PhysicalKey::shiftLeft, PhysicalKey::shiftRight}),
         PhysicalKey::shiftRight,
         {}},
        {PhysicalKey::f1,
         held({PhysicalKey::capsLock, PhysicalKey::metaRight}),
         PhysicalKey::f1,
         {M::capsLock, M::meta}},
    };
    for (const auto& c : cases) {
        const HotKeyAction b = recordKey(HotAction::tun, u(c.pressed), c.held);
        const std::string pressed = keyLabel(u(c.pressed)).toStdString();
        EXPECT_EQ(b.action, HotAction::tun);
        EXPECT_EQ(b.key, std::optional<qint64>(u(c.key))) << pressed;
        EXPECT_EQ(b.modifiers, c.modifiers) << pressed;
    }
}

TEST(HotKeyRecording, TheRecorderTakesPressesAndRepeatsAndIgnoresReleases) {
    HardwareKeyboard& keyboard = HardwareKeyboard::instance();
    keyboard.clear();
    HotKeyRecorder recorder;
    QSignalSpy changed(&recorder, &HotKeyRecorder::bindingChanged);
    recorder.setInitial(QVariantMap{
        {"action", "mode"}, {"key", double(u(PhysicalKey::keyZ))}, {"modifiers", QVariantList{"shift"}}});
    EXPECT_EQ(recorder.keyCap(), QStringLiteral("Z"));
    EXPECT_EQ(recorder.modifierCaps(), QStringList{QStringLiteral("SHIFT")});

    keyboard.handle(press(Qt::Key_Alt));
    keyboard.handle(press(Qt::Key_Control, Qt::AltModifier));
    keyboard.handle(press(Qt::Key_K, Qt::AltModifier | Qt::ControlModifier));
    keyboard.handle(release(Qt::Key_K, Qt::AltModifier | Qt::ControlModifier));
    keyboard.handle(release(Qt::Key_Control, Qt::AltModifier | Qt::ControlModifier));
    keyboard.handle(release(Qt::Key_Alt, Qt::AltModifier));
    EXPECT_EQ(recorder.working().action, HotAction::mode);
    EXPECT_EQ(recorder.keyCap(), QStringLiteral("K"));
    EXPECT_EQ(recorder.modifierCaps(), (QStringList{QStringLiteral("ALT"), QStringLiteral("CTRL")}));
    const QVariantMap b = recorder.binding();
    EXPECT_EQ(b.value("action").toString(), QStringLiteral("mode"));
    EXPECT_EQ(b.value("modifiers").toList(), (QVariantList{"alt", "control"}));
    keyboard.clear();
}
