#pragma once
// Whether the main window has an entry in the taskbar. Qt has no call for it: on Windows the window's
// extended style decides, on an X11 desktop the window manager's "skip taskbar" state; elsewhere
// (Wayland, offscreen) there is nothing to ask, and the request is logged and ignored.

class QWindow;

namespace varnel::platform {

// Answers whether the platform took the request.
bool setWindowSkipsTaskbar(QWindow& window, bool skip);

} // namespace varnel::platform
