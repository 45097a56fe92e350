/*
 * Builds the desktop services once per process and hands out their facades. The environment stored
 * by installPlatformEnvironment is read a single time, when the first accessor call creates
 * PlatformServices; that constructor fills the empty fields with defaults, builds the system's own
 * backends in Native, then the Qt services, and last the facades that work on both. The accessors
 * at the end forward to that one object. Its first use belongs on the UI thread with the
 * application object already made, because the constructor asks Qt for the executable and hooks
 * into the application.
 */
#include "platform/platform_services.h"

#include "common/app_path.h"
#include "platform/autolaunch.h"
#include "platform/incoming_links.h"
#include "platform/link_manager.h"
#include "platform/method_channel.h"
#include "platform/picker.h"
#include "platform/qt_services.h"
#include "platform/single_instance_lock.h"
#include "platform/system_proxy.h"
#include "platform/tray.h"
#include "platform/url_scheme.h"
#include "platform/window.h"

#include <QCoreApplication>
#include <QDir>

#include <optional>

#ifdef Q_OS_WIN
#include "platform/windows/win_services.h"
#endif

namespace varnel::platform {

namespace {
std::optional<PlatformEnvironment>& installedEnvironment() {
    static std::optional<PlatformEnvironment> environment;
    return environment;
}
} // namespace

// Replaces what was installed before, but once platformServices() has built its object a new
// environment is kept and no longer read.
void installPlatformEnvironment(PlatformEnvironment environment) {
    installedEnvironment() = std::move(environment);
}

#ifdef Q_OS_WIN
// Adapters from the Win32 functions (standard C++, wide strings) to the service interfaces.
namespace {
class WinAutoLaunch : public AutoLaunchService {
public:
    // Qt writes paths with forward slashes, so the path is converted once here: "C:/Apps/a.exe" is
    // held as "C:\Apps\a.exe".
    explicit WinAutoLaunch(QString executable)
        : m_executable(QDir::toNativeSeparators(executable).toStdWString()) {}
    bool isEnabled() override { return win::isAutostartEnabled(m_executable); }
    void enable() override { win::enableAutostart(m_executable); }
    void disable() override { win::disableAutostart(); }

private:
    std::wstring m_executable;
};

class WinUrlSchemes : public UrlSchemeRegistrar {
public:
    explicit WinUrlSchemes(QString executable)
        : m_executable(QDir::toNativeSeparators(executable).toStdWString()) {}
    void registerSchemes(const QStringList& schemes) override {
        for (const QString& scheme : schemes) {
            win::registerUrlScheme(scheme.toStdWString(), m_executable);
        }
    }

private:
    std::wstring m_executable;
};

class WinInstanceLock : public InstanceLockBackend {
public:
    bool tryLock(const QString& path) override {
        // A lock file cannot be created in a folder that does not exist, so the folder comes
        // first.
        QDir().mkpath(QFileInfo(path).absolutePath());
        return m_lock.tryLock(QDir::toNativeSeparators(path).toStdWString());
    }
    // Error 0 gives an empty text, meaning there is no reason to report; another code is followed
    // by the system's own message for it.
    QString whyNotTaken() const override {
        const unsigned long error = m_lock.lastError();
        return error == 0
                   ? QString()
                   : QStringLiteral("it could not be opened or locked: ") + qt_error_string(int(error));
    }

private:
    win::InstanceLock m_lock;
};
} // namespace

// Members are constructed in the order they are declared, whatever the initialiser list says:
// proxyOptions has to stay above systemProxy, which is constructed from it.
struct PlatformServices::Native {
    Native(const QString& executable, const QString& proxyRecord)
        : autoLaunch(std::make_shared<WinAutoLaunch>(executable))
        , schemes(std::make_shared<WinUrlSchemes>(executable))
        , proxyOptions(&win::readProxyOptions, &win::writeProxyOptions)
        , systemProxy(proxyOptions, proxyRecord) {
        systemProxy.install(platformChannel(kProxyChannel));
        windowExt = std::make_unique<win::WindowExtWatcher>([](const char* method) {
            // The session ends: the exit's limit holds from here, as it does for SIGTERM elsewhere.
            if (QLatin1String(method) == QLatin1String("shouldTerminate")) {
                armExitLimit();
            }
            // The name travels as a QString parameter, which the coroutine keeps in its own frame,
            // so it does not depend on the `method` pointer after the callback returns. Nobody
            // awaits this task, so an exception from the channel ends here.
            [](QString name) -> QCoro::Task<void> {
                try {
                    co_await platformChannel(kWindowExtChannel).invokeFromPlatform(name, QVariant());
                } catch (...) {
                }
            }(QString::fromLatin1(method));
        });
    }
    std::shared_ptr<WinAutoLaunch> autoLaunch;
    std::shared_ptr<WinUrlSchemes> schemes;
    WinInstanceLock lock;
    ProxyOptionsSystemProxy proxyOptions;
    SystemProxyKeeper systemProxy;
    std::unique_ptr<win::WindowExtWatcher> windowExt;
};
#else
// The declaration order matters here too: runner goes into gsettings, and gsettings into
// systemProxy.
struct PlatformServices::Native {
    Native(const QString& executable, const QString& proxyRecord)
        : autoLaunch(std::make_shared<XdgAutoLaunch>(QStringLiteral("Varnel"), executable))
        , schemes(std::make_shared<XdgUrlSchemeRegistrar>(executable))
        , gsettings(runner)
        , systemProxy(gsettings, proxyRecord) {
        systemProxy.install(platformChannel(kProxyChannel));
        // Connects to the session's end only if the QGuiApplication exists by now, and takes over
        // SIGTERM for the process.
        installNativeWindowExt(platformChannel(kWindowExtChannel));
    }
    // Shared with the workers that read and write their files.
    std::shared_ptr<XdgAutoLaunch> autoLaunch;
    std::shared_ptr<XdgUrlSchemeRegistrar> schemes;
    FlockInstanceLock lock;
    ProcessCommandRunner runner;
    GsettingsSystemProxy gsettings;
    SystemProxyKeeper systemProxy;
};
#endif

// The order of construction is a dependency order: each object is handed references or pointers to
// ones made above it, so moving a line up can dereference a null unique_ptr.
PlatformServices::PlatformServices(PlatformEnvironment environment) {
    const QString executable = environment.executablePath.isEmpty() ? QCoreApplication::applicationFilePath()
                                                                    : environment.executablePath;
    const QString lockPath =
        environment.lockFilePath.isEmpty() ? appPath().lockFilePath() : environment.lockFilePath;
    if (!environment.downloadDir) {
        // Asked at every dialog, on the UI thread's paths.
        environment.downloadDir = [] { return appPath().downloadDirPath(); };
    }
    const QString proxyRecord =
        environment.systemProxyRecordPath.isEmpty()
            ? QDir(appPath().homeDirPath()).filePath(QStringLiteral("system_proxy.json"))
            : environment.systemProxyRecordPath;
    m_native = std::make_unique<Native>(executable, proxyRecord);
    m_windowService = std::make_unique<QtWindowService>();
    m_screens = std::make_unique<QtScreenService>();
    m_trayService = std::make_unique<QtTrayService>();
    m_dialogs = std::make_unique<QtFileDialogs>();
    // The server name comes from the lock path, so processes that compete for one lock also arrive
    // at the same name. The lock is given a plain pointer to the links, which therefore exist
    // first.
    m_links = std::make_unique<IncomingLinks>(IncomingLinks::serverNameFor(lockPath));
    m_links->addLaunchLinks(IncomingLinks::linksIn(environment.arguments));
    m_lock = std::make_unique<SingleInstanceLock>(m_native->lock, lockPath, m_links.get());
    m_protocol = std::make_unique<Protocol>(m_native->schemes);
    m_drawing = std::make_unique<RenderDrawingControl>();
    m_window = std::make_unique<Window>(*m_windowService, *m_screens, *m_lock, *m_protocol, m_drawing.get(),
                                        nullptr);
    m_windowExt = std::make_unique<WindowExtManager>(platformChannel(kWindowExtChannel));
    m_tray = std::make_unique<Tray>(*m_trayService, nullptr, &writeClipboardText);
    m_autoLaunch = std::make_unique<AutoLaunch>(m_native->autoLaunch);
    m_linkManager = std::make_unique<LinkManager>(*m_links);
    m_proxy = std::make_unique<Proxy>(platformChannel(kProxyChannel));
    // downloadDir is never empty here, since the default was filled in above.
    m_picker = std::make_unique<Picker>(*m_dialogs, environment.downloadDir);
}

// Defined here because the header only forward-declares Native and the facades, and unique_ptr
// needs the complete types to delete them.
PlatformServices::~PlatformServices() = default;

// With nothing installed, a default environment is used and each of its fields falls back to its
// default. The static is initialised once, even with several threads calling; the constructor must
// not call these accessors, as that would re-enter the unfinished initialisation.
PlatformServices& platformServices() {
    // Never destroyed: the tray and window objects must not outlive the application object at exit.
    static PlatformServices* services =
        new PlatformServices(installedEnvironment().value_or(PlatformEnvironment{}));
    return *services;
}

// The first call to any of these accessors builds all the services, not just the one asked for.
// The references stay valid until the process ends.
Window& window() {
    return platformServices().window();
}
WindowExtManager& windowExtManager() {
    return platformServices().windowExtManager();
}
Tray& tray() {
    return platformServices().tray();
}
AutoLaunch& autoLaunch() {
    return platformServices().autoLaunch();
}
Protocol& protocol() {
    return platformServices().protocol();
}
SingleInstanceLock& singleInstanceLock() {
    return platformServices().singleInstanceLock();
}
LinkManager& linkManager() {
    return platformServices().linkManager();
}
Proxy& proxy() {
    return platformServices().proxy();
}
Picker& picker() {
    return platformServices().picker();
}

} // namespace varnel::platform
