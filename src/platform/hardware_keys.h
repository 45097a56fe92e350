#pragma once
// The application's hardware key events as the hotkey recorder needs them: every press, repeat and
// release of a physical key (named by its USB HID usage, as the hotkey settings store keys) and the set
// of keys held at that moment, whichever item has the focus.
//
// The physical key comes from the event's native scan code (an evdev code + 8 on X11 and Wayland, the
// set-1 scan code with 0x100 for extended keys on Windows); an event without one (synthetic events,
// the offscreen platform) falls back to the key the toolkit reports, read on a US layout.

#include <QObject>
#include <QSet>

#include <cstdint>
#include <optional>

class QKeyEvent;

namespace varnel::platform {

enum class KeyEventKind { press, repeat, release };

// The USB HID usage of an evdev key code (Linux input), of a Windows set-1 scan code (0x100 marks an
// extended key), and of a toolkit key (Qt::Key) on a US layout; none for keys outside the tables.
std::optional<std::uint32_t> usageFromEvdev(std::uint32_t code);
std::optional<std::uint32_t> usageFromWindowsScanCode(std::uint32_t code);
std::optional<std::uint32_t> usageFromQtKey(int key);

enum class ScanCodeKind { evdev, windows };
// The physical key of a key event: its scan code read for this platform, else its toolkit key.
std::optional<std::uint32_t> usageOfKeyEvent(const QKeyEvent& event, ScanCodeKind kind);

// One per process (made on first use, after the application object): an application-wide event filter
// that sees every key event sent to a window, once, before any item does; it never consumes one.
class HardwareKeyboard : public QObject {
    Q_OBJECT
public:
    static HardwareKeyboard& instance();

    // The physical keys held now.
    QSet<std::uint32_t> heldKeys() const { return m_held; }

    // What the filter does with one event (also for tests that feed events by hand).
    void handle(const QKeyEvent& event);
    // Forgets every held key (the application lost the keyboard).
    void clear() { m_held.clear(); }

signals:
    // After heldKeys() took the event into account.
    void keyEvent(varnel::platform::KeyEventKind kind, std::uint32_t usage);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit HardwareKeyboard(ScanCodeKind kind);
    // Modifier flags of the event that disagree with the keys seen: a modifier key released while
    // another program had the keyboard, or pressed before the client had it.
    void reconcile(const QKeyEvent& event, std::uint32_t own);

    ScanCodeKind m_kind;
    QSet<std::uint32_t> m_held;
};

} // namespace varnel::platform
