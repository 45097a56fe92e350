#pragma once
// The helper service as Windows has it: checked with the service control tool and the helper's own
// ping, installed from an elevated "cmd.exe". The operating-system calls sit behind a backend so the
// sequence can run (and be tested) on any platform.

#include <QString>

#include <memory>
#include <optional>

#include "platform/service/helper_service.h"
#include "platform/service/helper_service_native.h"

namespace varnel {

class ServiceControlBackend {
public:
    virtual ~ServiceControlBackend() = default;
    // "sc query VarnelHelperService"; none when the tool cannot be run.
    virtual std::optional<helper_service::native::ScQuery> queryService() = 0;
    // The shell's elevated launch; its raw result (greater than 32 on success).
    virtual long long runas(const QString& file, const QString& parameters) = 0;
};

class ServiceControlHelperService final : public HelperService {
public:
    ServiceControlHelperService(std::unique_ptr<ServiceControlBackend> backend, QString helperPath);

    // Raises when the service control tool cannot be run.
    QCoro::Task<WindowsHelperServiceStatus> checkService() override;
    QCoro::Task<bool> registerService() override;
    bool runas(const QString& file, const QString& parameters) override;

private:
    std::unique_ptr<ServiceControlBackend> m_backend;
    QString m_helperPath;
};

} // namespace varnel
