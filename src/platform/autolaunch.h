#pragma once
// Start with the system: the platform's autostart entry for the running executable, and the facade
// that keeps it matched to the user's setting.

#include <QString>

#include <QCoro/QCoroTask>

namespace varnel::platform {

// The platform's start-with-the-system service, configured with the application name and the path of
// the running executable. Write failures throw and reach the caller.
class AutoLaunchService {
public:
    virtual ~AutoLaunchService() = default;
    // Present, naming this executable, and not switched off by the desktop.
    virtual bool isEnabled() = 0;
    virtual void enable() = 0;
    virtual void disable() = 0;
};

// Linux: an XDG autostart entry "<lower-case name>.desktop" in ~/.config/autostart.
class XdgAutoLaunch : public AutoLaunchService {
public:
    // An empty folder means the user's autostart folder ($XDG_CONFIG_HOME/autostart).
    XdgAutoLaunch(QString appName, QString executable, QString autostartDir = {});

    QString entryPath() const;
    bool isEnabled() override;
    void enable() override;
    void disable() override;

    // The entry's text for the executable (its Exec line quotes the path).
    static QString entryContent(const QString& appName, const QString& executable);
    // Whether an entry's text starts this executable: the quoted Exec form written now or the older
    // unquoted one, and neither hidden nor disabled by the desktop.
    static bool entryEnabled(const QString& content, const QString& executable);

private:
    QString m_appName;
    QString m_executable;
    QString m_dir;
};

class AutoLaunch {
public:
    explicit AutoLaunch(AutoLaunchService& service) : m_service(service) {}

    QCoro::Task<bool> isEnable();
    bool enable();
    bool disable();
    // Enables or disables only when the wanted state differs from the current one.
    QCoro::Task<void> updateStatus(bool wanted);

private:
    AutoLaunchService& m_service;
};

} // namespace varnel::platform
