#pragma once
// What the client asks of an X11 desktop directly, through the application's own XCB connection:
// whether a window manager runs at all, the window manager's "skip taskbar" state of a window and
// passive key grabs on the root window for system-wide hotkeys. Only built where XCB is present; available()
// tells whether the application runs on the xcb platform at all.

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <functional>
#include <vector>

class QWindow;

namespace varnel::platform::x11 {

bool available();

// Whether a window manager manages the windows of this display (some client redirects the root
// window's structure requests, which is what makes a program the window manager). Without one nothing
// can minimise a window or bring it back: a bare X server (Xvfb) maps windows where they ask and
// leaves them so.
bool windowManagerRunning();

bool setSkipTaskbar(QWindow& window, bool skip);

// One way to press a hotkey: a key pressed while the modifiers of the mask `held` are held. The key is
// the key symbol's, or with `modifierKeys` (a modifier's mask, 4 for Control) any key the server
// maps to that modifier (left and right).
struct KeyPress {
    std::uint32_t keySym = 0;
    std::uint16_t modifierKeys = 0;
    std::uint16_t held = 0;
};

// Key grabs on the root window; a press of a grabbed combination calls its handler on the UI thread.
class KeyGrabber : public QAbstractNativeEventFilter {
public:
    KeyGrabber();
    ~KeyGrabber() override;
    KeyGrabber(const KeyGrabber&) = delete;
    KeyGrabber& operator=(const KeyGrabber&) = delete;

    // Each of the presses calls the handler. All of them are grabbed or none: false when a key symbol
    // has no key code on this keyboard or another client holds one of the grabs.
    bool grab(const std::vector<KeyPress>& presses, std::function<void()> onPressed);
    void ungrabAll();

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    struct Grab {
        std::uint8_t keyCode;
        std::uint16_t modifiers;
        std::function<void()> onPressed;
        // The key is a modifier's own (Shift or Ctrl in "CTRL+SHIFT"), which begins other programs' chords.
        bool modifierKey = false;
    };
    std::vector<Grab> m_grabs;
    bool m_filtering = false;
};

} // namespace varnel::platform::x11
