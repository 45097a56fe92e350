// A tiny client start-up for the two-process test: takes the single-instance lock the way the client
// does (Window.init) and, while it holds it, prints every install URL that reaches it
// ("INSTALL <url>"). A second start with the same lock file hands its link over and exits with 0.
// SIGTERM ends it through the client's own end of the process. With PROBE_HOLD_ON_TERMINATE_MS set,
// SIGTERM instead arms the exit's watchdog with that limit, says "HELD" and holds the main thread for
// good, as a UI thread held past the exit's limit: only the watchdog's own thread can end the process
// then. It says "TEMP <folder>" first, with the private temporary folder it made.
// Arguments: <lock file> [links...]

#include "common/exit_watchdog.h"
#include "common/file.h"
#include "platform/incoming_links.h"
#include "platform/link_manager.h"
#include "platform/method_channel.h"
#include "platform/qt_services.h"
#include "platform/single_instance_lock.h"
#include "platform/url_scheme.h"
#include "platform/window.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <future>
#include <optional>

using namespace varnel::platform;

namespace {

class NoWindow : public WindowService {
public:
    void ensureInitialized() override {}
    void setTitleBarHidden(bool) override {}
    void setMaximizable(bool) override {}
    void center(QSize) override {}
    void setPosition(QPoint) override {}
    QCoro::Task<void> waitUntilReadyToShow(QSize, QSize) override { co_return; }
    bool isFullScreen() override { return false; }
    void setFullScreen(bool) override {}
    bool isMaximized() override { return false; }
    void unmaximize() override {}
    bool isMinimized() override { return false; }
    void restore() override {}
    void setSize(QSize) override {}
    void setMinimumSize(QSize) override {}
    void setPreventClose(bool) override {}
    void show() override {}
    void hide() override {}
    void focus() override {}
    void setSkipTaskbar(bool) override {}
    void close() override {}
    bool isVisible() override { return false; }
    void minimize() override {}
    void maximize() override {}
    void startDragging() override {}
    QSize size() override { return {}; }
    QPoint position() override { return {}; }
};

class NoScreens : public ScreenService {
public:
    QList<QRect> displays() override { return {}; }
};

class NoSchemes : public UrlSchemeRegistrar {
public:
    void registerSchemes(const QStringList&) override {}
};

void say(const QString& line) {
    std::fputs((line + u'\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

class EndOnTerminate : public WindowExtListener {
public:
    explicit EndOnTerminate(std::optional<varnel::Millis> heldLimit) : m_heldLimit(heldLimit) {}
    void onShouldTerminate() override {
        if (!m_heldLimit) {
            terminateProcess(0);
            return;
        }
        m_watchdog.arm(*m_heldLimit, [] { terminateProcessOffUiThread(0); });
        say(QStringLiteral("HELD"));
        std::promise<void> never;
        never.get_future().wait();
    }

private:
    std::optional<varnel::Millis> m_heldLimit;
    varnel::ExitWatchdog m_watchdog;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.isEmpty()) {
        return 2;
    }
    const QString lockPath = arguments.first();

    IncomingLinks links(IncomingLinks::serverNameFor(lockPath));
    links.addLaunchLinks(IncomingLinks::linksIn(arguments.mid(1)));
    FlockInstanceLock backend;
    SingleInstanceLock lock(backend, lockPath, &links);
    NoWindow windowService;
    NoScreens screens;
    Protocol protocol(std::make_shared<NoSchemes>());
    Window window(windowService, screens, lock, protocol, nullptr, &terminateProcess);
    LinkManager linkManager(links);
    installNativeWindowExt(platformChannel(kWindowExtChannel));
    WindowExtManager windowExt(platformChannel(kWindowExtChannel));
    std::optional<varnel::Millis> heldLimit;
    if (qEnvironmentVariableIsSet("PROBE_HOLD_ON_TERMINATE_MS")) {
        heldLimit = varnel::Millis(qEnvironmentVariableIntValue("PROBE_HOLD_ON_TERMINATE_MS"));
        say(QStringLiteral("TEMP ") + varnel::privateTempDir());
    }
    EndOnTerminate ender(heldLimit);
    windowExt.addListener(&ender);

    [](Window& w, LinkManager& manager) -> QCoro::Task<void> {
        if (co_await w.init(StoredWindowGeometry{})) {
            manager.initAppLinksListen([](const QString& url) { say(QStringLiteral("INSTALL ") + url); });
            say(QStringLiteral("READY"));
        }
    }(window, linkManager);

    // Never outlive a test that forgot to stop us.
    QTimer::singleShot(60000, &app, [] { QCoreApplication::exit(3); });
    return app.exec();
}
