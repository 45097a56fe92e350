#pragma once
// What the client asks of an X11 desktop directly, through the application's own XCB connection:
// the window manager's "skip taskbar" state of a window and passive key grabs on the root window for
// system-wide hotkeys. Only built where XCB is present; available() tells whether the application
// runs on the xcb platform at all.

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <functional>
#include <vector>

class QWindow;

namespace varnel::platform::x11 {

bool available();

bool setSkipTaskbar(QWindow& window, bool skip);

// Key grabs on the root window; a press of a grabbed combination calls its handler on the UI thread.
class KeyGrabber : public QAbstractNativeEventFilter {
public:
    KeyGrabber();
    ~KeyGrabber() override;
    KeyGrabber(const KeyGrabber&) = delete;
    KeyGrabber& operator=(const KeyGrabber&) = delete;

    // False when the key symbol has no key code on this keyboard or another client holds the grab.
    bool grab(std::uint32_t keySym, std::uint16_t modifiers, std::function<void()> onPressed);
    void ungrabAll();

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    struct Grab {
        std::uint8_t keyCode;
        std::uint16_t modifiers;
        std::function<void()> onPressed;
    };
    std::vector<Grab> m_grabs;
    bool m_filtering = false;
};

} // namespace varnel::platform::x11
