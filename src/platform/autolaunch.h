#pragma once
// Start with the system: the platform's autostart entry for the running executable, and the facade
// that keeps it matched to the user's setting.

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

#include "common/async_mutex.h"

namespace varnel::platform {

// The platform's start-with-the-system service, configured with the application name and the path of
// the running executable. Its calls run on a worker (a write is synced to disk) and share nothing with
// other threads but its own constant members. Write failures throw and reach the caller.
class AutoLaunchService {
public:
    virtual ~AutoLaunchService() = default;
    // Present, naming this executable, and not switched off by the desktop.
    virtual bool isEnabled() = 0;
    // Writes only what differs from what is there.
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

// The facade: every call reads or writes on a worker, never on the caller's thread.
class AutoLaunch {
public:
    explicit AutoLaunch(std::shared_ptr<AutoLaunchService> service);
    ~AutoLaunch();
    AutoLaunch(const AutoLaunch&) = delete;
    AutoLaunch& operator=(const AutoLaunch&) = delete;

    QCoro::Task<bool> isEnable();
    // Failures raise to the caller.
    QCoro::Task<bool> enable();
    QCoro::Task<bool> disable();
    // Enables or disables only when the wanted state differs from the current one; calls take turns in
    // the order they came. One that cannot be written (a full disk, no permission) is logged with its
    // detail and told to the user; nothing raises.
    QCoro::Task<void> updateStatus(bool wanted);

private:
    std::shared_ptr<AutoLaunchService> m_service; // shared with the worker, which may outlive this
    AsyncMutex m_turns;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace varnel::platform
