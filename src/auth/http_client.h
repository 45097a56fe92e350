#pragma once
// The HTTP client of the service account: one object per endpoint visit, closed right after, so no
// connection or proxy choice carries over between routes. Requests go to paths under a base URL
// (or to absolute URLs); responses with a status below 500 reach the caller whatever they say,
// redirects are not followed unless the client is made to, and every wait has its own limit (connecting,
// sending, receiving), the whole request a deadline and its answer a size bound (DownloadGuard).
// An answer is decoded (JSON parsed, text decoded) once, on a worker: whatever it holds, the caller's
// thread only takes the value.
//
// Certificates are always checked: nothing in this client ignores a TLS error.
//
// Routing: with a mixed port (a bootstrap run of the core) every request goes through that port
// except those to 127.0.0.1 and localhost; without one, requests follow the process-wide rule of the
// client (OrvaneHttpOverrides). With an allow-list, a request to any other host fails before any
// network access with "Blocked by bootstrap host allowlist.".

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "bridge/http/download_guard.h"
#include "common/enums.h"
#include "common/errors.h"
#include "common/timings.h"
#include "models/json.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace varnel {

// Why a request failed: its time limits, the transport, a status of 500 or more, the client closed, a
// body cut at the client's size bound.
VARNEL_ENUM(AuthHttpErrorType, connectionTimeout, sendTimeout, receiveTimeout, badCertificate, badResponse,
            cancel, connectionError, unknown, tooLarge)

enum class AuthResponseType { json, plain, bytes };

using AuthHttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct AuthHttpResponse {
    int statusCode = 0; // 0: the response carried no status
    QByteArray body;
    // json: the decoded body (the text itself when it is not JSON, null when empty); plain: the body
    // as text; bytes: null.
    Json data;
    // json: whether the body is JSON (its value in data); none for plain and bytes, whose bodies the
    // client does not judge.
    std::optional<bool> bodyIsJson;
    AuthHttpHeaders headers;
    QUrl url;

    // The first header of that name (any case), none when absent.
    std::optional<QString> header(const QByteArray& name) const;
    QString text() const { return QString::fromUtf8(body); }
};

// message() and what() are English words the failure rules read. A failure of a kind the client names
// (a transport failure, a failing status, a time limit) carries the catalogue sentence the user is
// told instead, with its data (a host, the status and a line of the body) after it.
class AuthHttpError : public std::runtime_error, public KeyedFailure {
public:
    AuthHttpError(AuthHttpErrorType type, const QString& message, QUrl requestUrl,
                  std::optional<AuthHttpResponse> response = std::nullopt, const QString& key = {},
                  QString detail = {});

    // An answer the operation refuses (a failure payload, a redirect): the type unknown, no message
    // of its own, the operation's text as the error text, the reply kept.
    static AuthHttpError refused(const QString& errorText, QUrl requestUrl,
                                 std::optional<AuthHttpResponse> response = std::nullopt);

    AuthHttpErrorType type() const { return m_type; }
    // Never holds a whole URL: URLs in it are cut to their scheme and host. Empty for a refusal.
    QString message() const { return m_message; }
    QUrl requestUrl() const { return m_url; }
    const std::optional<AuthHttpResponse>& response() const { return m_response; }

private:
    AuthHttpErrorType m_type;
    QString m_message;
    QUrl m_url;
    std::optional<AuthHttpResponse> m_response;
};

struct AuthHttpLimits {
    Millis connect{5000};
    Millis send{5000};
    Millis receive{10000};
    // The whole request, however steadily its answer trickles in; 0: Timings::httpDeadline.
    Millis total{0};
};

