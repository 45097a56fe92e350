// The helper service exists only on Windows. Here it is never installed, and installing it or
// elevating a program is refused, so the core always runs as the client's child process.

#include "platform/service/helper_service.h"

#ifndef Q_OS_WIN

namespace varnel {

namespace {
class UnavailableHelperService final : public HelperService {
public:
    QCoro::Task<WindowsHelperServiceStatus> checkService() override { co_return WindowsHelperServiceStatus::none; }
    QCoro::Task<bool> registerService() override { co_return false; }
    bool runas(const QString&, const QString&) override { return false; }
};
} // namespace

HelperService& helperService() {
    static UnavailableHelperService instance;
    return instance;
}

} // namespace varnel

#endif
