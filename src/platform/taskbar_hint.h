#pragma once
// Whether the main window has an entry in the taskbar. Qt has no call for it: on Windows the window's
// extended style decides, on an X11 desktop the window manager's "skip taskbar" state; elsewhere
// (Wayland, offscreen) there is nothing to ask, and the request is logged and ignored. Also whether
// anything can minimise a window at all, which Qt does not tell either.

class QWindow;

namespace varnel::platform {

// Answers whether the platform took the request.
bool setWindowSkipsTaskbar(QWindow& window, bool skip);

// False where it is known that nothing can minimise a window: an X11 display on which no window
// manager runs. Elsewhere true (the platform decides what a minimised window is).
bool windowsCanBeMinimized();

} // namespace varnel::platform
