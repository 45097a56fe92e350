// The platform's helper service. It exists only on Windows; elsewhere it is never installed, and
// installing it or elevating a program is refused, so the core always runs as the client's child.

#include "platform/service/helper_service.h"

#ifndef Q_OS_WIN

namespace varnel {

namespace {
class UnavailableHelperService final : public HelperService {
public:
    QCoro::Task<WindowsHelperServiceStatus> checkService() override {
        co_return WindowsHelperServiceStatus::none;
    }
    QCoro::Task<bool> registerService() override { co_return false; }
    bool runas(const QString&, const QString&) override { return false; }
};
} // namespace

HelperService& helperService() {
    static UnavailableHelperService instance;
    return instance;
}

} // namespace varnel

#else

#include "common/app_path.h"
#include "platform/service/service_control_helper.h"

namespace varnel {

namespace {
class WindowsBackend final : public ServiceControlBackend {
public:
    std::optional<helper_service::native::ScQuery> queryService() override {
        return helper_service::native::queryService();
    }
    long long runas(const QString& file, const QString& parameters) override {
        return helper_service::native::runas(file.toStdWString(), parameters.toStdWString());
    }
};
} // namespace

HelperService& helperService() {
    static ServiceControlHelperService instance(std::make_unique<WindowsBackend>(), appPath().helperPath());
    return instance;
}

} // namespace varnel

#endif
