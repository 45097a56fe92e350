#pragma once
// The one main window: its preparation at start-up (single instance, URL schemes, size, minimum size,
// position, title bar, close interception), show, hide, close, and the "window_ext" channel on which
// the native side reports that the system wants the application to end.

#include <QDeadlineTimer>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

#include "common/exit_watchdog.h"

namespace varnel::platform {

class MethodChannel;
class Protocol;
class SingleInstanceLock;

// The platform's window service for the main window. Calls run on the UI thread, in the order the
// facade makes them; failures throw and reach the caller.
class WindowService {
public:
    virtual ~WindowService() = default;
    virtual void ensureInitialized() = 0;
    // The native title bar hidden; the window buttons stay where the platform shows them.
    virtual void setTitleBarHidden(bool windowButtonsVisible) = 0;
    virtual void setMaximizable(bool maximizable) = 0;
    // Centres a window of that size (the one it is about to get) on its screen, its corner inside.
    virtual void center(QSize size) = 0;
    virtual void setPosition(QPoint topLeft) = 0;
    // Completes once the native window exists (it stays hidden).
    virtual QCoro::Task<void> waitUntilReadyToShow(QSize size, QSize minimumSize) = 0;
    virtual bool isFullScreen() = 0;
    virtual void setFullScreen(bool fullScreen) = 0;
    virtual bool isMaximized() = 0;
    virtual void unmaximize() = 0;
    virtual bool isMinimized() = 0;
    virtual void restore() = 0;
    virtual void setSize(QSize size) = 0;
    virtual void setMinimumSize(QSize size) = 0;
    // With prevent-close on, the close button only raises the close event.
    virtual void setPreventClose(bool prevent) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void focus() = 0;
    virtual void setSkipTaskbar(bool skip) = 0;
    virtual void close() = 0;
    virtual bool isVisible() = 0;
    // What the client's own title bar asks: its buttons and its drag area.
    virtual void minimize() = 0;
    virtual void maximize() = 0;
    // Moves the window with the pointer until the button is released (the system's own move).
    virtual void startDragging() = 0;
    // The window's content size and its position on the desktop, in logical pixels.
    virtual QSize size() = 0;
    virtual QPoint position() = 0;
};

// The screen service: the visible area (position and size) of every attached display.
class ScreenService {
public:
    virtual ~ScreenService() = default;
    virtual QList<QRect> displays() = 0;
};

// Frame production: paused some time after a request (the pause is throttled by its owner), resumed at once.
class DrawingControl {
public:
    virtual ~DrawingControl() = default;
    virtual void pause() = 0;
    virtual void resume() = 0;
};

// The process-wide render switch (varnel::render()), once the UI has installed it.
class RenderDrawingControl : public DrawingControl {
public:
    void pause() override;
    void resume() override;
};

// The stored window size and position; width or height not above 0 means "never stored".
struct StoredWindowGeometry {
    double width = 0;
    double height = 0;
    std::optional<double> top;
    std::optional<double> left;
};

inline constexpr QSize kDefaultWindowSize{650, 570};
inline constexpr QSize kMinimumWindowSize{380, 400};

// The size to open with: the stored one, or 650 x 570 when either side is not above 0.
QSize windowSizeFor(const StoredWindowGeometry& geometry);

struct WindowPlacement {
    enum class Kind { center, moveTo, keep };
    Kind kind = Kind::center;
    QPoint topLeft;
    bool operator==(const WindowPlacement&) const = default;
};

// Where the window goes: a stored (0, 0) is centred; a stored corner inside some display (left and top
// edges inside, right and bottom outside) is restored; otherwise the position is left to the platform,
// so that a window stored on a detached display does not reappear off screen.
WindowPlacement windowPlacement(const StoredWindowGeometry& geometry, const QList<QRect>& displays);

class Window {
public:
    // Ends the process with the code; tests replace it.
    using Terminate = std::function<void(int code)>;

    Window(WindowService& window, ScreenService& screens, SingleInstanceLock& lock, Protocol& protocol,
           DrawingControl* drawing, Terminate terminate);

    // Start-up preparation. Answers false when another instance holds the lock: this process has then
    // handed its links over and asked to terminate with exit code 0. The URL schemes' registration it
    // starts goes on by itself (on a worker) and is not waited for.
    QCoro::Task<bool> init(StoredWindowGeometry geometry);
    QCoro::Task<void> show();
    QCoro::Task<void> hide();
    // To the task bar: minimised, still listed there.
    QCoro::Task<void> minimize();
    QCoro::Task<void> close();
    QCoro::Task<bool> isVisible();
    // The frame-production switch, installed once the UI exists.
    void setDrawing(DrawingControl* drawing) { m_drawing = drawing; }

private:
    WindowService& m_window;
    ScreenService& m_screens;
    SingleInstanceLock& m_lock;
    Protocol& m_protocol;
    DrawingControl* m_drawing;
    Terminate m_terminate;
};

// The system's "back": the window goes to the tray.
QCoro::Task<void> systemBack(Window& window);
// The system's "exit": the window closes and the process ends.
QCoro::Task<void> systemExit(Window& window);

// Ends the process at once with the code (after waiting for the disk within the exit's limit, removing
// the temporary folders and the link socket, and giving the console its last lines for a moment). Only
// the first end of the process goes through: a second one, from another thread meanwhile, waits for it.
void terminateProcess(int code);
// The same from any thread, touching no object of the UI thread (which may be held meanwhile): the
// exit's watchdog ends the process with it.
void terminateProcessOffUiThread(int code);

// The exit's watchdog of this process (the client's desktop gives it to the controller).
ExitWatchdog& exitWatchdog();
// The process is asked to end: from now on it ends within the exit's limit (Timings::exitWatchdog),
// by terminateProcessOffUiThread when the exit has not ended it by then, and the disk waits of the exit
// last no longer. Called where the request arrives, before the exit runs on the UI thread: on the
// thread that reads SIGTERM, or where the session's end is heard. A later call keeps the deadline.
// Answers it.
QDeadlineTimer armExitLimit();
// The code the watchdog ends the process with (0 unless set; a start-up that failed ends with 1).
void setExitCodeAtLimit(int code);

class WindowExtListener {
public:
    virtual ~WindowExtListener() = default;
    virtual void onShouldTerminate() = 0;
};

// Receives the calls of the "window_ext" channel: "shouldTerminate" goes to every listener in order,
// "taskbarCreated" and anything else have no effect.
class WindowExtManager {
public:
    explicit WindowExtManager(MethodChannel& channel);
    void addListener(WindowExtListener* listener);
    void removeListener(WindowExtListener* listener);

private:
    std::vector<WindowExtListener*> m_listeners;
};

} // namespace varnel::platform
