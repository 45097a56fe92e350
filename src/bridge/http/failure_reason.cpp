#include "bridge/http/failure_reason.h"

#include <QNetworkReply>
#include <QStringDecoder>

#include <algorithm>
#include <string_view>
#include <utility>

#include "common/json_depth.h"
#include "common/redaction.h"

namespace varnel {

namespace {

// A line of a body is a reason, not a message to read in full: a hostile server could send megabytes.
constexpr int kMaxReasonLength = 120;
// A JSON body is parsed for its message only up to this size; a larger one is no short error answer.
constexpr qsizetype kMaxJsonReasonBody = 64 * 1024;

bool looksLikeMarkup(const QString& text, const std::optional<QString>& contentType) {
    if (contentType) {
        const QString type = contentType->toLower();
        if (type.contains(QLatin1String("html")) || type.contains(QLatin1String("xml"))) {
            return true;
        }
    }
    // An error page often comes labelled as plain text (or not at all).
    return text.startsWith(QLatin1Char('<'));
}

// The message of a JSON error answer; empty for JSON without one or for text that is not JSON.
QString jsonMessage(const QByteArray& body) {
    if (body.size() > kMaxJsonReasonBody) {
        return {};
    }
    const std::string_view text(body.constData(), static_cast<std::size_t>(body.size()));
    if (jsonTextNestsDeeperThan(text)) {
        return {};
    }
    const nlohmann::ordered_json value = nlohmann::ordered_json::parse(text, nullptr, false);
    if (!value.is_object()) {
        return {};
    }
    for (const char* key : {"message", "msg", "error"}) {
        const auto found = value.find(key);
        if (found != value.end() && found->is_string()) {
            return QString::fromStdString(found->get<std::string>());
        }
    }
    return {};
}

// The first line that holds anything, without control characters, cut short.
QString firstLine(const QString& text) {
    for (const QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        QString kept;
        kept.reserve(qMin(line.size(), qsizetype(kMaxReasonLength + 1)));
        for (const QChar c : line) {
            if (kept.size() > kMaxReasonLength) {
                break;
            }
            kept += c.category() == QChar::Other_Control ? QLatin1Char(' ') : c;
        }
        kept = kept.simplified();
        if (kept.isEmpty()) {
            continue;
        }
        if (kept.size() > kMaxReasonLength || line.size() > kMaxReasonLength) {
            kept = kept.left(kMaxReasonLength).trimmed() + QStringLiteral("…");
        }
        return kept;
    }
    return {};
}

// What the body says, as one short line; empty when it says nothing a person can read.
QString bodyReason(const QByteArray& body, const std::optional<QString>& contentType) {
    const QByteArray trimmed = body.trimmed();
    if (trimmed.isEmpty()) {
        return {};
    }
    if (trimmed.startsWith('{')) {
        return firstLine(jsonMessage(trimmed));
    }
    if (trimmed.startsWith('[')) {
        return {};
    }
    // Only the start is decoded, cut before a character, not inside one: the first line is all that is
    // shown, and a body may be 32 MB.
    qsizetype cut = std::min(trimmed.size(), qsizetype(4 * kMaxReasonLength));
    while (cut < trimmed.size() && cut > 0 && (static_cast<uchar>(trimmed[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(QByteArrayView(trimmed).first(cut));
    if (utf8.hasError() || looksLikeMarkup(text, contentType)) {
        return {};
    }
    return firstLine(text);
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
