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
// ("CTRL+SHIFT": Shift pressed while Ctrl is held; the press reports the modifiers held before it, so
// an X11 grab of the Shift key with Control's mask hears it).
bool isRegistrableHotKey(std::optional<qint64> key, const QSet<KeyboardModifier>& modifiers);

// The system's hotkeys of this platform (made once by the caller, after the application object).
std::unique_ptr<HotKeyService> makeSystemHotKeys();

// The X11 key symbol and the Windows virtual-key code of a physical key; none for keys outside the table.
std::optional<std::uint32_t> x11KeySymFor(std::uint32_t usage);
std::optional<unsigned> windowsVirtualKeyFor(std::uint32_t usage);

// X11 modifier masks (Shift, Lock, Control, Mod1 = Alt, Mod4 = Super); none when a modifier has no mask (fn).
std::optional<std::uint16_t> x11ModifierMask(const QSet<KeyboardModifier>& modifiers);
// RegisterHotKey modifiers (MOD_ALT, MOD_CONTROL, MOD_SHIFT, MOD_WIN); none for caps lock and fn.
std::optional<unsigned> windowsModifiers(const QSet<KeyboardModifier>& modifiers);

} // namespace varnel::platform
