#pragma once
// The client's own HTTP access: a browser client (fixed desktop-browser user agent; IP check and
// helper-service calls) and a download client (the controller's current user agent at each request;
// profiles and texts from URLs). Both follow the process-wide routing rule of OrvaneHttpOverrides.

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "common/errors.h"
#include "models/json.h"
#include "models/reported.h"

class QNetworkAccessManager;

namespace varnel {

// A download failure. Without a catalogue key its message is the text shown to the user; with one
// (a server's failing status, a kind of transport failure the client names) the message holds the
// English words for the log, and the user is told the key's sentence with the detail after it.
class NetworkError : public std::runtime_error, public KeyedFailure {
public:
    using std::runtime_error::runtime_error;
    NetworkError(const QString& text, const QString& key, QString detail)
        : std::runtime_error(text.toStdString()), KeyedFailure(key, std::move(detail)) {}
};

struct HttpResponse {
    int statusCode = 0;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;

    // The value of a header (name compared in any case), none when absent.
    std::optional<QString> header(const QByteArray& name) const;
    QString text() const { return QString::fromUtf8(body); }
};

// Shared by the caller and a running IP check; cancel() aborts every request of the check.
class CancelToken {
public:
    void cancel();
    bool isCancelled() const { return m_cancelled; }
    // Runs the callback at cancellation (at once when already cancelled).
    void onCancel(std::function<void()> callback);

private:
    bool m_cancelled = false;
    std::vector<std::function<void()>> m_callbacks;
};

// One public IP-information service: its URL and the reader of its JSON reply.
struct IpSource {
    QString url;
    std::function<IpInfo(const Json&)> reader;
};

class Request {
public:
    static constexpr const char* kBrowserUserAgent =
        "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
        "Chrome/120.0.0.0 Safari/537.36";

    Request();
    ~Request();
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    // The body as bytes with the headers. Raises NetworkError with the catalogue text of
    // unknownNetworkError, or told by a catalogue key: a status that is no success (named with its
    // reason phrase and a line of a plain-text body) or a transport failure of a kind the client names;
    // else the transport's own text.
    QCoro::Task<HttpResponse> getFileResponseForUrl(QString url);
    // The body as text; failures pass through as NetworkError with the transport's text.
    QCoro::Task<HttpResponse> getTextResponseForUrl(QString url);

    // Races the IP sources: the first parsed reply wins; all failing answers success with no data; a
    // cancellation by the caller answers error "cancelled". Every source is bounded by timings().ipCheck,
    // and its answer by kMaxIpAnswerBytes (a larger one fails unread).
    QCoro::Task<Result<IpInfo>> checkIp(std::shared_ptr<CancelToken> cancel = {});
    // An address-check service answers with an address, a country and a few details: about a KiB. The
    // answer is parsed where it arrives, on the UI thread, so it must stay far from anything that could
    // hold that thread for a frame.
    static constexpr qint64 kMaxIpAnswerBytes = 16 * 1024;

    // The application update check, wired by the account layer. Never raises; none when updates are
    // not supported, no manifest is known or it is not newer than the running version.
    struct UpdateHooks {
        std::function<bool()> supportsAppUpdate;
        std::function<QCoro::Task<std::optional<Json>>(bool allowBackendLookup)> loadManifest;
        std::function<bool(const Json& manifest, const QString& fullVersion)> hasNewerVersion;
    };
    void setUpdateHooks(UpdateHooks hooks) { m_updateHooks = std::move(hooks); }
    QCoro::Task<std::optional<Json>> checkForUpdate(bool allowBackendLookup = true);

    // The download user agent at each request: the controller's (global user agent, else ua()).
    void setUserAgentProvider(std::function<QString()> provider) { m_uaProvider = std::move(provider); }
    QString currentUserAgent() const;

    void setIpSources(QList<IpSource> sources) { m_ipSources = std::move(sources); }
    const QList<IpSource>& ipSources() const { return m_ipSources; }
    static QList<IpSource> defaultIpSources();

    QNetworkAccessManager* browserClient() const { return m_browser; }
    QNetworkAccessManager* downloadClient() const { return m_download; }

private:
    QCoro::Task<HttpResponse> get(QNetworkAccessManager* client, QString url, QString userAgent);

    QNetworkAccessManager* m_browser = nullptr;
    QNetworkAccessManager* m_download = nullptr;
    std::function<QString()> m_uaProvider;
    QList<IpSource> m_ipSources;
    UpdateHooks m_updateHooks;
};

// The process-wide instance, created on first use (on the UI thread).
Request& request();

} // namespace varnel
