#include "platform/service/helper_service.h"

namespace varnel {

// Awaited results are kept in named locals: g++ 12 mishandles coroutine temporaries inside larger
// expressions around co_await.

QCoro::Task<bool> HelperService::ping() {
    if (!m_ping) {
        co_return false;
    }
    const bool answered = co_await m_ping();
    co_return answered;
}

QCoro::Task<bool> HelperService::checkIsAdmin() {
    const WindowsHelperServiceStatus status = co_await checkService();
    co_return status == WindowsHelperServiceStatus::running;
}

QCoro::Task<AuthorizeCode> HelperService::authorizeCore() {
    const bool admin = co_await checkIsAdmin();
    if (admin) {
        co_return AuthorizeCode::none;
    }
    const bool registered = co_await registerService();
    co_return registered ? AuthorizeCode::success : AuthorizeCode::error;
}

} // namespace varnel
