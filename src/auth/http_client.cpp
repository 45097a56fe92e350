#include "auth/http_client.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrlQuery>

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTimer>

#include "auth/json_values.h"
#include "bridge/http/download_guard.h"
#include "bridge/http/failure_reason.h"
#include "bridge/http/http_overrides.h"
#include "bridge/http/url_text.h"
#include "common/future.h"
#include "common/worker.h"

namespace varnel {

namespace auth_http_detail {

// An answer as its worker decoded it.
struct DecodedBody {
    Json data;
    std::optional<bool> isJson;
};

} // namespace auth_http_detail

using auth_http_detail::DecodedBody;

// A request whose answer a worker decodes, shared by the request, its client and the worker (each may
// end before the others): `done` is completed by the worker, with the value in place, or empty by a
// forced close.
struct AuthHttpClient::PendingDecode {
    Completer<bool> done;
    std::optional<DecodedBody> value;
};

namespace {

// Every request to the mixed port of a bootstrap run, except loopback ones.
class MixedPortProxyFactory : public QNetworkProxyFactory {
public:
    explicit MixedPortProxyFactory(quint16 port) : m_port(port) {}
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        if (query.queryType() != QNetworkProxyQuery::UrlRequest) {
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        }
        const QString host = query.url().host().toLower();
        if (host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost")) {
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        }
        return {QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), m_port)};
    }

private:
    quint16 m_port;
};

// The clients alive in the process (UI thread), for closeAll, and the serial of the last one made.
QSet<AuthHttpClient*>& liveClients() {
    static QSet<AuthHttpClient*> clients;
    return clients;
}

quint64& lastClientSerial() {
    static quint64 serial = 0;
    return serial;
}

// The phase a request is in, for its time limits.
enum class Phase { connecting, sending, receiving };

// Watches one reply: the limit of its current phase, and aborts the reply when it is passed (the size
// of the body and the deadline of the whole request are the DownloadGuard's). The network stack of this Qt
// version says when a secure connection is up (encrypted) and when a body goes out (upload progress), but not
// when a plain connection is made or a request without a body is sent: for those the first wait covers
// connecting and receiving together and counts as receiving.
class ReplyWatch : public QObject {
public:
    ReplyWatch(QNetworkReply* reply, const AuthHttpLimits& limits, bool secure, bool hasBody)
        : QObject(reply), m_reply(reply), m_limits(limits), m_secure(secure), m_hasBody(hasBody) {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &ReplyWatch::expired);
        connect(reply, &QNetworkReply::encrypted, this,
                [this] { enter(m_hasBody ? Phase::sending : Phase::receiving); });
        connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64 total) {
            if (sent <= 0) {
                return;
            }
            if (sent >= total) {
                enter(Phase::receiving);
            } else if (m_phase == Phase::connecting) {
                enter(Phase::sending);
            }
        });
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] { enter(Phase::receiving); });
        connect(reply, &QNetworkReply::downloadProgress, this, [this] { enter(Phase::receiving); });
        m_timer.start(m_secure || m_hasBody ? m_limits.connect : m_limits.connect + m_limits.receive);
    }

    std::optional<AuthHttpErrorType> timedOut() const { return m_timedOut; }
    Millis limitOf(AuthHttpErrorType type) const {
        return type == AuthHttpErrorType::connectionTimeout ? m_limits.connect
               : type == AuthHttpErrorType::sendTimeout     ? m_limits.send
                                                            : m_limits.receive;
    }

private:
    void enter(Phase phase) {
        // Receiving restarts its limit with every sign of progress; the earlier phases only move on.
        if (static_cast<int>(phase) < static_cast<int>(m_phase) ||
            (phase == m_phase && phase != Phase::receiving)) {
            return;
        }
        m_phase = phase;
        m_timer.start(phase == Phase::sending ? m_limits.send : m_limits.receive);
    }
    void expired() {
        if (m_phase == Phase::connecting) {
            m_timedOut = m_secure || m_hasBody ? AuthHttpErrorType::connectionTimeout
                                               : AuthHttpErrorType::receiveTimeout;
        } else {
            m_timedOut = m_phase == Phase::sending ? AuthHttpErrorType::sendTimeout
                                                   : AuthHttpErrorType::receiveTimeout;
        }
        m_reply->abort();
    }

    QNetworkReply* m_reply;
    AuthHttpLimits m_limits;
    bool m_secure;
    bool m_hasBody;
    QTimer m_timer;
    Phase m_phase = Phase::connecting;
    std::optional<AuthHttpErrorType> m_timedOut;
};

std::function<void()>& jsonDecodeWatch() {
    static std::function<void()> watch;
    return watch;
}

