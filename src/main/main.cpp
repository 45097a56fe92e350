// Entry point: the start-up before the first frame (settings, containers, profiles, language), the
// root view and its window, then the controller's attach after the first frame with its start-up
// steps; the client's own HTTP rule; the teardown into the exit path. A start-up that fails before the
// first frame is reported instead of showing the client.

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QOperatingSystemVersion>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <future>
#include <memory>

#ifndef Q_OS_WIN
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

#include "app/application_state.h"
#include "app/composition_root.h"
#include "app/controller_text.h"
#include "app/detached.h"
#include "app/failure_text.h"
#include "auth/rule_override.h"
#include "auth/url_policy.h"
#include "bridge/diagnostic/diagnostic.h"
#include "bridge/http/http_overrides.h"
#include "common/app_path.h"
#include "common/console.h"
#include "common/disk_work.h"
#include "common/file.h"
#include "common/print.h"
#include "common/timings.h"
#include "l10n/app_localizations.h"
#include "platform/platform_services.h"
#include "platform/process_memory.h"
#include "platform/qt_services.h"
#include "platform/single_instance_lock.h"
#include "platform/window.h"
#include "ui/app/qml_surface.h"
#include "ui/shell/screen_pages.h"
#include "ui/shell/shell_host.h"
#include "ui/shell/startup_errors.h"

#ifndef VARNEL_VERSION
#define VARNEL_VERSION "0.0.0"
#endif

namespace {

using namespace varnel;

QElapsedTimer& processClock() {
    static QElapsedTimer clock;
    return clock;
}

// The process-wide objects of the running client, in the order they are made.
struct Client : platform::WindowExtListener {
    ui::ShellStartupErrors startupErrors;
    std::unique_ptr<CompositionRoot> root;
    std::unique_ptr<ui::ShellHost> shell;
    std::unique_ptr<QQmlApplicationEngine> engine;
    std::unique_ptr<ApplicationState> appState;

    ~Client() override { platform::windowExtManager().removeListener(this); }

    // The system asks the client to end (session end, SIGTERM): the root view's teardown. Without it
    // the start-up failed and its error screen shows: the process ends as a failed start does.
    void onShouldTerminate() override {
        if (appState) {
            runDetached(appState->dispose(), QStringLiteral("dispose"));
        } else {
            platform::terminateProcess(1);
        }
    }

    QQuickWindow* rootWindow() const {
        if (!engine || engine->rootObjects().isEmpty()) {
            return nullptr;
        }
        return qobject_cast<QQuickWindow*>(engine->rootObjects().constFirst());
    }
};

// Whether an item of that objectName shows in the tree under `item`.
bool showsItem(const QQuickItem* item, const QString& name) {
    if (!item->isVisible()) {
        return false;
    }
    if (item->objectName() == name) {
        return true;
    }
    const QList<QQuickItem*> children = item->childItems();
    return std::any_of(children.cbegin(), children.cend(),
                       [&name](const QQuickItem* child) { return showsItem(child, name); });
}

// Logs the first frame that shows the screen a user starts on, the dashboard of a signed-in user or
// the sign-in stage (the benchmarks read this line): the window's first frame can still show the
// session being read. Watches the frames only until one of them has shown.
void logFirstScreen(QQuickWindow* window) {
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [window, connection] {
        for (const QString& name : {QStringLiteral("dashboardPage"), QStringLiteral("signInStage")}) {
            if (showsItem(window->contentItem(), name)) {
                QObject::disconnect(*connection);
                controller_text::initLog(QStringLiteral("first frame of %1 elapsedMs=%2 epochMs=%3")
                                             .arg(name)
                                             .arg(processClock().elapsed())
                                             .arg(QDateTime::currentMSecsSinceEpoch()));
                return;
            }
        }
    });
}

// After the frame being drawn; a window that draws nothing (hidden) counts the next event-loop pass.
void afterFrame(Client& client, std::function<void()> fn) {
    QQuickWindow* window = client.rootWindow();
    if (window && window->isExposed()) {
        QObject::connect(window, &QQuickWindow::frameSwapped, window, std::move(fn),
                         Qt::SingleShotConnection);
        window->requestUpdate();
        return;
    }
    QTimer::singleShot(0, QCoreApplication::instance(), std::move(fn));
}

