#pragma once
// System-wide hotkeys: a physical key (its USB HID usage, as the settings store it) with modifiers,
// heard while any program has the focus. On Windows RegisterHotKey, on an X11 desktop a passive grab
// on the root window; elsewhere (Wayland, offscreen) nothing can be registered and every registration
// is refused with a log line.

#include <QObject>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "common/enums.h"

namespace varnel::platform {

struct HotKeySpec {
    QString identifier;  // a fresh identifier per registration
    std::uint32_t usage; // USB HID usage of the physical key
    QSet<KeyboardModifier> modifiers;
};

class HotKeyService {
public:
    virtual ~HotKeyService() = default;
    // Every hotkey of the client.
    virtual QCoro::Task<void> unregisterAll() = 0;
    // False when the system refused it (a key without a mapping, a modifier the system cannot grab,
    // a combination another program holds, no global hotkeys on this platform).
    virtual QCoro::Task<bool> registerHotKey(HotKeySpec spec, std::function<void()> onPressed) = 0;
};

// The client's hotkeys are off while the user records a new one (the recorder holds a suspension for its
// life): a bound combination pressed then reaches the recorder and runs nothing. Counted per holder.
class HotKeySuspension : public QObject {
    Q_OBJECT
public:
    static HotKeySuspension& instance();
    bool suspended() const { return m_holders > 0; }
    void suspend();
    void resume();

signals:
    // Only when suspended() changes.
    void changed(bool suspended);

private:
    int m_holders = 0;
};

// Whether a binding is one the client registers: a key with at least one modifier, the key no
// modifier's own key ("CTRL+ALT" is refused) except Shift with modifiers other than Shift
// ("CTRL+SHIFT", in whichever order its keys are pressed: hotKeyPresses).
bool isRegistrableHotKey(std::optional<qint64> key, const QSet<KeyboardModifier>& modifiers);

// One way to press a binding: a key pressed while the modifiers of `held` are held.
struct HotKeyPress {
    // The modifier whose keys (either side) are pressed; none: the binding's own key.
    std::optional<KeyboardModifier> modifierKey;
    QSet<KeyboardModifier> held;
    bool operator==(const HotKeyPress&) const = default;
};

// What the system must hear for a binding. A key press reports the modifiers held before it, never
// the pressed key's own, so a binding whose key is Shift ("CTRL+SHIFT") is heard on whichever of its
// keys comes last: Shift with its modifiers held, or one of its modifiers (Ctrl, either side) with
// Shift and the others held. Each is a combination the system is asked for; any of them fires the
// binding. Other bindings are their key with their modifiers held. Caps lock is a state, not a key
// held: it is never the key pressed last.
std::vector<HotKeyPress> hotKeyPresses(std::uint32_t usage, const QSet<KeyboardModifier>& modifiers);

// The system's hotkeys of this platform (made once by the caller, after the application object).
std::unique_ptr<HotKeyService> makeSystemHotKeys();

// The X11 key symbol and the Windows virtual-key code of a physical key; none for keys outside the table.
std::optional<std::uint32_t> x11KeySymFor(std::uint32_t usage);
std::optional<unsigned> windowsVirtualKeyFor(std::uint32_t usage);

// X11 modifier masks (Shift, Lock, Control, Mod1 = Alt, Mod4 = Super); none when a modifier has no mask (fn).
std::optional<std::uint16_t> x11ModifierMask(const QSet<KeyboardModifier>& modifiers);
// RegisterHotKey modifiers (MOD_ALT, MOD_CONTROL, MOD_SHIFT, MOD_WIN); none for caps lock and fn.
std::optional<unsigned> windowsModifiers(const QSet<KeyboardModifier>& modifiers);

// RegisterHotKey's combinations for a binding, {modifiers, virtual key} per way it is pressed
// (hotKeyPresses: VK_CONTROL, VK_MENU, VK_LWIN and VK_RWIN for a modifier pressed last); none when
// a key or modifier has no mapping.
struct WindowsHotKey {
    unsigned modifiers;
    unsigned virtualKey;
    bool operator==(const WindowsHotKey&) const = default;
};
std::optional<std::vector<WindowsHotKey>> windowsHotKeys(std::uint32_t usage,
                                                         const QSet<KeyboardModifier>& modifiers);

} // namespace varnel::platform
