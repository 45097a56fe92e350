#include "platform/window.h"

#include "common/console.h"
#include "common/disk_work.h"
#include "common/file.h"
#include "common/print.h"
#include "common/render.h"
#include "common/timings.h"
#include "platform/incoming_links.h"
#include "platform/method_channel.h"
#include "platform/single_instance_lock.h"
#include "platform/url_scheme.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <future>

namespace varnel::platform {

void RenderDrawingControl::pause() {
    if (Render* switcher = render()) {
        switcher->pause();
    }
}

void RenderDrawingControl::resume() {
    if (Render* switcher = render()) {
        switcher->resume();
    }
}

QSize windowSizeFor(const StoredWindowGeometry& geometry) {
    if (geometry.width <= 0 || geometry.height <= 0) {
        return kDefaultWindowSize;
    }
    return QSize(static_cast<int>(std::lround(geometry.width)),
                 static_cast<int>(std::lround(geometry.height)));
}

WindowPlacement windowPlacement(const StoredWindowGeometry& geometry, const QList<QRect>& displays) {
    const double left = geometry.left.value_or(0);
    const double top = geometry.top.value_or(0);
    const double right = left + geometry.width;
    const double bottom = top + geometry.height;
    if (left == 0 && top == 0) {
        return {WindowPlacement::Kind::center, {}};
    }
    auto contains = [](const QRect& area, double x, double y) {
        return x >= area.x() && x < area.x() + area.width() && y >= area.y() && y < area.y() + area.height();
    };
    for (const QRect& area : displays) {
        if (contains(area, left, top) || contains(area, right, bottom)) {
            return {WindowPlacement::Kind::moveTo,
                    QPoint(static_cast<int>(std::lround(left)), static_cast<int>(std::lround(top)))};
        }
    }
    return {WindowPlacement::Kind::keep, {}};
}

Window::Window(WindowService& window, ScreenService& screens, SingleInstanceLock& lock, Protocol& protocol,
               DrawingControl* drawing, Terminate terminate)
    : m_window(window)
    , m_screens(screens)
    , m_lock(lock)
    , m_protocol(protocol)
    , m_drawing(drawing)
    , m_terminate(terminate ? std::move(terminate) : Terminate(&terminateProcess)) {}

QCoro::Task<bool> Window::init(StoredWindowGeometry geometry) {
    if (!co_await m_lock.acquire()) {
        // Another instance runs: give it our link, then leave without touching it or showing anything.
        m_lock.handOverLinks();
        m_terminate(0);
        co_return false;
    }
    // Not waited for: the desktop's files are read and written on a worker, and one that cannot be
    // written is told once the user can see it; the window shows meanwhile.
    m_protocol.registerSchemes(kUrlSchemes);
    m_window.ensureInitialized();
    const QSize size = windowSizeFor(geometry);
    const QSize minimumSize = kMinimumWindowSize;
    m_window.setTitleBarHidden(true);
    m_window.setMaximizable(false);
    // The displays are read only for a stored position other than (0, 0).
    WindowPlacement placement;
    if (geometry.left.value_or(0) != 0 || geometry.top.value_or(0) != 0) {
        placement = windowPlacement(geometry, m_screens.displays());
    }
    if (placement.kind == WindowPlacement::Kind::center) {
        // By the size the window is about to get, not the one it has now.
        m_window.center(size);
    } else if (placement.kind == WindowPlacement::Kind::moveTo) {
        m_window.setPosition(placement.topLeft);
    }
    co_await m_window.waitUntilReadyToShow(size, minimumSize);
    if (m_window.isFullScreen()) {
        m_window.setFullScreen(false);
    }
    if (m_window.isMaximized()) {
        m_window.unmaximize();
    }
    if (m_window.isMinimized()) {
        m_window.restore();
    }
    m_window.setSize(size);
    m_window.setMinimumSize(minimumSize);
    m_window.setPreventClose(true);
    co_return true;
}

QCoro::Task<void> Window::show() {
    if (m_drawing) {
        m_drawing->resume();
    }
    m_window.setSkipTaskbar(false);
    m_window.show();
    m_window.focus();
    co_return;
}

QCoro::Task<void> Window::hide() {
    if (m_drawing) {
        m_drawing->pause();
    }
    m_window.hide();
    m_window.setSkipTaskbar(true);
    co_return;
}

QCoro::Task<void> Window::minimize() {
    m_window.setSkipTaskbar(false);
    m_window.minimize();
    co_return;
}

QCoro::Task<void> Window::close() {
    m_window.close();
    m_terminate(0);
    co_return;
}

QCoro::Task<bool> Window::isVisible() {
    const bool visible = m_window.isVisible();
    commonPrint().log(QStringLiteral("window visible check: ") +
                      (visible ? QStringLiteral("true") : QStringLiteral("false")));
    co_return visible;
}

QCoro::Task<void> systemBack(Window& window) {
    co_await window.hide();
}

QCoro::Task<void> systemExit(Window& window) {
    co_await window.close();
}

namespace {

std::atomic<int>& codeAtLimit() {
    static std::atomic<int> code{0};
    return code;
}

// closeLinks: how the link listeners' sockets go.
[[noreturn]] void endProcess(int code, void (*closeLinks)()) {
    // One end at a time: the exit on the UI thread and the exit's watchdog may both get here (a second
    // request to end arms the watchdog afresh while the first exit is still ending the process). The
    // later one waits for the first, which ends the process for both.
    static std::atomic_flag ending;
    if (ending.test_and_set()) {
        std::promise<void> never;
        never.get_future().wait();
    }
    // Files still being written (the settings after a last change, the launch's geo copy) are on disk
    // before the end, within the exit's limit: _Exit would cut a write short, and its file would keep
    // the old content or be missing.
    waitForDiskBeforeExit(timings().exitWatchdog);
    // The last lines, the exit's own among them, go out while standard error takes them; one that
    // nobody reads holds the end no more than a moment.
    console().drain(QDeadlineTimer(timings().consoleDrain));
    // Static destructors do not run past _Exit, so the temporary folders (the private one, a bootstrap
    // run's home) and the link socket go here; the next start would only sweep the folders, and the
    // socket would stay. None is made after this, whatever another thread is doing meanwhile.
    ownedTempFolders().end();
    closeLinks();
    std::_Exit(code);
}

} // namespace

void terminateProcess(int code) {
    endProcess(code, &IncomingLinks::closeListeners);
}

void terminateProcessOffUiThread(int code) {
    // The listeners belong to the UI thread, which may be inside one of them: their files go by name.
    endProcess(code, &IncomingLinks::removeSocketFiles);
}

ExitWatchdog& exitWatchdog() {
    static ExitWatchdog watchdog;
    return watchdog;
}

QDeadlineTimer armExitLimit() {
    const QDeadlineTimer deadline =
        exitWatchdog().arm(timings().exitWatchdog, [] { terminateProcessOffUiThread(codeAtLimit().load()); });
    setDiskExitDeadline(deadline);
    return deadline;
}

void setExitCodeAtLimit(int code) {
    codeAtLimit() = code;
}

WindowExtManager::WindowExtManager(MethodChannel& channel) {
    channel.setMethodCallHandler([this](MethodCall call) -> QCoro::Task<QVariant> {
        if (call.method == QLatin1String("shouldTerminate")) {
            for (WindowExtListener* listener : m_listeners) {
                listener->onShouldTerminate();
            }
        }
        co_return QVariant();
    });
}

void WindowExtManager::addListener(WindowExtListener* listener) {
    m_listeners.push_back(listener);
}

void WindowExtManager::removeListener(WindowExtListener* listener) {
    std::erase(m_listeners, listener);
}

} // namespace varnel::platform
