/*
 * Turns the toolkit's key events into layout-independent key numbers and tracks which keys are
 * held. The native scan code is looked up first in fixed tables, and the Qt key serves only when
 * that gives nothing. An application-wide event filter feeds each key event through this lookup,
 * updates the held set, corrects it against the event's modifier flags and then emits the signal.
 * Losing the application's focus empties the set.
 */
#include "platform/hardware_keys.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>

#include <array>
#include <span>

#include "common/enums.h"
#include "platform/key_labels.h"

namespace varnel::platform {

namespace {

// Adds no page, unlike find, so an enumerator has to hold the full number for both to be
// comparable in the held set.
constexpr std::uint32_t usage(PhysicalKey key) {
    return static_cast<std::uint32_t>(key);
}
// In USB HID numbering the upper 16 bits are the usage page and the lower 16 the key, so usage
// 0x29 on this page is 0x00070029.
constexpr std::uint32_t kKeyboardPage = 0x00070000;

// The classic PC block, where evdev codes and set-1 scan codes are the same numbers.
struct ScanEntry {
    // An evdev code or a Windows scan code, depending on the table.
    std::uint32_t code;
    // The number within the keyboard page; find adds the page.
    std::uint32_t usage;
};

// Codes 0x54 to 0x56 have no row. A key with one of them is found by its Qt key instead, if that
// is known.
constexpr ScanEntry kClassicBlock[] = {
    {0x01, 0x29}, // escape
    {0x02, 0x1e}, {0x03, 0x1f}, {0x04, 0x20}, {0x05, 0x21}, {0x06, 0x22},
    {0x07, 0x23}, {0x08, 0x24}, {0x09, 0x25}, {0x0a, 0x26}, {0x0b, 0x27}, // 1..9, 0
    {0x0c, 0x2d}, {0x0d, 0x2e}, {0x0e, 0x2a}, {0x0f, 0x2b},               // - = backspace tab
    {0x10, 0x14}, {0x11, 0x1a}, {0x12, 0x08}, {0x13, 0x15}, {0x14, 0x17},
    {0x15, 0x1c}, {0x16, 0x18}, {0x17, 0x0c}, {0x18, 0x12}, {0x19, 0x13}, // q w e r t y u i o p
    {0x1a, 0x2f}, {0x1b, 0x30}, {0x1c, 0x28}, {0x1d, 0xe0},               // [ ] enter left-control
    {0x1e, 0x04}, {0x1f, 0x16}, {0x20, 0x07}, {0x21, 0x09}, {0x22, 0x0a},
    {0x23, 0x0b}, {0x24, 0x0d}, {0x25, 0x0e}, {0x26, 0x0f},               // a s d f g h j k l
    {0x27, 0x33}, {0x28, 0x34}, {0x29, 0x35}, {0x2a, 0xe1}, {0x2b, 0x31}, // ; ' ` left-shift backslash
    {0x2c, 0x1d}, {0x2d, 0x1b}, {0x2e, 0x06}, {0x2f, 0x19}, {0x30, 0x05},
    {0x31, 0x11}, {0x32, 0x10},                             // z x c v b n m
    {0x33, 0x36}, {0x34, 0x37}, {0x35, 0x38}, {0x36, 0xe5}, // , . / right-shift
    {0x37, 0x55}, {0x38, 0xe2}, {0x39, 0x2c}, {0x3a, 0x39}, // keypad * left-alt space caps-lock
    {0x3b, 0x3a}, {0x3c, 0x3b}, {0x3d, 0x3c}, {0x3e, 0x3d}, {0x3f, 0x3e},
    {0x40, 0x3f}, {0x41, 0x40}, {0x42, 0x41}, {0x43, 0x42}, {0x44, 0x43}, // F1..F10
    {0x45, 0x53}, {0x46, 0x47},                                           // num lock, scroll lock
    {0x47, 0x5f}, {0x48, 0x60}, {0x49, 0x61}, {0x4a, 0x56}, {0x4b, 0x5c},
    {0x4c, 0x5d}, {0x4d, 0x5e}, {0x4e, 0x57}, {0x4f, 0x59}, {0x50, 0x5a},
    {0x51, 0x5b}, {0x52, 0x62}, {0x53, 0x63}, // keypad
    {0x57, 0x44}, {0x58, 0x45},               // F11 F12
};

// Keys outside the classic block: evdev codes and Windows extended (0x100 |) scan codes.
constexpr ScanEntry kEvdevExtra[] = {
    {96, 0x58},  {97, 0xe4},  {98, 0x54},  {99, 0x46},
    {100, 0xe6}, // keypad enter, right ctrl, keypad /, print, right alt
    {102, 0x4a}, {103, 0x52}, {104, 0x4b}, {105, 0x50},
    {106, 0x4f}, // home up page-up left right
    {107, 0x4d}, {108, 0x51}, {109, 0x4e}, {110, 0x49},
    {111, 0x4c},                                        // end down page-down insert delete
    {119, 0x48}, {125, 0xe3}, {126, 0xe7}, {127, 0x65}, // pause, left/right meta, menu
};
// Kept out of the table because find puts every result on the keyboard page, while this key takes
// its whole number from PhysicalKey.
constexpr std::uint32_t kEvdevPlayPause = 164;

// The 0x100 bit separates keys that share a low byte: 0x1c is the main enter key, 0x11c the one on
// the keypad.
constexpr ScanEntry kWindowsExtended[] = {
    {0x11c, 0x58}, {0x11d, 0xe4}, {0x135, 0x54},
    {0x137, 0x46}, {0x138, 0xe6}, // keypad enter, right ctrl, /, print, right alt
    {0x147, 0x4a}, {0x148, 0x52}, {0x149, 0x4b},
    {0x14b, 0x50}, {0x14d, 0x4f}, // home up page-up left right
    {0x14f, 0x4d}, {0x150, 0x51}, {0x151, 0x4e},
    {0x152, 0x49}, {0x153, 0x4c}, // end down page-down insert delete
    {0x15b, 0xe3}, {0x15c, 0xe7}, // left/right windows
};
constexpr std::uint32_t kWindowsPlayPause = 0x122;
constexpr std::uint32_t kWindowsMenu = 0x15d;

// A plain scan is enough for tables this short. Code 0x1e in the classic block gives 0x00070004,
// the A key.
std::optional<std::uint32_t> find(std::span<const ScanEntry> table, std::uint32_t code) {
    for (const ScanEntry& e : table) {
        if (e.code == code) {
            return kKeyboardPage | e.usage;
        }
    }
    return std::nullopt;
}

// Built once, on the first call, and only read afterwards. It is the fallback for events without a
// usable scan code, and it maps characters as a US layout places them.
const QHash<int, std::uint32_t>& qtKeys() {
    static const QHash<int, std::uint32_t> keys = [] {
        QHash<int, std::uint32_t> t;
        // Relies on the letters being consecutive in both enumerations: Key_C is Key_A + 2 and
        // maps to keyA + 2.
        for (int i = 0; i < 26; ++i) {
            t.insert(Qt::Key_A + i, usage(PhysicalKey::keyA) + std::uint32_t(i));
        }
        for (int i = 0; i < 9; ++i) {
            t.insert(Qt::Key_1 + i, usage(PhysicalKey::digit1) + std::uint32_t(i));
        }
        // Apart from the loop because zero comes before one in Qt's codes but after nine in the
        // USB order.
        t.insert(Qt::Key_0, usage(PhysicalKey::digit0));
        // The shifted symbols of a US layout are the keys of their unshifted characters.
        const char* shiftedDigits = ")!@#$%^&*(";
        // The index in the string is the digit: ")" at 0 gives digit0, "@" at 2 gives digit1 + 1,
        // the 2 key. Qt's codes for these symbols are their character codes, so the char serves as
        // the key.
        for (int i = 0; i < 10; ++i) {
            const std::uint32_t digit =
                i == 0 ? usage(PhysicalKey::digit0) : usage(PhysicalKey::digit1) + std::uint32_t(i - 1);
            t.insert(int(shiftedDigits[i]), digit);
        }
        const auto both = [&t](int plain, int shifted, PhysicalKey key) {
            t.insert(plain, usage(key));
            t.insert(shifted, usage(key));
        };
        both(Qt::Key_Minus, Qt::Key_Underscore, PhysicalKey::minus);
        both(Qt::Key_Equal, Qt::Key_Plus, PhysicalKey::equal);
        both(Qt::Key_BracketLeft, Qt::Key_BraceLeft, PhysicalKey::bracketLeft);
        both(Qt::Key_BracketRight, Qt::Key_BraceRight, PhysicalKey::bracketRight);
        both(Qt::Key_Backslash, Qt::Key_Bar, PhysicalKey::backslash);
        both(Qt::Key_Semicolon, Qt::Key_Colon, PhysicalKey::semicolon);
        both(Qt::Key_Apostrophe, Qt::Key_QuoteDbl, PhysicalKey::quote);
        both(Qt::Key_QuoteLeft, Qt::Key_AsciiTilde, PhysicalKey::backquote);
        both(Qt::Key_Comma, Qt::Key_Less, PhysicalKey::comma);
        both(Qt::Key_Period, Qt::Key_Greater, PhysicalKey::period);
        both(Qt::Key_Slash, Qt::Key_Question, PhysicalKey::slash);
        // Qt::Key_Enter is the keypad's key. On this path it counts as the main one; only a scan
        // code tells them apart.
        both(Qt::Key_Return, Qt::Key_Enter, PhysicalKey::enter);
        // Qt reports Shift+Tab as Key_Backtab, though it is the same physical key.
        both(Qt::Key_Tab, Qt::Key_Backtab, PhysicalKey::tab);
        t.insert(Qt::Key_Escape, usage(PhysicalKey::escape));
        t.insert(Qt::Key_Backspace, usage(PhysicalKey::backspace));
        t.insert(Qt::Key_Space, usage(PhysicalKey::space));
        t.insert(Qt::Key_CapsLock, usage(PhysicalKey::capsLock));
        for (int i = 0; i < 12; ++i) {
            t.insert(Qt::Key_F1 + i, usage(PhysicalKey::f1) + std::uint32_t(i));
        }
        t.insert(Qt::Key_Home, usage(PhysicalKey::home));
        t.insert(Qt::Key_PageUp, usage(PhysicalKey::pageUp));
        t.insert(Qt::Key_Delete, usage(PhysicalKey::delete_));
        t.insert(Qt::Key_End, usage(PhysicalKey::end));
        t.insert(Qt::Key_PageDown, usage(PhysicalKey::pageDown));
        t.insert(Qt::Key_Right, usage(PhysicalKey::arrowRight));
        t.insert(Qt::Key_Left, usage(PhysicalKey::arrowLeft));
        t.insert(Qt::Key_Down, usage(PhysicalKey::arrowDown));
        t.insert(Qt::Key_Up, usage(PhysicalKey::arrowUp));
        // These four use the same numbers as the scan code tables, so a key gets one identity
        // whichever path finds it.
        t.insert(Qt::Key_Insert, kKeyboardPage | 0x49);
        t.insert(Qt::Key_Print, kKeyboardPage | 0x46);
        t.insert(Qt::Key_Pause, kKeyboardPage | 0x48);
        t.insert(Qt::Key_Menu, kKeyboardPage | 0x65);
        // A toolkit key does not tell left from right: the left one stands for both.
        t.insert(Qt::Key_Control, usage(PhysicalKey::controlLeft));
        t.insert(Qt::Key_Shift, usage(PhysicalKey::shiftLeft));
        t.insert(Qt::Key_Alt, usage(PhysicalKey::altLeft));
        t.insert(Qt::Key_AltGr, usage(PhysicalKey::altRight));
        t.insert(Qt::Key_Meta, usage(PhysicalKey::metaLeft));
        t.insert(Qt::Key_Super_L, usage(PhysicalKey::metaLeft));
        t.insert(Qt::Key_Super_R, usage(PhysicalKey::metaRight));
        t.insert(Qt::Key_MediaTogglePlayPause, usage(PhysicalKey::mediaPlayPause));
        t.insert(Qt::Key_MediaPlay, usage(PhysicalKey::mediaPlayPause));
        return t;
    }();
    return keys;
}

// The modifiers the toolkit reports in its event flags (caps lock and fn have none).
struct FlagModifier {
    Qt::KeyboardModifier flag;
    KeyboardModifier modifier;
};
constexpr std::array<FlagModifier, 4> kFlagModifiers{{
    {Qt::AltModifier, KeyboardModifier::alt},
    {Qt::ControlModifier, KeyboardModifier::control},
    {Qt::MetaModifier, KeyboardModifier::meta},
    {Qt::ShiftModifier, KeyboardModifier::shift},
}};

// A modifier can have several physical keys, such as a left and a right one; any of them counts.
bool belongsTo(std::uint32_t key, KeyboardModifier modifier) {
    for (std::uint32_t k : physicalKeys(modifier)) {
        if (k == key) {
            return true;
        }
    }
    return false;
}

} // namespace

// The order of the two tables does not matter: the classic block ends at 0x58 (88) and the extra
// codes start at 96.
std::optional<std::uint32_t> usageFromEvdev(std::uint32_t code) {
    if (code == kEvdevPlayPause) {
        return usage(PhysicalKey::mediaPlayPause);
    }
    if (auto found = find(kClassicBlock, code)) {
        return found;
    }
    return find(kEvdevExtra, code);
}

std::optional<std::uint32_t> usageFromWindowsScanCode(std::uint32_t code) {
    if (code == kWindowsPlayPause) {
        return usage(PhysicalKey::mediaPlayPause);
    }
    if (code == kWindowsMenu) {
        return kKeyboardPage | 0x65;
    }
    // An extended code that has no row ends as nullopt. It is never retried without the bit, which
    // would name a different key.
    if (code & 0x100) {
        return find(kWindowsExtended, code);
    }
    return find(kClassicBlock, code);
}

std::optional<std::uint32_t> usageFromQtKey(int key) {
    const auto& keys = qtKeys();
    const auto it = keys.constFind(key);
    if (it == keys.constEnd()) {
        return std::nullopt;
    }
    return *it;
}

std::optional<std::uint32_t> usageOfKeyEvent(const QKeyEvent& event, ScanCodeKind kind) {
    const std::uint32_t scan = event.nativeScanCode();
    std::optional<std::uint32_t> found;
    // On X11 and Wayland the native code is the evdev code plus 8: 38 means 30 (0x1e), the A key.
    // The bound also keeps the unsigned subtraction from wrapping for small codes and for events
    // that carry none.
    if (kind == ScanCodeKind::evdev && scan > 8) {
        found = usageFromEvdev(scan - 8);
    } else if (kind == ScanCodeKind::windows && scan != 0) {
        found = usageFromWindowsScanCode(scan);
    }
    // Reached with nothing found both when there is no scan code and when the tables do not know
    // it.
    return found ? found : usageFromQtKey(event.key());
}

// The first call must come after the application object exists: the constructor installs the
// filter only then, and later calls do not try again. The application becomes the parent and
// deletes the object.
HardwareKeyboard& HardwareKeyboard::instance() {
    static HardwareKeyboard* keyboard = [] {
#ifdef Q_OS_WIN
        auto* k = new HardwareKeyboard(ScanCodeKind::windows);
#else
        auto* k = new HardwareKeyboard(ScanCodeKind::evdev);
#endif
        k->setParent(QCoreApplication::instance());
        return k;
    }();
    return *keyboard;
}

HardwareKeyboard::HardwareKeyboard(ScanCodeKind kind) : m_kind(kind) {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->installEventFilter(this);
    }
}