struct AuthHttpClientOptions {
    QString baseUrl;
    AuthHttpHeaders headers;
    AuthHttpLimits limits;
    QByteArray contentType = "application/json";
    AuthResponseType responseType = AuthResponseType::json;
    // Lower-case host names; empty: any host.
    QStringList allowedHosts;
    // The local mixed port of a bootstrap run; none: the process-wide rule.
    std::optional<quint16> mixedPort;
    // A reply body larger than this fails as it arrives instead of filling the memory.
    qint64 maxBodyBytes = kMaxDownloadBytes;
    // Redirects followed (never from https to http); 0: a redirect comes back as the response.
    // Keep 0 for a client with an allow-list, which is checked on the first URL only.
    int maxRedirects = 0;
};

// What one request adds to the client's defaults.
struct AuthHttpRequest {
    AuthHttpHeaders headers;
    QList<QPair<QString, QString>> query;
    std::optional<AuthResponseType> responseType;
    std::optional<QByteArray> contentType;
    std::optional<qint64> maxBodyBytes;
    // The whole request; none: the client's.
    std::optional<Millis> total;
};

inline constexpr const char* kBootstrapAllowlistMessage = "Blocked by bootstrap host allowlist.";

// The bound of a panel's JSON answer (sign-in, account, plan, notices, links, invites, versions).
// Such an answer holds a few KiB, a long list of notices some hundreds; a larger one is no answer of
// the panel and fails as too large before anything of it is read. The larger documents (the remote
// configuration, rule sources, subscriptions) ask for their own bounds.
inline constexpr qint64 kMaxPanelAnswerBytes = 1024 * 1024;

// Called on the thread that is about to parse an answer as JSON, so a test can tell where answers
// are parsed; none by default. Set it while no request is in flight.
void setAuthJsonDecodeWatch(std::function<void()> watch);

class AuthHttpClient {
public:
    // A request whose answer a worker decodes (http_client.cpp).
    struct PendingDecode;

    explicit AuthHttpClient(AuthHttpClientOptions options);
    // Closes with force.
    ~AuthHttpClient();
    AuthHttpClient(const AuthHttpClient&) = delete;
    AuthHttpClient& operator=(const AuthHttpClient&) = delete;

    QCoro::Task<AuthHttpResponse> get(QString path, AuthHttpRequest request = {});
    // The body as JSON with the client's content type.
    QCoro::Task<AuthHttpResponse> postJson(QString path, Json body, AuthHttpRequest request = {});
    // The fields as "application/x-www-form-urlencoded".
    QCoro::Task<AuthHttpResponse> postForm(QString path, QList<QPair<QString, QString>> fields,
                                           AuthHttpRequest request = {});
    QCoro::Task<AuthHttpResponse> send(QByteArray method, QString path, QByteArray body,
                                       AuthHttpRequest request = {});

    // An absolute path is used as it is; anything else is appended to the base URL.
    QUrl resolve(const QString& path, const QList<QPair<QString, QString>>& query = {}) const;
    // Refuses new requests; with force, the requests in flight fail with the type cancel.
    void close(bool force = false);
    bool isClosed() const { return m_closed; }
    const AuthHttpClientOptions& options() const { return m_options; }

    // Ends every request in flight in the process (they fail with the type cancel, and their clients
    // take no new one): for whoever is about to take away what the account's requests write to (a
    // test rig ending its settings store). A cancelled caller may try its next route at once with a
    // new client; that one is closed at the next turn of the event loop, once its request has reached
    // the network (a reply aborted before its queued start ran still started afterwards, and the
    // process crashed in that queued call). Completes when nothing is in flight, or after a bounded
    // number of turns (a caller that retries for ever); answers whether nothing is. UI thread, as
    // every client.
    static QCoro::Task<bool> endAllRequests();
    static int requestsInFlight();

private:
    // Closes with force every client made before the call; answers the requests still in flight.
    static int closeAll();

    AuthHttpClientOptions m_options;
    std::unique_ptr<QNetworkAccessManager> m_manager;
    QSet<QNetworkReply*> m_active;
    // Requests whose answers are being decoded (in flight too).
    QHash<PendingDecode*, std::shared_ptr<PendingDecode>> m_decoding;
    bool m_closed = false;
    quint64 m_serial = 0; // the order of construction in the process
};

} // namespace varnel
