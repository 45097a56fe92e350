#include "platform/hotkeys.h"
#include "platform/key_labels.h"
#include "platform/network_interface_ext.h"

#include <gtest/gtest.h>

using namespace varnel::platform;

TEST(KeyLabels, TableCoversTheKeyboardAndNothingElse) {
    EXPECT_EQ(knownKeyCount(), 83);
    struct Case {
        PhysicalKey key;
        const char* label;
    };
    const Case cases[] = {
        {PhysicalKey::keyA, "A"},
        {PhysicalKey::keyZ, "Z"},
        {PhysicalKey::digit1, "1"},
        {PhysicalKey::digit0, "0"},
        {PhysicalKey::enter, "ENTER"},
        {PhysicalKey::escape, "ESCAPE"},
        {PhysicalKey::backslash, "\\"},
        {PhysicalKey::quote, "\""},
        {PhysicalKey::backquote, "`"},
        {PhysicalKey::capsLock, "CAPSLOCK"},
        {PhysicalKey::f1, "F1"},
        {PhysicalKey::f12, "F12"},
        {PhysicalKey::pageDown, "PAGEDOWN"},
        {PhysicalKey::delete_, "DELETE"},
        {PhysicalKey::arrowRight, "→"},
        {PhysicalKey::arrowUp, "↑"},
        {PhysicalKey::controlLeft, "CTRL"},
        {PhysicalKey::controlRight, "CTRL"},
        {PhysicalKey::shiftRight, "SHIFT"},
        {PhysicalKey::altLeft, "ALT"},
        {PhysicalKey::metaLeft, "WIN"},
        {PhysicalKey::metaRight, "WIN"},
        {PhysicalKey::fn, "FN"},
        {PhysicalKey::mediaPlayPause, "Unknown"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keyLabel(c.key), QString::fromUtf8(c.label)) << static_cast<std::uint32_t>(c.key);
    }
    EXPECT_EQ(keyLabel(static_cast<std::uint32_t>(PhysicalKey::keyA) + 12), "M");
    EXPECT_EQ(keyLabel(static_cast<std::uint32_t>(PhysicalKey::f1) + 6), "F7");
    EXPECT_EQ(keyLabel(0x00070032u), "Unknown"); // the non-US hash key is not in the table
}

TEST(NetworkInterfaces, WifiByName) {
    struct Case {
        const char* name;
        bool wifi;
    };
    for (const Case& c : {Case{"Wi-Fi 2", true}, Case{"wlan0", true}, Case{"WLAN", true},
                          Case{"Ethernet", false}, Case{"eth0", true}, Case{"eth1", false}, Case{"en0", true},
                          Case{"en1", false}, Case{"lo", false}}) {
        EXPECT_EQ(isWifiInterfaceName(c.name), c.wifi) << c.name;
    }
    const QNetworkInterface loopback = QNetworkInterface::interfaceFromName("lo");
    if (loopback.isValid()) {
        EXPECT_TRUE(includesIPv4(loopback));
    }
    EXPECT_FALSE(includesIPv4(QNetworkInterface()));
}

TEST(HotKeyCodes, PhysicalKeysAndModifiersMapToEachSystemsCodes) {
    using namespace varnel;
    using namespace varnel::platform;
    struct Case {
        std::uint32_t usage;
        std::optional<std::uint32_t> keySym;
        std::optional<unsigned> virtualKey;
    };
    const Case cases[] = {
        {0x00070004, 0x61, 0x41},                 // A
        {0x0007001d, 0x7a, 0x5a},                 // Z
        {0x0007001e, 0x31, 0x31},                 // 1
        {0x00070027, 0x30, 0x30},                 // 0
        {0x0007003a, 0xffbe, 0x70},               // F1
        {0x00070045, 0xffc9, 0x7b},               // F12
        {0x00070052, 0xff52, 0x26},               // arrow up
        {0x000700e1, 0xffe1, 0x10},               // left shift, the key of "CTRL+SHIFT"
        {0x000700e5, 0xffe2, 0x10},               // right shift
        {0x000700e0, std::nullopt, std::nullopt}, // ctrl is no hotkey key
        {0x000700e2, std::nullopt, std::nullopt}, // nor alt
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.usage);
        EXPECT_EQ(x11KeySymFor(c.usage), c.keySym);
        EXPECT_EQ(windowsVirtualKeyFor(c.usage), c.virtualKey);
    }
    const QSet<KeyboardModifier> ctrlAlt{KeyboardModifier::control, KeyboardModifier::alt};
    EXPECT_EQ(x11ModifierMask(ctrlAlt), std::optional<std::uint16_t>(4 | 8));
    EXPECT_EQ(windowsModifiers(ctrlAlt), std::optional<unsigned>(0x2 | 0x1));
    EXPECT_EQ(x11ModifierMask({KeyboardModifier::capsLock, KeyboardModifier::meta}),
              std::optional<std::uint16_t>(2 | 64));
    // Neither system registers fn; Windows has no caps-lock modifier either.
    EXPECT_EQ(x11ModifierMask({KeyboardModifier::fn}), std::nullopt);
    EXPECT_EQ(windowsModifiers({KeyboardModifier::fn}), std::nullopt);
    EXPECT_EQ(windowsModifiers({KeyboardModifier::capsLock}), std::nullopt);
}