// error: the failure's own words (the log, the report); shown: what the error screen tells the user.
void failBeforeFirstFrame(Client& client, const QString& error, const QString& shown) {
    controller_text::initLog(QStringLiteral("start-up failed: ") + error, LogLevel::error);
    StartupFailure failure;
    failure.step = QStringLiteral("init");
    failure.error = error;
    failure.shown = shown;
    failure.report =
        buildDiagnosticReport(DiagnosticContext{QStringLiteral("startup"), QStringLiteral("init"), {}}, error,
                              std::nullopt, QStringLiteral("[INIT] init"));
    failure.beforeFirstFrame = true;
    // However the process ends now, it ends as a failed start does (the exit's watchdog too).
    platform::setExitCodeAtLimit(1);
    if (!client.startupErrors.reportStartupFailure(failure)) {
        // Queued: the failure may come before the event loop runs.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
        return;
    }
    // The error screen stays until the user closes it; the system may still end the process.
    platform::windowExtManager().addListener(&client);
}

QCoro::Task<void> start(Client& client, int version) {
    try {
        // The system's language until the settings are read: a failure before then is told in it.
        AppLocalizations::loadForStartup(std::nullopt);
        // One instance: a second one hands its links over and leaves before it reads or writes anything
        // the running one holds (settings, database, profiles, the desktop's settings). A lock that
        // could not be made at all raises: the launch must not end without a word.
        platform::SingleInstanceLock& lock = platform::singleInstanceLock();
        if (!co_await lock.acquire()) {
            if (!lock.handOverLinks()) {
                console().write("Varnel is already running, and the link could not be handed to it.\n");
            }
            platform::terminateProcess(0);
            co_return;
        }
        // What earlier runs that were killed left in the temporary folder.
        if (const int swept = sweepStaleTempDirs(QDir::tempPath()); swept > 0) {
            controller_text::initLog(QStringLiteral("removed %1 temporary folders of ended runs").arg(swept));
        }
        CompositionOptions options;
        options.startupErrors = &client.startupErrors;
        StartupServices services;
        services.packageInfo = []() -> QCoro::Task<std::optional<PackageInfo>> {
            co_return PackageInfo{QCoreApplication::applicationName(), QCoreApplication::applicationVersion(),
                                  QStringLiteral("0")};
        };
        client.root = co_await CompositionRoot::init(version, options, services);
        // Earlier versions kept the last text of each rule source in the home directory; nothing
        // reads those copies any more. A failure is logged there.
        removeStaleRuleSourceCopies(appPath().homeDirPath());
        // Every HTTP client made from here on asks the client's rule for its proxy.
        OrvaneHttpOverrides::install();

        // The shell's side of the controller (dialogs, short messages, managers) exists before the view.
        client.shell = std::make_unique<ui::ShellHost>(*client.root, ui::ShellHost::desktopPorts());
        client.startupErrors.setGlobalState(&client.root->globalState());
        ui::installCatalogueTextHooks();

        client.engine = std::make_unique<QQmlApplicationEngine>();
        registerQmlSurface(*client.engine);
        registerScreens();
        QObject::connect(client.engine.get(), &QQmlEngine::warnings, client.engine.get(),
                         [](const QList<QQmlError>& warnings) {
                             for (const QQmlError& warning : warnings) {
                                 commonPrint().log(QStringLiteral("exception: ") + warning.toString() +
                                                       QStringLiteral(" stack: "),
                                                   LogLevel::warning);
                             }
                         });
        client.engine->load(QUrl(QStringLiteral("qrc:/Main.qml")));
        QQuickWindow* window = client.rootWindow();
        if (!window) {
            throw std::runtime_error("the root view could not be loaded");
        }
        platform::platformServices().windowService().attach(window);
        client.shell->attachWindow(window);
        // How long the first frame took from the process start (the benchmarks read this line).
        QObject::connect(
            window, &QQuickWindow::frameSwapped, window,
            [] {
                controller_text::initLog(QStringLiteral("first frame elapsedMs=%1 epochMs=%2")
                                             .arg(processClock().elapsed())
                                             .arg(QDateTime::currentMSecsSinceEpoch()));
            },
            Qt::SingleShotConnection);
        logFirstScreen(window);
        const WindowProps props = client.root->store().config().windowProps;
        platform::StoredWindowGeometry geometry{props.width, props.height, props.top, props.left};
        // The lock is held already; the preparation checks it again.
        if (!co_await platform::window().init(geometry)) {
            co_return;
        }
        // The close button reaches back-or-exit through the shell's window manager.
        AppController* controller = &client.root->controller();

        ApplicationState::Options stateOptions;
        Client* c = &client;
        stateOptions.navigatorReady = [c] { return c->rootWindow() != nullptr; };
        stateOptions.afterFrame = [c](std::function<void()> fn) { afterFrame(*c, std::move(fn)); };
        client.appState = std::make_unique<ApplicationState>(*controller, stateOptions);
        platform::windowExtManager().addListener(&client);
        client.appState->initState();
    } catch (const std::exception& e) {
        failBeforeFirstFrame(client, QString::fromUtf8(e.what()), startupFailureText(e));
    } catch (...) {
        failBeforeFirstFrame(client, QStringLiteral("unknown error"), {});
    }
}