// Runs on a worker: an answer may hold up to its bound of text, which would keep the caller's thread
// for a good part of a second (and an object of many keys far longer).
DecodedBody decodeBody(const QByteArray& body, AuthResponseType type) {
    switch (type) {
    case AuthResponseType::bytes:
        return {};
    case AuthResponseType::plain:
        return {QString::fromUtf8(body).toStdString(), std::nullopt};
    case AuthResponseType::json:
        break;
    }
    if (body.trimmed().isEmpty()) {
        return {nullptr, false};
    }
    if (const std::function<void()>& watch = jsonDecodeWatch()) {
        watch();
    }
    Json decoded = auth::parseJsonBounded(body.constData(), body.constData() + body.size());
    if (decoded.is_discarded()) {
        // Not JSON (an HTML page, a plain message): the text, for the caller to judge.
        return {QString::fromUtf8(body).toStdString(), false};
    }
    return {std::move(decoded), true};
}

// The worker's value is put in place and then `done` completed, unless a forced close completed it
// (empty) first: a late value is dropped.
QCoro::Task<void> decodeOnWorker(QByteArray body, AuthResponseType type,
                                 std::shared_ptr<AuthHttpClient::PendingDecode> pending) {
    auto decode = [body = std::move(body), type] { return decodeBody(body, type); };
    std::exception_ptr error;
    try {
        DecodedBody value = co_await runOnWorker(std::move(decode));
        if (!pending->done.isCompleted()) {
            pending->value = std::move(value);
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (pending->done.isCompleted()) {
        co_return;
    }
    if (error) {
        pending->done.completeError(error);
    } else {
        pending->done.complete(true);
    }
}

QString phaseName(AuthHttpErrorType type) {
    return type == AuthHttpErrorType::connectionTimeout ? QStringLiteral("connecting")
           : type == AuthHttpErrorType::sendTimeout     ? QStringLiteral("sending the request")
                                                        : QStringLiteral("receiving the response");
}

AuthHttpErrorType transportType(const QNetworkReply& reply) {
    switch (reply.error()) {
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::UnknownProxyError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
        return AuthHttpErrorType::unknown;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return AuthHttpErrorType::connectionTimeout;
    default:
        return AuthHttpErrorType::connectionError;
    }
}

bool hasHeader(const AuthHttpHeaders& headers, const QByteArray& name) {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

void setAuthJsonDecodeWatch(std::function<void()> watch) {
    jsonDecodeWatch() = std::move(watch);
}

std::optional<QString> AuthHttpResponse::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return QString::fromUtf8(value);
        }
    }
    return std::nullopt;
}

AuthHttpError::AuthHttpError(AuthHttpErrorType type, const QString& message, QUrl requestUrl,
                             std::optional<AuthHttpResponse> response, const QString& key, QString detail)
    : std::runtime_error(redactUrls(message).toStdString())
    , KeyedFailure(key, std::move(detail))
    , m_type(type)
    , m_message(redactUrls(message))
    , m_url(std::move(requestUrl))
    , m_response(std::move(response)) {}

AuthHttpError AuthHttpError::refused(const QString& errorText, QUrl requestUrl,
                                     std::optional<AuthHttpResponse> response) {
    AuthHttpError error(AuthHttpErrorType::unknown, errorText, std::move(requestUrl), std::move(response));
    error.m_message.clear();
    return error;
}

AuthHttpClient::AuthHttpClient(AuthHttpClientOptions options)
    : m_options(std::move(options)), m_manager(std::make_unique<QNetworkAccessManager>()) {
    if (m_options.mixedPort) {
        // The manager owns the factory; an explicit factory also keeps proxies of the environment out.
        m_manager->setProxyFactory(new MixedPortProxyFactory(*m_options.mixedPort));
    } else {
        OrvaneHttpOverrides::applyTo(m_manager.get());
    }
    m_manager->setRedirectPolicy(m_options.maxRedirects > 0 ? QNetworkRequest::NoLessSafeRedirectPolicy
                                                            : QNetworkRequest::ManualRedirectPolicy);
    m_serial = ++lastClientSerial();
    liveClients().insert(this);
}

AuthHttpClient::~AuthHttpClient() {
    liveClients().remove(this);
    close(true);
    // A time limit or the size check aborts a reply from inside a signal of its watch; the request
    // resumes right there, and its caller may end this client before that signal has returned.
    // Destroying the manager (and with it the reply and its watch) then would pull the signal's
    // sender away under it: they go once control is back in the event loop.
    if (QCoreApplication::instance()) {
        m_manager.release()->deleteLater();
    }
}

void AuthHttpClient::close(bool force) {
    m_closed = true;
    if (!force) {
        return;
    }
    // Aborting finishes a reply at once and resumes its request, which takes it out of the set; so does
    // ending a decode, which drops the worker's value when it comes. A request resumed so may end this
    // client on its way out: what the loops go through is taken first, and nothing of the client is
    // read after the first of them.
    const QList<QNetworkReply*> active(m_active.cbegin(), m_active.cend());
    const QList<std::shared_ptr<PendingDecode>> decoding = m_decoding.values();
    for (QNetworkReply* reply : active) {
        reply->setProperty("varnelCancelled", true);
        reply->abort();
    }
    for (const std::shared_ptr<PendingDecode>& pending : decoding) {
        safeCompleter(pending->done);
    }
}

