/*
 * Works out the helper service's state from two signals, the control tool's answer and the
 * helper's ping, and installs the service when it isn't fully working. Registration starts and
 * ends with that same check: the first result picks the command line, the later ones confirm the
 * outcome. An exception from the check passes through registration to the caller.
 */
#include "platform/service/service_control_helper.h"

#include <QCoro/QCoroTimer>

#include <stdexcept>

#include "common/function.h"
#include "common/print.h"
#include "common/timings.h"
#include "platform/service/helper_service_command.h"

namespace varnel {

ServiceControlHelperService::ServiceControlHelperService(std::unique_ptr<ServiceControlBackend> backend,
                                                         QString helperPath)
    : m_backend(std::move(backend)), m_helperPath(std::move(helperPath)) {}

QCoro::Task<WindowsHelperServiceStatus> ServiceControlHelperService::checkService() {
    const auto query = m_backend->queryService();
    if (!query) {
        throw std::runtime_error("the service control tool could not be run");
    }
    if (query->exitCode != 0) {
        co_return WindowsHelperServiceStatus::none;
    }
    // The text alone isn't enough: a service reported as RUNNING whose helper doesn't answer the
    // ping counts as presence, as does a stopped one. Registration then removes and recreates it
    // instead of leaving it alone.
    if (query->output.find("RUNNING") != std::string::npos) {
        const bool answers = co_await ping();
        if (answers) {
            co_return WindowsHelperServiceStatus::running;
        }
    }
    co_return WindowsHelperServiceStatus::presence;
}

bool ServiceControlHelperService::runas(const QString& file, const QString& parameters) {
    const long long result = m_backend->runas(file, parameters);
    commonPrint().log(QStringLiteral("windows runas: %1 %2 resultCode:%3").arg(file, parameters).arg(result),
                      LogLevel::warning);
    // A result of 33 gives true, 32 gives false.
    return helper_service::shellExecuteSucceeded(result);
}

QCoro::Task<bool> ServiceControlHelperService::registerService() {
    const WindowsHelperServiceStatus status = co_await checkService();
    if (status == WindowsHelperServiceStatus::running) {
        co_return true;
    }
    const auto parameters = helper_service::registerParameters(status == WindowsHelperServiceStatus::presence,
                                                               m_helperPath.toStdWString());
    if (!parameters) {
        // The path would change what the elevated shell runs: no launch at all.
        commonPrint().log(
            QStringLiteral("helper service path refused for an elevated command line: %1").arg(m_helperPath),
            LogLevel::warning);
        co_return false;
    }
    // True here means only that the shell accepted the launch, not that the commands succeeded,
    // hence the polling below. A failed launch still goes through the wait and the polling, then
    // answers false even if the service is found running.
    const bool launched = runas(QStringLiteral("cmd.exe"), QString::fromStdWString(*parameters));
    co_await QCoro::sleepFor(timings().helperRegisterSettle);
    // The elevated launch returns before the installation ends: poll until the service runs. (The
    // callables are named locals: temporaries inside a co_await expression are mishandled by g++ 12.)
    auto check = [this]() { return checkService(); };
    auto notRunning = [](const WindowsHelperServiceStatus& s) {
        return s != WindowsHelperServiceStatus::running;
    };
    QCoro::Task<WindowsHelperServiceStatus> polling =
        retry<WindowsHelperServiceStatus>(check, notRunning, 5, timings().helperRegisterPoll);
    const WindowsHelperServiceStatus last = co_await std::move(polling);
    co_return launched&& last == WindowsHelperServiceStatus::running;
}

} // namespace varnel