#ifndef Q_OS_WIN
int g_holdPipe[2] = {-1, -1};

void onHoldSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_holdPipe[1], &byte, 1);
    errno = saved;
}

// Builds for tests only, and only with VARNEL_TEST_HOLD_UI_ON_SIGUSR1 set: SIGUSR1 holds the UI thread
// for good, as a long step there would (a file dialog syncing its settings on a slow disk, a huge text
// being read), so that the tests of the process's end can ask it to end meanwhile.
void installTestHold() {
    if (!auth::testEndpointsEnabled() || !qEnvironmentVariableIsSet("VARNEL_TEST_HOLD_UI_ON_SIGUSR1") ||
        ::pipe2(g_holdPipe, O_CLOEXEC) != 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(g_holdPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        commonPrint().log(QStringLiteral("[TEST] the UI thread is held"));
        std::promise<void> never;
        never.get_future().wait();
    });
    struct sigaction action {};
    action.sa_handler = &onHoldSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGUSR1, &action, nullptr);
}
#endif

} // namespace

int main(int argc, char* argv[]) {
    processClock().start();
    // Before any thread exists: the allocator's arenas are set up as threads first allocate.
    varnel::platform::tuneAllocator();
    // Every console line from here on is written by a thread of its own: a standard error that nobody
    // reads holds no thread of the client's.
    varnel::installConsoleMessageHandler();
    // A widgets application: the tray's context menu is a widget menu.
    QApplication app(argc, argv);
#ifndef Q_OS_WIN
    installTestHold();
#endif
    // No organisation name: the home directory is the per-user application-support folder named after
    // the brand alone (an organisation would add a second "Varnel" level).
    QApplication::setApplicationName(QStringLiteral("Varnel"));
    QApplication::setApplicationVersion(QStringLiteral(VARNEL_VERSION));
    // The component library draws its own controls on the plain style.
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    varnel::platform::PlatformEnvironment environment;
    environment.arguments = QCoreApplication::arguments();
    varnel::platform::installPlatformEnvironment(environment);

    // 0 when the system does not tell its version.
    const int version = std::max(0, QOperatingSystemVersion::current().majorVersion());
    Client client;
    QMetaObject::invokeMethod(
        &app, [&client, version] { runDetached(start(client, version), QStringLiteral("[INIT] start")); },
        Qt::QueuedConnection);
    const int code = QApplication::exec();
    // A start-up that ended the event loop: what it was still writing is on disk first, and its report
    // on the console.
    varnel::waitForDiskBeforeExit(varnel::timings().exitWatchdog);
    varnel::console().drain(QDeadlineTimer(varnel::timings().consoleDrain));
    return code;
}
