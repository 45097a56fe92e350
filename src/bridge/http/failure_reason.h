#pragma once
// A server's failing answer in words a person reads: its status with the standard reason phrase and,
// when the body is plain text, its first line cut short. A body of markup (an error page of the
// provider or of a proxy in front of it, XML) or of bytes that are not text adds nothing: its tags
// would be all the user saw. The words are the server's, shown as data after a sentence of ours.

#include <QByteArray>
#include <QString>

#include <optional>

class QNetworkReply;

namespace varnel {

// A request that got no answer (refused, no such host, cut off, a failed secure connection, timed
// out): English words for the log and for the rules that read failures, each reason said once, and
// the catalogue sentence the user is told, with the data after it (a host, the TLS library's reason).
// No key for a failure of no kind of ours: Qt's own words then, in the user's language where Qt's
// translations have them. URLs in Qt's words are cut to their origin.
struct TransportReason {
    QString words;
    QString key;
    QString detail;
};
TransportReason transportReason(const QNetworkReply& reply);

// How much of a failing answer (status 400 or more) the client reads: all it tells of one is a line,
// and a JSON body is parsed for its message only up to this size (a larger one is no short error
// answer). The rest of a longer body is never read (DownloadGuard).
inline constexpr qint64 kMaxFailureBodyBytes = 64 * 1024;

// "HTTP 502 Bad Gateway", "HTTP 403 Forbidden: token is error". A JSON body adds its "message" (or
// "msg", "error") text when it has one; any other JSON adds nothing. The body's words pass the reader of
// texts from outside (outsideLine, common/text.h): their first line that holds anything, as a line.
QString httpStatusReason(int status, const QByteArray& body,
                         const std::optional<QString>& contentType = std::nullopt);

// What a body says, as the one short line httpStatusReason adds after the status ("token is error");
// empty when it says nothing a person can read (markup, JSON without a message, not text).
QString httpBodyReason(const QByteArray& body, const std::optional<QString>& contentType = std::nullopt);

// The standard reason phrase of a status ("Not Found"); empty for a status without one.
QString httpReasonPhrase(int status);

} // namespace varnel
