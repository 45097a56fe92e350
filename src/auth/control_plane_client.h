#pragma once
// Runs one network action of the service account on one route: directly, or through a bootstrap run
// of the core with one bootstrap proxy. The action gets a prepared HTTP client (client user agent,
// JSON bodies, panel time limits, the bound of a panel's answer, redirects not followed) that may
// reach only the allowed hosts; the client is closed and the bootstrap run ended when the action ends,
// whether it succeeded or not.

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "auth/bootstrap_proxy.h"
#include "auth/bootstrap_session.h"
#include "auth/http_client.h"

namespace varnel {

template <typename T> using AuthHttpAction = std::function<QCoro::Task<T>(AuthHttpClient&)>;

class AuthControlPlaneClient {
public:
    AuthControlPlaneClient() = default;
    // The session options of every bootstrap run (tests choose the core here).
    explicit AuthControlPlaneClient(BootstrapSessionOptions sessionOptions)
        : m_sessionOptions(std::move(sessionOptions)) {}

    // The action's result; its error passes through unchanged after the clean-up. allowedHosts holds
    // host names or URLs. A bootstrap route fails with "Bootstrap proxy is invalid." or "Bootstrap
    // proxy requires at least one allowed host." before anything starts, and with the failure of the
    // run's start after cleaning it up.
    template <typename T>
    QCoro::Task<T> run(AuthHttpAction<T> action, QStringList allowedHosts, QString baseUrl,
                       std::optional<AuthBootstrapProxy> bootstrapProxy = std::nullopt) const;

    // The client of a route: the panel settings (answers bounded by kMaxPanelAnswerBytes), the
    // allow-list when hosts are given, and the mixed port of a bootstrap run when given.
    static std::unique_ptr<AuthHttpClient> _buildHttpClient(const QStringList& hosts, const QString& baseUrl,
                                                            std::optional<quint16> mixedPort = std::nullopt);
    // Trimmed, blank ones skipped; a URL gives its host; lower-cased; first-seen order, no repeats.
    // Entries that are not host names or addresses (they would end up in the core's rules) are dropped.
    static QStringList _normalizeHosts(const QStringList& hosts);

    const BootstrapSessionOptions& sessionOptions() const { return m_sessionOptions; }

private:
    template <typename T> static QCoro::Task<T> runOn(AuthHttpClient& client, AuthHttpAction<T> action);

    BootstrapSessionOptions m_sessionOptions;
};

// ---- implementation ------------------------------------------------------------------------------

template <typename T>
QCoro::Task<T> AuthControlPlaneClient::runOn(AuthHttpClient& client, AuthHttpAction<T> action) {
    std::exception_ptr error;
    std::optional<T> result;
    try {
        result.emplace(co_await action(client));
    } catch (...) {
        error = std::current_exception();
    }
    client.close(true);
    if (error) {
        std::rethrow_exception(error);
    }
    co_return std::move(*result);
}

template <typename T>
QCoro::Task<T> AuthControlPlaneClient::run(AuthHttpAction<T> action, QStringList allowedHosts,
                                           QString baseUrl,
                                           std::optional<AuthBootstrapProxy> bootstrapProxy) const {
    const QStringList hosts = _normalizeHosts(allowedHosts);
    if (!bootstrapProxy) {
        std::unique_ptr<AuthHttpClient> client = _buildHttpClient(hosts, baseUrl);
        co_return co_await runOn<T>(*client, std::move(action));
    }
    if (!bootstrapProxy->isUsable()) {
        throw AuthBootstrapError("Bootstrap proxy is invalid.");
    }
    if (hosts.isEmpty()) {
        throw AuthBootstrapError("Bootstrap proxy requires at least one allowed host.");
    }
    auto session = std::make_unique<BootstrapCoreSession>(hosts, *bootstrapProxy, m_sessionOptions);
    std::exception_ptr startError;
    try {
        co_await session->start();
    } catch (...) {
        startError = std::current_exception();
    }
    if (startError) {
        co_await session->dispose();
        std::rethrow_exception(startError);
    }
    std::unique_ptr<AuthHttpClient> client = _buildHttpClient(hosts, baseUrl, session->mixedPort());
    std::exception_ptr error;
    std::optional<T> result;
    try {
        result.emplace(co_await runOn<T>(*client, std::move(action)));
    } catch (...) {
        error = std::current_exception();
    }
    client.reset();
    co_await session->dispose();
    if (error) {
        std::rethrow_exception(error);
    }
    co_return std::move(*result);
}

} // namespace varnel