int AuthHttpClient::requestsInFlight() {
    int count = 0;
    for (const AuthHttpClient* client : std::as_const(liveClients())) {
        count += static_cast<int>(client->m_active.size() + client->m_decoding.size());
    }
    return count;
}

int AuthHttpClient::closeAll() {
    // Closing one resumes its callers at once, which may end other clients or make new ones; one
    // made meanwhile may even take the address of one that ended, hence the serial.
    const quint64 last = lastClientSerial();
    const QList<AuthHttpClient*> clients(liveClients().cbegin(), liveClients().cend());
    for (AuthHttpClient* client : clients) {
        if (liveClients().contains(client) && client->m_serial <= last) {
            client->close(true);
        }
    }
    return requestsInFlight();
}

QCoro::Task<bool> AuthHttpClient::endAllRequests() {
    constexpr int kTurns = 100;
    for (int turn = 0; turn < kTurns; ++turn) {
        // A request sent in the caller's own turn reaches the network first.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (closeAll() == 0) {
            co_return true;
        }
    }
    co_return requestsInFlight() == 0;
}

QUrl AuthHttpClient::resolve(const QString& path, const QList<QPair<QString, QString>>& query) const {
    QUrl url(path.trimmed(), QUrl::StrictMode);
    if (url.scheme().isEmpty()) {
        QString base = m_options.baseUrl.trimmed();
        while (base.endsWith(QLatin1Char('/'))) {
            base.chop(1);
        }
        QString relative = path.trimmed();
        if (!relative.isEmpty() && !relative.startsWith(QLatin1Char('/'))) {
            relative.prepend(QLatin1Char('/'));
        }
        url = QUrl(base + relative, QUrl::StrictMode);
    }
    if (!query.isEmpty()) {
        QUrlQuery q(url);
        for (const auto& [key, value] : query) {
            q.addQueryItem(QString::fromUtf8(QUrl::toPercentEncoding(key)),
                           QString::fromUtf8(QUrl::toPercentEncoding(value)));
        }
        url.setQuery(q);
    }
    return url;
}

QCoro::Task<AuthHttpResponse> AuthHttpClient::get(QString path, AuthHttpRequest request) {
    return send("GET", std::move(path), QByteArray(), std::move(request));
}

QCoro::Task<AuthHttpResponse> AuthHttpClient::postJson(QString path, Json body, AuthHttpRequest request) {
    return send("POST", std::move(path), QByteArray::fromStdString(body.dump()), std::move(request));
}

QCoro::Task<AuthHttpResponse> AuthHttpClient::postForm(QString path, QList<QPair<QString, QString>> fields,
                                                       AuthHttpRequest request) {
    QUrlQuery form;
    for (const auto& [key, value] : fields) {
        form.addQueryItem(QString::fromUtf8(QUrl::toPercentEncoding(key)),
                          QString::fromUtf8(QUrl::toPercentEncoding(value)));
    }
    request.contentType = QByteArrayLiteral("application/x-www-form-urlencoded");
    return send("POST", std::move(path), form.query(QUrl::FullyEncoded).toUtf8(), std::move(request));
}

