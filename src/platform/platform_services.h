#pragma once
// The process-wide desktop services and their facades, created on first use. main() installs the
// environment (paths from the application paths, the launch arguments) before the first use; on
// Linux the services are the XDG, flock, QLocalServer and Qt implementations, on Windows the Win32 ones.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace varnel::platform {

class AutoLaunch;
class AutoLaunchService;
class FileDialogs;
class IncomingLinks;
class InstanceLockBackend;
class LinkManager;
class Picker;
class Protocol;
class Proxy;
class QtScreenService;
class QtTrayService;
class QtWindowService;
class SingleInstanceLock;
class Tray;
class UrlSchemeRegistrar;
class Window;
class WindowExtManager;

struct PlatformEnvironment {
    QString executablePath;               // empty: the running executable
    QString lockFilePath;                 // empty: AppPath's lock file ("Orvane.lock" in the home folder)
    std::function<QString()> downloadDir; // empty: AppPath's downloads folder
    // Where the desktop's proxy setting is kept while the client's is in force; empty: in the home folder.
    QString systemProxyRecordPath;
    QStringList arguments; // the launch arguments (links among them are incoming links)
};

// Must be called before the first use of any accessor below.
void installPlatformEnvironment(PlatformEnvironment environment);

class RenderDrawingControl;

class PlatformServices {
public:
    explicit PlatformServices(PlatformEnvironment environment);
    ~PlatformServices();

    QtWindowService& windowService() { return *m_windowService; }
    QtTrayService& trayService() { return *m_trayService; }
    IncomingLinks& incomingLinks() { return *m_links; }

    Window& window() { return *m_window; }
    WindowExtManager& windowExtManager() { return *m_windowExt; }
    Tray& tray() { return *m_tray; }
    AutoLaunch& autoLaunch() { return *m_autoLaunch; }
    Protocol& protocol() { return *m_protocol; }
    SingleInstanceLock& singleInstanceLock() { return *m_lock; }
    LinkManager& linkManager() { return *m_linkManager; }
    Proxy& proxy() { return *m_proxy; }
    Picker& picker() { return *m_picker; }

private:
    struct Native;
    std::unique_ptr<Native> m_native;
    std::unique_ptr<QtWindowService> m_windowService;
    std::unique_ptr<QtScreenService> m_screens;
    std::unique_ptr<RenderDrawingControl> m_drawing;
    std::unique_ptr<QtTrayService> m_trayService;
    std::unique_ptr<FileDialogs> m_dialogs;
    std::unique_ptr<IncomingLinks> m_links;
    std::unique_ptr<SingleInstanceLock> m_lock;
    std::unique_ptr<Protocol> m_protocol;
    std::unique_ptr<Window> m_window;
    std::unique_ptr<WindowExtManager> m_windowExt;
    std::unique_ptr<Tray> m_tray;
    std::unique_ptr<AutoLaunch> m_autoLaunch;
    std::unique_ptr<LinkManager> m_linkManager;
    std::unique_ptr<Proxy> m_proxy;
    std::unique_ptr<Picker> m_picker;
};

PlatformServices& platformServices();

// The top-level accessors.
Window& window();
WindowExtManager& windowExtManager();
Tray& tray();
AutoLaunch& autoLaunch();
Protocol& protocol();
SingleInstanceLock& singleInstanceLock();
LinkManager& linkManager();
Proxy& proxy();
Picker& picker();

} // namespace varnel::platform
