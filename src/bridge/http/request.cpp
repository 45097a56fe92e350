#include "bridge/http/request.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTimer>

#include <QCoro/QCoroNetworkReply>

#include "bridge/http/download_guard.h"
#include "bridge/http/failure_reason.h"
#include "bridge/http/http_overrides.h"
#include "bridge/http/version.h"
#include "common/future.h"
#include "common/print.h"
#include "common/redaction.h"
#include "common/timings.h"
#include "common/utils.h"
#include "l10n/app_localizations.h"

namespace varnel {

// ---- responses and cancellation ------------------------------------------------------------------

std::optional<QString> HttpResponse::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return QString::fromUtf8(value);
        }
    }
    return std::nullopt;
}

void CancelToken::cancel() {
    if (m_cancelled) {
        return;
    }
    m_cancelled = true;
    auto callbacks = std::exchange(m_callbacks, {});
    for (auto& callback : callbacks) {
        callback();
    }
}

void CancelToken::onCancel(std::function<void()> callback) {
    if (m_cancelled) {
        callback();
        return;
    }
    m_callbacks.push_back(std::move(callback));
}

// ---- Request -------------------------------------------------------------------------------------

namespace {

// bounded: stopped by the download's size or time bounds (its text is the user's).
enum class FailureKind { none, badStatus, unknown, transport, bounded };

bool isSuccessStatus(int status) {
    return status >= 200 && status < 300;
}

FailureKind classify(const QNetworkReply& reply, int status) {
    if (reply.error() == QNetworkReply::NoError) {
        return isSuccessStatus(status) ? FailureKind::none : FailureKind::badStatus;
    }
    if (status != 0 && !isSuccessStatus(status)) {
        return FailureKind::badStatus;
    }
    switch (reply.error()) {
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::UnknownProxyError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::UnknownServerError:
    case QNetworkReply::ProtocolFailure:
        return FailureKind::unknown;
    default:
        return FailureKind::transport;
    }
}

// A failure of one GET, before the download's mapping to user texts.
class HttpFailure : public NetworkError {
public:
    HttpFailure(FailureKind k, const QString& text, const QString& key = {}, const QString& detail = {})
        : NetworkError(text, key, detail), kind(k) {}
    FailureKind kind;
};

} // namespace

Request::Request() {
    m_browser = OrvaneHttpOverrides::createHttpClient();
    m_download = OrvaneHttpOverrides::createHttpClient();
    m_ipSources = defaultIpSources();
}

Request::~Request() {
    delete m_browser;
    delete m_download;
}

QString Request::currentUserAgent() const {
    if (m_uaProvider) {
        const QString value = m_uaProvider();
        if (!value.trimmed().isEmpty()) {
            return value;
        }
    }
    return ua();
}

QList<IpSource> Request::defaultIpSources() {
    // The hosts are public services answering a GET with the caller's address as JSON, in the order
    // of the race table; each is read by the reader of its reply shape.
    return {
        {QStringLiteral("https://ipwho.is/"), &IpInfo::fromIpCountryCodeJson},
        {QStringLiteral("https://api.myip.com/"), &IpInfo::fromIpCcJson},
        {QStringLiteral("https://ipapi.co/json"), &IpInfo::fromIpCountryCodeJson},
        {QStringLiteral("https://ident.me/json"), &IpInfo::fromIpCcJson},
        {QStringLiteral("http://ip-api.com/json"), &IpInfo::fromQueryCountryCodeJson},
        {QStringLiteral("https://api.ip.sb/geoip"), &IpInfo::fromIpCountryCodeJson},
        {QStringLiteral("https://ipinfo.io/json"), &IpInfo::fromIpCountryJson},
    };
}