QCoro::Task<AuthHttpResponse> AuthHttpClient::send(QByteArray method, QString path, QByteArray body,
                                                   AuthHttpRequest request) {
    const QUrl url = resolve(path, request.query);
    if (m_closed) {
        throw AuthHttpError(AuthHttpErrorType::cancel, QStringLiteral("The HTTP client is closed."), url);
    }
    if (!url.isValid() || url.host().isEmpty()) {
        throw AuthHttpError(AuthHttpErrorType::unknown, QStringLiteral("Invalid request URL: ") + path, url);
    }
    if (!m_options.allowedHosts.isEmpty() &&
        !m_options.allowedHosts.contains(url.host().trimmed().toLower())) {
        // Refused before any connection is made.
        throw AuthHttpError(AuthHttpErrorType::unknown, QString::fromLatin1(kBootstrapAllowlistMessage), url);
    }

    QNetworkRequest req(url);
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) {
        // Stated rather than left to the default: the peer's certificate must verify.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        req.setSslConfiguration(tls);
    }
    if (m_options.maxRedirects > 0 && m_options.allowedHosts.isEmpty()) {
        req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        req.setMaximumRedirectsAllowed(m_options.maxRedirects);
    } else {
        req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    }
    for (const auto& [name, value] : m_options.headers) {
        req.setRawHeader(name, value);
    }
    for (const auto& [name, value] : request.headers) {
        req.setRawHeader(name, value);
    }
    if (!body.isEmpty() && !hasHeader(request.headers, "content-type")) {
        req.setRawHeader("Content-Type", request.contentType.value_or(m_options.contentType));
    }

    QNetworkReply* reply = m_manager->sendCustomRequest(req, method, body);
    const qint64 maxBody = request.maxBodyBytes.value_or(m_options.maxBodyBytes);
    const bool secure = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    auto* watch = new ReplyWatch(reply, m_options.limits, secure, !body.isEmpty());
    const Millis deadline = request.total.value_or(
        m_options.limits.total.count() > 0 ? m_options.limits.total : timings().httpDeadline);
    DownloadGuard* bounds = DownloadGuard::watch(reply, {.maxBytes = maxBody, .deadline = deadline});
    m_active.insert(reply);
    QPointer<QNetworkReply> guard(reply);
    co_await reply;
    m_active.remove(reply);
    if (!guard) {
        throw AuthHttpError(AuthHttpErrorType::cancel, QStringLiteral("The request was cancelled."), url);
    }
    reply->deleteLater();

    if (reply->property("varnelCancelled").toBool()) {
        throw AuthHttpError(AuthHttpErrorType::cancel, QStringLiteral("The request was cancelled."), url);
    }
    if (const auto timeout = watch->timedOut()) {
        throw AuthHttpError(*timeout,
                            QStringLiteral("The request to %1 timed out while %2 (limit %3 ms)")
                                .arg(urlOrigin(url), phaseName(*timeout))
                                .arg(watch->limitOf(*timeout).count()),
                            url, std::nullopt, QStringLiteral("failureServerTimedOut"));
    }
    if (bounds->stopped() == DownloadStop::deadline) {
        throw AuthHttpError(AuthHttpErrorType::receiveTimeout,
                            QStringLiteral("The request to %1 did not complete within %2 ms")
                                .arg(urlOrigin(url))
                                .arg(deadline.count()),
                            url, std::nullopt, QStringLiteral("downloadTimedOut"));
    }
    if (bounds->stopped() == DownloadStop::tooLarge) {
        throw AuthHttpError(
            AuthHttpErrorType::tooLarge,
            QStringLiteral("The response of %1 is larger than %2 bytes").arg(urlOrigin(url)).arg(maxBody),
            url);
    }

    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
    if (status <= 0) {
        // In words the failure classification of the account layer recognises.
        const TransportReason reason = transportReason(*reply);
        throw AuthHttpError(transportType(*reply), reason.words, url, std::nullopt, reason.key,
                            reason.detail);
    }
    AuthHttpResponse response;
    response.statusCode = status;
    response.body = bounds->takeBody();
    if (response.body.size() > maxBody) {
        throw AuthHttpError(
            AuthHttpErrorType::tooLarge,
            QStringLiteral("The response of %1 is larger than %2 bytes").arg(urlOrigin(url)).arg(maxBody),
            url);
    }
    for (const auto& [name, value] : reply->rawHeaderPairs()) {
        response.headers.append({name, value});
    }
    response.url = url;
    const AuthResponseType type = request.responseType.value_or(m_options.responseType);
    DecodedBody decoded;
    if (type == AuthResponseType::bytes || response.body.isEmpty()) {
        decoded = decodeBody(response.body, type);
    } else {
        // The request stays in flight while it is decoded: a forced close (the client's end among
        // them) resumes it at once as cancelled, as it does a request still waiting for its reply, so
        // the client is alive whenever the decoded value arrives here.
        auto pending = std::make_shared<PendingDecode>();
        m_decoding.insert(pending.get(), pending);
        decodeOnWorker(response.body, type, pending); // not awaited: see above
        std::optional<bool> done;
        std::exception_ptr failed; // the worker's own failure (out of memory, say)
        try {
            done = co_await pending->done.future();
        } catch (...) {
            failed = std::current_exception();
        }
        m_decoding.remove(pending.get());
        if (failed) {
            std::rethrow_exception(failed);
        }
        if (!done) {
            throw AuthHttpError(AuthHttpErrorType::cancel, QStringLiteral("The request was cancelled."), url);
        }
        decoded = std::move(*pending->value);
    }
    response.data = std::move(decoded.data);
    response.bodyIsJson = decoded.isJson;
    if (status >= 500) {
        // The body may be an error page of a proxy in front of the server: only its status and a line
        // of plain text are told.
        const QString reason = httpStatusReason(status, response.body, response.header("content-type"));
        throw AuthHttpError(
            AuthHttpErrorType::badResponse,
            QStringLiteral("The server %1 answered with status %2").arg(urlOrigin(url)).arg(status), url,
            std::move(response), QStringLiteral("failureServerAnswered"), reason);
    }
    co_return response;
}

} // namespace varnel