bool HardwareKeyboard::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // The window's copy only: items get the same event sent again, one by one.
        if (watched && watched->isWindowType()) {
            handle(*static_cast<QKeyEvent*>(event));
        }
        break;
    case QEvent::ApplicationStateChange:
        // A key let go while another application is active sends no release here, so without this
        // it would stay held.
        if (QGuiApplication::applicationState() != Qt::ApplicationActive) {
            clear();
        }
        break;
    default:
        break;
    }
    // Events are only watched; returning true would keep them from reaching their receivers.
    return false;
}

// The held set is brought up to date before the signal, so a listener that reads it sees the state
// including this event. A key that neither lookup knows changes nothing and is not reported.
void HardwareKeyboard::handle(const QKeyEvent& event) {
    const std::optional<std::uint32_t> key = usageOfKeyEvent(event, m_kind);
    if (!key) {
        return;
    }
    KeyEventKind kind = KeyEventKind::press;
    if (event.type() == QEvent::KeyRelease) {
        // A repeat arrives as a release and a press, both marked: the key stays held.
        if (event.isAutoRepeat()) {
            return;
        }
        m_held.remove(*key);
        kind = KeyEventKind::release;
    } else {
        kind = event.isAutoRepeat() ? KeyEventKind::repeat : KeyEventKind::press;
        // A repeat inserts too, which covers a key whose first press went to another application.
        m_held.insert(*key);
    }
    reconcile(event, *key);
    emit keyEvent(kind, *key);
}

// Repairs modifiers that changed unseen. If Shift went down in another application and A is then
// pressed here, the flag is set while no shift key is held, so one is added; in the opposite case
// all keys of that modifier go. These corrections emit no signal of their own.
void HardwareKeyboard::reconcile(const QKeyEvent& event, std::uint32_t own) {
    const Qt::KeyboardModifiers flags = event.modifiers();
    for (const FlagModifier& m : kFlagModifiers) {
        // The event's own key is known from the event itself; its flags may or may not include it.
        if (belongsTo(own, m.modifier)) {
            // Without this skip, a Shift press whose flags do not yet include Shift would remove
            // the key that handle has just inserted.
            continue;
        }
        const auto keys = physicalKeys(m.modifier);
        bool held = false;
        for (std::uint32_t k : keys) {
            held = held || m_held.contains(k);
        }
        if (flags.testFlag(m.flag) && !held) {
            // The flag does not say which side is down, so the first key listed stands in. When a
            // key of the modifier is already held, nothing is added and the known side stays.
            m_held.insert(keys.front());
        } else if (!flags.testFlag(m.flag) && held) {
            for (std::uint32_t k : keys) {
                m_held.remove(k);
            }
        }
    }
}

} // namespace varnel::platform
