#include "bridge/http/failure_reason.h"

#include <QNetworkReply>

#include <algorithm>
#include <string_view>
#include <utility>

#include "common/json_depth.h"
#include "common/json_parse.h"
#include "common/redaction.h"
#include "common/text.h"

namespace varnel {

namespace {

bool looksLikeMarkup(QByteArrayView text, const std::optional<QString>& contentType) {
    if (contentType) {
        const QString type = contentType->toLower();
        if (type.contains(QLatin1String("html")) || type.contains(QLatin1String("xml"))) {
            return true;
        }
    }
    // An error page often comes labelled as plain text (or not at all).
    return text.startsWith('<');
}

// The first line of a UTF-8 text that holds anything a person reads, as the reader of texts from
// outside keeps it. Only the start is searched: what the reader looks at of a line, and a few lines
// before it.
QString firstLine(QByteArrayView utf8) {
    // The bytes the reader looks at of one line (three for each character it looks at).
    constexpr qsizetype kLooked = 3 * 4 * kOutsideLineLength;
    for (qsizetype from = 0; from < utf8.size() && from < kLooked;) {
        const QByteArrayView rest = utf8.sliced(from);
        const qsizetype end = rest.first(std::min(rest.size(), kLooked)).indexOf('\n');
        const QByteArrayView line = end < 0 ? rest : rest.first(end);
        if (QString kept = outsideLine(line); !kept.isEmpty()) {
            return kept;
        }
        from += line.size() + 1;
    }
    return {};
}

// The message of a JSON error answer; empty for JSON without one or for text that is not JSON.
QString jsonMessage(QByteArrayView body) {
    if (body.size() > kMaxFailureBodyBytes) {
        return {};
    }
    const std::string_view text(body.data(), static_cast<std::size_t>(body.size()));
    if (jsonTextNestsDeeperThan(text)) {
        return {};
    }
    // Only the top level's message is wanted: read without building the value, which for an object of
    // many keys would take far longer than the reading.
    const std::optional<std::string> message = topLevelText(text, {"message", "msg", "error"});
    return message ? firstLine(*message) : QString();
}

// What the body says, as one short line; empty when it says nothing a person can read.
QString bodyReason(const QByteArray& body, const std::optional<QString>& contentType) {
    const QByteArrayView trimmed = QByteArrayView(body).trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith('[')) {
        return {};
    }
    if (trimmed.startsWith('{')) {
        return jsonMessage(trimmed);
    }
    if (looksLikeMarkup(trimmed, contentType)) {
        return {};
    }
    return firstLine(trimmed);
}

// The standard phrases of the statuses a server is likely to fail with (a redirect the client did not
// follow too).
constexpr std::pair<int, const char*> kReasonPhrases[] = {
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {413, "Content Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Content"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {511, "Network Authentication Required"},
};

} // namespace

QString httpReasonPhrase(int status) {
    for (const auto& [code, phrase] : kReasonPhrases) {
        if (code == status) {
            return QString::fromLatin1(phrase);
        }
    }
    return {};
}

QString httpBodyReason(const QByteArray& body, const std::optional<QString>& contentType) {
    return bodyReason(body, contentType);
}

QString httpStatusReason(int status, const QByteArray& body, const std::optional<QString>& contentType) {
    QString reason = QStringLiteral("HTTP %1").arg(status);
    if (const QString phrase = httpReasonPhrase(status); !phrase.isEmpty()) {
        reason += QLatin1Char(' ') + phrase;
    }
    if (const QString said = bodyReason(body, contentType); !said.isEmpty()) {
        reason += QStringLiteral(": ") + said;
    }
    return reason;
}

TransportReason transportReason(const QNetworkReply& reply) {
    // Qt's messages quote the whole URL; its path and query may hold a subscription token.
    const QString reason = redactUrls(reply.errorString());
    const QString host = reply.url().host();
    switch (reply.error()) {
    case QNetworkReply::HostNotFoundError:
        return {QStringLiteral("Failed host lookup: '%1'").arg(host), QStringLiteral("failureHostNotFound"),
                host};
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::ProxyConnectionRefusedError:
        return {QStringLiteral("Connection refused"), QStringLiteral("failureConnectionRefused"), {}};
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyConnectionClosedError:
        return {QStringLiteral("Connection closed before the full response was received"),
                QStringLiteral("failureConnectionClosed"),
                {}};
    case QNetworkReply::SslHandshakeFailedError:
        return {QStringLiteral("TLS handshake failed: %1").arg(reason),
                QStringLiteral("failureSecureConnection"), reason};
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return {QStringLiteral("The connection timed out"), QStringLiteral("failureServerTimedOut"), {}};
    default:
        return {reason, {}, {}};
    }
}

} // namespace varnel
