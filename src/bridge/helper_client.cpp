/*
 * Talks to a helper service on loopback over plain HTTP and reduces each answer to a yes or no.
 * The ping, start and stop calls all go through request(), which builds the URL, sends it with the
 * client's own network manager and resumes once the reply has finished. It hands back the HTTP
 * status and body, with status 0 standing for no HTTP answer at all, and each caller accepts only
 * 200 with the body it expects.
 */
#include "bridge/helper_client.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include <QCoro/QCoroNetworkReply>

#include "common/timings.h"
#include "models/json.h"

namespace varnel {

const char* const HelperServiceClient::kUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 "
    "Safari/537.36";

HelperServiceClient::HelperServiceClient(quint16 port)
    : m_port(port), m_manager(std::make_unique<QNetworkAccessManager>()) {
    // The helper sits on loopback: never through an environment or application proxy.
    m_manager->setProxy(QNetworkProxy::NoProxy);
}

HelperServiceClient::~HelperServiceClient() = default;

QCoro::Task<std::pair<int, QByteArray>> HelperServiceClient::request(QByteArray verb, QString path,
                                                                     QByteArray body) {
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_port);
    // The path needs its leading slash: QUrl treats a URL with a host and a relative path as
    // invalid.
    url.setPath(path);
    QNetworkRequest req(url);
    req.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(kUserAgent));
    req.setTransferTimeout(static_cast<int>(timings().helperRequest.count()));
    if (!body.isEmpty()) {
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    }
    // The reply belongs to the manager and may be deleted while the coroutine is suspended; the
    // QPointer then turns null, which is checked after the wait.
    QPointer<QNetworkReply> reply = m_manager->sendCustomRequest(req, verb, body);
    co_await qCoro(reply.data()).waitForFinished();
    if (!reply) {
        co_return std::pair<int, QByteArray>{0, {}};
    }
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Qt also reports an error for answers such as 404 or 500, but those carry a status, so they
    // pass on with their body and the callers turn them down for not being 200.
    if (reply->error() != QNetworkReply::NoError && status == 0) {
        co_return std::pair<int, QByteArray>{0, {}};
    }
    co_return std::pair<int, QByteArray>{status, reply->readAll()};
}

QCoro::Task<bool> HelperServiceClient::pingHelper(QString expectedDigest) {
    auto [status, body] = co_await request(QByteArrayLiteral("GET"), QStringLiteral("/ping"), {});
    // An empty expected digest never matches; otherwise a 200 with an empty body would count as
    // the right core.
    co_return status == 200 && !expectedDigest.isEmpty() && QString::fromUtf8(body) == expectedDigest;
}

QCoro::Task<bool> HelperServiceClient::startCoreByHelper(QString arg, QString path) {
    Json body = Json::object();
    body["path"] = path;
    body["arg"] = arg;
    auto [status, reply] = co_await request(QByteArrayLiteral("POST"), QStringLiteral("/start"),
                                            QByteArray::fromStdString(body.dump()));
    co_return status == 200 && reply.isEmpty();
}

QCoro::Task<bool> HelperServiceClient::stopCoreByHelper() {
    auto [status, reply] = co_await request(QByteArrayLiteral("POST"), QStringLiteral("/stop"), {});
    co_return status == 200 && reply.isEmpty();
}

} // namespace varnel
