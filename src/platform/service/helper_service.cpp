#include "platform/service/helper_service.h"

namespace varnel {

QCoro::Task<bool> HelperService::ping() {
    if (!m_ping) {
        co_return false;
    }
    co_return co_await m_ping();
}

QCoro::Task<bool> HelperService::checkIsAdmin() {
    co_return (co_await checkService()) == WindowsHelperServiceStatus::running;
}

QCoro::Task<AuthorizeCode> HelperService::authorizeCore() {
    if (co_await checkIsAdmin()) {
        co_return AuthorizeCode::none;
    }
    co_return (co_await registerService()) ? AuthorizeCode::success : AuthorizeCode::error;
}

} // namespace varnel
