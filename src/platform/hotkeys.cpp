/*
 * Turns a binding, one physical key plus modifiers, into what the system must be asked to listen
 * for, and registers it. hotKeyPresses lists the ways the binding can be pressed, and each
 * platform's service translates that list through the shared key table and the modifier mappings,
 * then asks for the combinations as a group, so a binding is registered whole or refused with
 * false. A missing mapping travels as an empty optional and ends the registration before the
 * system is asked for anything. HotKeySuspension stands apart from the services: it only counts
 * holders and signals the change, and nothing in the services consults it.
 */
#include "platform/hotkeys.h"

#include <QGuiApplication>
#include <QHash>

#include <algorithm>
#include <map>

#include "common/print.h"

#ifdef Q_OS_WIN
#include "platform/windows/win_services.h"
#elif defined(VARNEL_HAVE_XCB)
#include "platform/x11_support.h"
#endif

namespace varnel::platform {

// Looks the key up among the physical keys of each modifier; the first match decides, and a key
// that matches none is an ordinary key and passes. With the left Shift key, {control} is accepted,
// while {shift} or {control, shift} is refused because Shift would be both key and modifier. An
// absent key or an empty modifier set is refused first, so *key is safe to read in the loop.
bool isRegistrableHotKey(std::optional<qint64> key, const QSet<KeyboardModifier>& modifiers) {
    if (!key || modifiers.isEmpty()) {
        return false;
    }
    for (KeyboardModifier m : enumValues<KeyboardModifier>()) {
        for (std::uint32_t k : physicalKeys(m)) {
            if (qint64(k) == *key) {
                return m == KeyboardModifier::shift && !modifiers.contains(KeyboardModifier::shift);
            }
        }
    }
    return true;
}

// The first entry is always the binding as stored; further entries appear only when the key is a
// Shift key. For Shift with {control, alt} the result is three presses: the key itself with
// {control, alt} held, control with {alt, shift} held, and alt with {control, shift} held.
std::vector<HotKeyPress> hotKeyPresses(std::uint32_t usage, const QSet<KeyboardModifier>& modifiers) {
    std::vector<HotKeyPress> presses{{std::nullopt, modifiers}};
    const auto shiftKeys = physicalKeys(KeyboardModifier::shift);
    if (std::find(shiftKeys.begin(), shiftKeys.end(), usage) == shiftKeys.end()) {
        return presses;
    }
    for (KeyboardModifier m : enumValues<KeyboardModifier>()) {
        if (!modifiers.contains(m) || m == KeyboardModifier::shift || m == KeyboardModifier::capsLock) {
            continue;
        }
        // The modifier pressed last is not yet held when its own press is reported, so it leaves
        // the set and Shift, which is already down, takes its place.
        QSet<KeyboardModifier> held = modifiers;
        held.remove(m);
        held.insert(KeyboardModifier::shift);
        presses.push_back({m, held});
    }
    return presses;
}

HotKeySuspension& HotKeySuspension::instance() {
    static HotKeySuspension suspension;
    return suspension;
}

// Only the step from 0 to 1 emits, so a second holder changes nothing for listeners. Each call
// needs its own resume().
void HotKeySuspension::suspend() {
    if (++m_holders == 1) {
        emit changed(true);
    }
}

// Emits only when the last holder leaves. A call without a holder is ignored, which keeps the
// count from going negative and a later suspend() from missing its step to 1.
void HotKeySuspension::resume() {
    if (m_holders > 0 && --m_holders == 0) {
        emit changed(false);
    }
}

namespace {

constexpr std::uint32_t kKeyA = 0x00070004;
constexpr std::uint32_t kDigit1 = 0x0007001e;
constexpr std::uint32_t kF1 = 0x0007003a;

// What the two window systems call the same physical key; one row serves both so that the lookups
// cover the same keys.
struct KeyCodes {
    std::uint32_t keySym;
    unsigned virtualKey;
};

// Built once on first use and never changed afterwards, so the lookups can compare iterators from
// separate calls. Runs of consecutive usages are filled by offset: F5 is kF1 + 4, which gives key
// symbol 0xffc2 and virtual key 0x74.
const QHash<std::uint32_t, KeyCodes>& keyTable() {
    static const QHash<std::uint32_t, KeyCodes> table = [] {
        QHash<std::uint32_t, KeyCodes> t;
        for (std::uint32_t i = 0; i < 26; ++i) {
            t.insert(kKeyA + i, {0x61 + i, 0x41 + i}); // XK_a.., 'A'..
        }
        for (std::uint32_t i = 0; i < 9; ++i) {
            t.insert(kDigit1 + i, {0x31 + i, 0x31 + i}); // '1'..'9'
        }
        // Zero stands outside the loop because its usage follows that of 9, while its character
        // code comes before that of 1.
        t.insert(0x00070027, {0x30, 0x30}); // 0
        for (std::uint32_t i = 0; i < 12; ++i) {
            t.insert(kF1 + i, {0xffbe + i, 0x70 + i}); // XK_F1.., VK_F1..
        }
        // Of the modifier keys only Shift and caps lock have rows. Control, alt and meta are
        // reached through hotKeyPresses and the modifier mappings instead.
        const std::pair<std::uint32_t, KeyCodes> named[] = {
            {0x00070028, {0xff0d, 0x0d}},     // enter
            {0x00070029, {0xff1b, 0x1b}},     // escape
            {0x0007002a, {0xff08, 0x08}},     // backspace
            {0x0007002b, {0xff09, 0x09}},     // tab
            {0x0007002c, {0x0020, 0x20}},     // space
            {0x0007002d, {0x002d, 0xbd}},     // minus
            {0x0007002e, {0x003d, 0xbb}},     // equal
            {0x0007002f, {0x005b, 0xdb}},     // bracket left
            {0x00070030, {0x005d, 0xdd}},     // bracket right
            {0x00070031, {0x005c, 0xdc}},     // backslash
            {0x00070033, {0x003b, 0xba}},     // semicolon
            {0x00070034, {0x0027, 0xde}},     // quote
            {0x00070035, {0x0060, 0xc0}},     // backquote
            {0x00070036, {0x002c, 0xbc}},     // comma
            {0x00070037, {0x002e, 0xbe}},     // period
            {0x00070038, {0x002f, 0xbf}},     // slash
            {0x00070039, {0xffe5, 0x14}},     // caps lock
            {0x00070049, {0xff63, 0x2d}},     // insert
            {0x0007004a, {0xff50, 0x24}},     // home
            {0x0007004b, {0xff55, 0x21}},     // page up
            {0x0007004c, {0xffff, 0x2e}},     // delete
            {0x0007004d, {0xff57, 0x23}},     // end
            {0x0007004e, {0xff56, 0x22}},     // page down
            {0x0007004f, {0xff53, 0x27}},     // arrow right
            {0x00070050, {0xff51, 0x25}},     // arrow left
            {0x00070051, {0xff54, 0x28}},     // arrow down
            {0x00070052, {0xff52, 0x26}},     // arrow up
            {0x000700e1, {0xffe1, 0x10}},     // left shift: "CTRL+SHIFT" (isRegistrableHotKey)
            {0x000700e5, {0xffe2, 0x10}},     // right shift (Windows: VK_SHIFT, either side)
            {0x000c00cd, {0x1008ff14, 0xb3}}, // media play/pause
        };
        for (const auto& [usage, codes] : named) {
            t.insert(usage, codes);
        }
        return t;
    }();
    return table;
}

// Nothing can be registered on this platform; each refusal is logged once per process.
class UnavailableHotKeys : public HotKeyService {
public:
    QCoro::Task<void> unregisterAll() override { co_return; }
    QCoro::Task<bool> registerHotKey(HotKeySpec, std::function<void()>) override {
        if (!m_told) {
            m_told = true;
            commonPrint().log(QStringLiteral("hotkeys: system-wide hotkeys are not available on the \"") +
                                  QGuiApplication::platformName() + QStringLiteral("\" platform"),
                              LogLevel::info);
        }
        co_return false;
    }

private:
    // Kept per object, so the message stays single only as long as one service is made.
    bool m_told = false;
};

// The usage is padded to eight hex digits, as in 0x000700e1, the form the table above uses.
void logRefused(const HotKeySpec& spec, const char* why) {
    commonPrint().log(QStringLiteral("hotkeys: 0x%1 not registered (%2)")
                          .arg(spec.usage, 8, 16, QLatin1Char('0'))
                          .arg(QString::fromLatin1(why)),
                      LogLevel::warning);
}

#ifdef Q_OS_WIN
class WinHotKeys : public HotKeyService {
public:
    WinHotKeys()
        : m_window([this](int id) {
            // An id without a handler is ignored, so a press reported for a combination already
            // removed runs nothing.
            const auto it = m_handlers.find(id);
            if (it != m_handlers.end()) {
                it->second();
            }
        }) {}
    QCoro::Task<void> unregisterAll() override {
        m_window.removeAll();
        m_handlers.clear();
        co_return;
    }
    QCoro::Task<bool> registerHotKey(HotKeySpec spec, std::function<void()> onPressed) override {
        const auto combinations = windowsHotKeys(spec.usage, spec.modifiers);
        if (!combinations) {
            logRefused(spec, "no key or modifier mapping");
            co_return false;
        }
        // Every order of the chord or none: a binding that fires only in some would seem broken.
        std::vector<int> added;
        for (const WindowsHotKey& combination : *combinations) {
            // The number is used up even when the add fails, so ids are not reused by later
            // registrations, not even after unregisterAll().
            const int id = m_next++;
            if (!m_window.add(id, combination.modifiers, combination.virtualKey)) {
                // Gives back the combinations of this binding that were already taken, and leaves
                // those of other bindings alone.
                for (int done : added) {
                    m_window.remove(done);
                    m_handlers.erase(done);
                }
                logRefused(spec, "held by another program");
                co_return false;
            }
            added.push_back(id);
            // Each combination stores its own copy of the callback, since any one of them may fire
            // the binding.
            m_handlers[id] = onPressed;
        }
        co_return true;
    }

private:
    win::HotKeyWindow m_window;
    std::map<int, std::function<void()>> m_handlers;
    int m_next = 1;
};
#elif defined(VARNEL_HAVE_XCB)
class X11HotKeys : public HotKeyService {
public:
    QCoro::Task<void> unregisterAll() override {
        m_grabber.ungrabAll();
        co_return;
    }
    QCoro::Task<bool> registerHotKey(HotKeySpec spec, std::function<void()> onPressed) override {
        std::vector<x11::KeyPress> presses;
        for (const HotKeyPress& press : hotKeyPresses(spec.usage, spec.modifiers)) {
            const auto held = x11ModifierMask(press.held);
            // Zero fills the field that does not apply: a modifier press carries no key symbol but
            // a mask naming the modifier, an ordinary press the reverse. Left Shift with {control}
            // becomes {0xffe1, 0, 4} and {0, 4, 1}.
            const auto keySym =
                press.modifierKey ? std::optional<std::uint32_t>(0) : x11KeySymFor(spec.usage);
            const auto modifierKeys =
                press.modifierKey ? x11ModifierMask({*press.modifierKey}) : std::optional<std::uint16_t>(0);
            if (!held || !keySym || !modifierKeys) {
                logRefused(spec, "no key or modifier mapping");
                co_return false;
            }
            presses.push_back({*keySym, *modifierKeys, *held});
        }
        // All presses go in one call after every mapping has succeeded, so an unmapped key or
        // modifier is refused before anything is grabbed.
        if (!m_grabber.grab(presses, std::move(onPressed))) {
            logRefused(spec, "the key has no key code or another program holds it");
            co_return false;
        }
        co_return true;
    }

private:
    x11::KeyGrabber m_grabber;
};
#endif

} // namespace

std::optional<std::uint32_t> x11KeySymFor(std::uint32_t usage) {
    const auto it = keyTable().constFind(usage);
    return it == keyTable().cend() ? std::nullopt : std::optional<std::uint32_t>(it->keySym);
}

std::optional<unsigned> windowsVirtualKeyFor(std::uint32_t usage) {
    const auto it = keyTable().constFind(usage);
    return it == keyTable().cend() ? std::nullopt : std::optional<unsigned>(it->virtualKey);
}

// Control with alt gives 4 | 8 = 12. An empty set gives a mask of 0, which is a valid result and
// differs from none, so callers must test the optional and not its value.
std::optional<std::uint16_t> x11ModifierMask(const QSet<KeyboardModifier>& modifiers) {
    std::uint16_t mask = 0;
    for (KeyboardModifier m : modifiers) {
        switch (m) {
        case KeyboardModifier::shift:
            mask |= 1;
            break;
        case KeyboardModifier::capsLock:
            mask |= 2;
            break;
        case KeyboardModifier::control:
            mask |= 4;
            break;
        case KeyboardModifier::alt:
            mask |= 8;
            break;
        case KeyboardModifier::meta:
            mask |= 64;
            break;
        case KeyboardModifier::fn:
            return std::nullopt; // the keyboard handles fn itself; X11 never sees it
        }
    }
    return mask;
}

// Caps lock has a mask on X11 but none here, so a binding that includes it is refused on Windows.
std::optional<unsigned> windowsModifiers(const QSet<KeyboardModifier>& modifiers) {
    unsigned mods = 0;
    for (KeyboardModifier m : modifiers) {
        switch (m) {
        case KeyboardModifier::alt:
            mods |= 0x1;
            break;
        case KeyboardModifier::control:
            mods |= 0x2;
            break;
        case KeyboardModifier::shift:
            mods |= 0x4;
            break;
        case KeyboardModifier::meta:
            mods |= 0x8;
            break;
        case KeyboardModifier::capsLock:
        case KeyboardModifier::fn:
            return std::nullopt;
        }
    }
    return mods;
}

// Left Shift with {meta} gives three combinations: {0x8, 0x10}, then {0x4, 0x5b} and {0x4, 0x5c},
// one for each Windows key. A single failed mapping discards the whole list.
std::optional<std::vector<WindowsHotKey>> windowsHotKeys(std::uint32_t usage,
                                                         const QSet<KeyboardModifier>& modifiers) {
    std::vector<WindowsHotKey> combinations;
    for (const HotKeyPress& press : hotKeyPresses(usage, modifiers)) {
        const auto mods = windowsModifiers(press.held);
        if (!mods) {
            return std::nullopt;
        }
        std::vector<unsigned> keys;
        if (!press.modifierKey) {
            const auto vk = windowsVirtualKeyFor(usage);
            if (!vk) {
                return std::nullopt;
            }
            keys = {*vk};
        } else if (*press.modifierKey == KeyboardModifier::control) {
            keys = {0x11}; // VK_CONTROL, either side
        } else if (*press.modifierKey == KeyboardModifier::alt) {
            keys = {0x12}; // VK_MENU, either side
        } else if (*press.modifierKey == KeyboardModifier::meta) {
            keys = {0x5b, 0x5c}; // VK_LWIN, VK_RWIN: no code names both
        } else {
            // hotKeyPresses leaves out Shift and caps lock as last keys, and a set with fn has
            // already failed in windowsModifiers on the first press. The branch keeps a newly
            // added modifier from being registered without a key.
            return std::nullopt;
        }
        for (unsigned vk : keys) {
            combinations.push_back({*mods, vk});
        }
    }
    return combinations;
}

std::unique_ptr<HotKeyService> makeSystemHotKeys() {
#ifdef Q_OS_WIN
    return std::make_unique<WinHotKeys>();
#else
#ifdef VARNEL_HAVE_XCB
    // Support compiled in does not mean an X11 display is in use, so this is asked at run time,
    // and the refusing service below takes over otherwise.
    if (x11::available()) {
        return std::make_unique<X11HotKeys>();
    }
#endif
    return std::make_unique<UnavailableHotKeys>();
#endif
}

} // namespace varnel::platform
