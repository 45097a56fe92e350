#pragma once
// The privileged helper service as the core lifecycle sees it: is it installed and answering, can it
// be installed (elevated), and may the core use TUN. Only Windows has the service; elsewhere the
// platform implementation reports it absent and refuses installation and elevation.

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

#include "common/enums.h"

namespace varnel {

class HelperService {
public:
    // Asks the running helper whether it answers with the expected core digest (GET "/ping").
    using Ping = std::function<QCoro::Task<bool>()>;

    virtual ~HelperService() = default;

    // none: not installed; presence: installed but not running or not answering; running.
    virtual QCoro::Task<WindowsHelperServiceStatus> checkService() = 0;
    // Installs (or re-installs) and starts the service elevated; true when it runs afterwards.
    virtual QCoro::Task<bool> registerService() = 0;
    // Starts a program elevated; true when the shell accepted the launch.
    virtual bool runas(const QString& file, const QString& parameters) = 0;

    // True when the helper service runs and answers.
    QCoro::Task<bool> checkIsAdmin();
    // none: the service already runs; success: it was installed or started now; error: it could not be.
    QCoro::Task<AuthorizeCode> authorizeCore();

    void setPing(Ping ping) { m_ping = std::move(ping); }

protected:
    QCoro::Task<bool> ping();

private:
    Ping m_ping;
};

// This platform's implementation, created on first use.
HelperService& helperService();

} // namespace varnel