TEST(HotKeyCodes, WhichBindingsAreRegistered) {
    using namespace varnel;
    using M = KeyboardModifier;
    constexpr qint64 kA = 0x00070004, kCtrl = 0x000700e0, kLeftShift = 0x000700e1, kAlt = 0x000700e2,
                     kRightShift = 0x000700e5, kCapsLock = 0x00070039;
    struct Case {
        const char* what;
        std::optional<qint64> key;
        QSet<M> modifiers;
        bool registered;
    };
    const Case cases[] = {
        {"CTRL+A", kA, {M::control}, true},
        {"A without a modifier", kA, {}, false},
        {"modifiers without a key", std::nullopt, {M::control}, false},
        {"CTRL alone", kCtrl, {}, false},
        {"CTRL+SHIFT", kLeftShift, {M::control}, true},
        {"ALT CTRL+SHIFT with the right Shift", kRightShift, {M::control, M::alt}, true},
        {"SHIFT alone", kLeftShift, {}, false},
        {"SHIFT+SHIFT", kRightShift, {M::shift}, false},
        {"CTRL SHIFT+SHIFT", kLeftShift, {M::control, M::shift}, false},
        {"CTRL+ALT", kAlt, {M::control}, false},
        {"SHIFT+CTRL", kCtrl, {M::shift}, false},
        {"CTRL+CAPS LOCK", kCapsLock, {M::control}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::isRegistrableHotKey(c.key, c.modifiers), c.registered) << c.what;
    }
}

// RegisterHotKey, like an X11 grab, hears a key pressed with the modifiers held before it: a binding
// whose key is Shift is registered once per order of its keys, so Shift held then Ctrl fires CTRL+SHIFT
// as Ctrl held then Shift does. (The X11 side is pressed on Xvfb in test_x11_hotkeys.)
TEST(HotKeyCodes, AShiftBindingIsRegisteredForEveryOrderOfItsKeys) {
    using namespace varnel::platform;
    using M = varnel::KeyboardModifier;
    constexpr std::uint32_t kA = 0x00070004, kLeftShift = 0x000700e1, kRightShift = 0x000700e5;
    constexpr unsigned kAlt = 0x1, kCtrl = 0x2, kShift = 0x4, kWin = 0x8;
    struct Case {
        const char* what;
        std::uint32_t key;
        QSet<M> modifiers;
        std::optional<std::vector<WindowsHotKey>> registered;
    };
    const Case cases[] = {
        {"CTRL+A: its key alone", kA, {M::control}, std::vector<WindowsHotKey>{{kCtrl, 0x41}}},
        {"CTRL+SHIFT", kLeftShift, {M::control}, std::vector<WindowsHotKey>{{kCtrl, 0x10}, {kShift, 0x11}}},
        {"ALT CTRL+SHIFT with the right Shift",
         kRightShift,
         {M::control, M::alt},
         std::vector<WindowsHotKey>{{kAlt | kCtrl, 0x10}, {kShift | kCtrl, 0x12}, {kShift | kAlt, 0x11}}},
        {"WIN+SHIFT: either Windows key",
         kLeftShift,
         {M::meta},
         std::vector<WindowsHotKey>{{kWin, 0x10}, {kShift, 0x5b}, {kShift, 0x5c}}},
        {"no caps-lock modifier on Windows", kLeftShift, {M::control, M::capsLock}, std::nullopt},
        {"nor fn", kLeftShift, {M::fn}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(windowsHotKeys(c.key, c.modifiers), c.registered) << c.what;
    }
    // Caps lock is a state, never the key pressed last; on X11 it goes with every order.
    const std::vector<HotKeyPress> presses = hotKeyPresses(kLeftShift, {M::control, M::capsLock});
    const std::vector<HotKeyPress> expected{{std::nullopt, {M::control, M::capsLock}},
                                            {M::control, {M::shift, M::capsLock}}};
    EXPECT_EQ(presses, expected);
}