QCoro::Task<HttpResponse> Request::get(QNetworkAccessManager* client, QString url, QString userAgent) {
    QNetworkRequest req{QUrl(url)};
    req.setHeader(QNetworkRequest::UserAgentHeader, userAgent);
    // Sent with an empty body (Content-Length: 0, as the account's downloads are): only a request with
    // a body starts from the event loop, after the guard below has been attached, so the guard's
    // read-ahead holds from the first byte (a plain get() starts inside the call).
    QPointer<QNetworkReply> reply = client->sendCustomRequest(req, "GET", QByteArray());
    // A server that stops sending, sends for ever or sends a byte now and then must not hold the
    // caller (an update pass waits for each download in turn) nor fill the memory.
    DownloadGuard* guard = DownloadGuard::watch(
        reply,
        {.maxBytes = kMaxDownloadBytes, .deadline = timings().httpDeadline, .stall = timings().httpStall});
    co_await reply.get();
    if (!reply) {
        throw HttpFailure(FailureKind::unknown, QStringLiteral("request discarded"));
    }
    reply->deleteLater();
    if (const DownloadStop stop = guard->stopped(); stop != DownloadStop::none) {
        throw HttpFailure(FailureKind::bounded, downloadStopText(stop));
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const FailureKind kind = classify(*reply, status);
    if (kind == FailureKind::badStatus) {
        // The body may be the server's own error page: only its status and a line of plain text are told.
        const QVariant type = reply->header(QNetworkRequest::ContentTypeHeader);
        throw HttpFailure(
            kind, QStringLiteral("HTTP status %1").arg(status), QStringLiteral("failureServerAnswered"),
            httpStatusReason(status, guard->takeBody(),
                             type.isValid() ? std::optional<QString>(type.toString()) : std::nullopt));
    }
    if (kind != FailureKind::none) {
        const TransportReason reason = transportReason(*reply);
        throw HttpFailure(kind, reason.words, reason.key, reason.detail);
    }
    HttpResponse response;
    response.statusCode = status;
    response.body = guard->takeBody();
    response.headers = reply->rawHeaderPairs();
    co_return response;
}

QCoro::Task<HttpResponse> Request::getFileResponseForUrl(QString url) {
    try {
        co_return co_await get(m_download, url, currentUserAgent());
    } catch (const std::exception& error) {
        const QString text = QString::fromUtf8(error.what());
        commonPrint().log(QStringLiteral("getFileResponseForUrl error ") + redactUrls(text));
        const auto* failure = dynamic_cast<const HttpFailure*>(&error);
        if (!failure || failure->kind == FailureKind::unknown) {
            throw NetworkError(appLocalizations().unknownNetworkError().toStdString());
        }
        throw NetworkError(*failure);
    }
}

QCoro::Task<HttpResponse> Request::getTextResponseForUrl(QString url) {
    co_return co_await get(m_download, url, currentUserAgent());
}

QCoro::Task<Result<IpInfo>> Request::checkIp(std::shared_ptr<CancelToken> cancel) {
    if (!cancel) {
        cancel = std::make_shared<CancelToken>();
    }
    if (cancel->isCancelled()) {
        co_return Result<IpInfo>::error(QStringLiteral("cancelled"));
    }
    struct Race {
        Completer<Result<IpInfo>> outcome;
        int failures = 0;
        QList<QPointer<QNetworkReply>> replies;
    };
    auto race = std::make_shared<Race>();
    const QList<IpSource> sources = m_ipSources;
    const int count = static_cast<int>(sources.size());
    if (count == 0) {
        co_return Result<IpInfo>{};
    }
    for (const IpSource& source : sources) {
        QNetworkRequest req{QUrl(source.url)};
        req.setHeader(QNetworkRequest::UserAgentHeader, QString::fromLatin1(kBrowserUserAgent));
        QNetworkReply* reply = m_browser->get(req);
        race->replies.append(reply);
        // The whole request, not only its idle time, is bounded, and so is its answer.
        DownloadGuard::watch(
            reply, {.maxBytes = kMaxIpAnswerBytes, .deadline = timings().ipCheck, .collect = false});
        auto reader = source.reader;
        QObject::connect(reply, &QNetworkReply::finished, reply, [race, reply, reader, cancel, count] {
            reply->deleteLater();
            if (race->outcome.isCompleted()) {
                return;
            }
            try {
                const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                if (reply->error() != QNetworkReply::NoError || status != 200) {
                    throw NetworkError("failed");
                }
                const QByteArray body = reply->readAll();
                if (body.isEmpty()) {
                    throw NetworkError("no body");
                }
                const Json json = Json::parse(body.constBegin(), body.constEnd());
                race->outcome.complete(Result<IpInfo>::success(reader(json)));
            } catch (...) {
                ++race->failures;
                if (cancel->isCancelled()) {
                    race->outcome.complete(Result<IpInfo>::error(QStringLiteral("cancelled")));
                } else if (race->failures == count) {
                    race->outcome.complete(Result<IpInfo>{});
                }
            }
        });
    }
    cancel->onCancel([race] {
        for (const auto& reply : std::as_const(race->replies)) {
            if (reply && reply->isRunning()) {
                reply->abort();
            }
        }
        // Replies that already ended leave nothing to abort; the caller still gets its answer.
        if (!race->outcome.isCompleted()) {
            race->outcome.complete(Result<IpInfo>::error(QStringLiteral("cancelled")));
        }
    });
    const auto result = co_await race->outcome.future();
    cancel->cancel();
    co_return result.value_or(Result<IpInfo>{});
}

QCoro::Task<std::optional<Json>> Request::checkForUpdate(bool allowBackendLookup) {
    if (!m_updateHooks.supportsAppUpdate || !m_updateHooks.supportsAppUpdate() ||
        !m_updateHooks.loadManifest || !m_updateHooks.hasNewerVersion) {
        co_return std::nullopt;
    }
    try {
        const auto manifest = co_await m_updateHooks.loadManifest(allowBackendLookup);
        if (!manifest) {
            co_return std::nullopt;
        }
        if (m_updateHooks.hasNewerVersion(*manifest, fullVersion(packageInfo().value_or(PackageInfo{})))) {
            co_return manifest;
        }
    } catch (...) {
        commonPrint().log(QStringLiteral("checkForUpdate failed"), LogLevel::warning);
    }
    co_return std::nullopt;
}

Request& request() {
    static Request* instance = new Request();
    return *instance;
}

} // namespace varnel
