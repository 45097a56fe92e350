/*
 * Hides or shows a window's taskbar entry and tells whether windows can be minimized, choosing
 * Windows or X11 at build time and, for X11, checking again at run time.
 */
#include "platform/taskbar_hint.h"

#include <QGuiApplication>
#include <QWindow>

#include "common/print.h"

#ifdef Q_OS_WIN
#include "platform/windows/win_services.h"
#elif defined(VARNEL_HAVE_XCB)
#include "platform/x11_support.h"
#endif

namespace varnel::platform {

bool setWindowSkipsTaskbar(QWindow& window, bool skip) {
#ifdef Q_OS_WIN
    // winId() creates the native window if there is none yet.
    return win::setSkipTaskbar(reinterpret_cast<void*>(window.winId()), skip);
#else
#ifdef VARNEL_HAVE_XCB
    if (x11::available()) {
        return x11::setSkipTaskbar(window, skip);
    }
#endif
    // Shared by every window, so repeated calls log the message once per process; each still
    // answers false.
    static bool told = false;
    if (!told) {
        told = true;
        commonPrint().log(QStringLiteral("window: the taskbar entry cannot be changed on the \"") +
                              QGuiApplication::platformName() + QStringLiteral("\" platform"),
                          LogLevel::info);
    }
    return false;
#endif
}

bool windowsCanBeMinimized() {
#if !defined(Q_OS_WIN) && defined(VARNEL_HAVE_XCB)
    // An X11 session without a window manager answers false; every other case, Windows included,
    // falls through to true.
    if (x11::available()) {
        return x11::windowManagerRunning();
    }
#endif
    return true;
}

} // namespace varnel::platform
