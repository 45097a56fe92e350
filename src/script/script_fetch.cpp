#include "script/script_fetch.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include "net/read_ahead.h"

namespace varnel {

namespace {

// How far the network stack reads a response body ahead of the exchange.
constexpr qint64 kReadAhead = qint64(1) << 20;

// Errors of the connection or the protocol, as opposed to the HTTP status codes Qt also reports as
// errors (those are answers: 404 reaches the script as a status).
bool isTransportError(QNetworkReply::NetworkError error) {
    const int code = int(error);
    return (code > 0 && code < int(QNetworkReply::ContentAccessDenied)) ||
           (code >= int(QNetworkReply::ProtocolUnknownError) &&
            code < int(QNetworkReply::InternalServerError));
}

} // namespace

script::HttpResponse fetchForScript(const script::HttpRequest& request, std::chrono::milliseconds limit) {
    script::HttpResponse response;
    const QUrl url(QString::fromStdString(request.url));
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        response.error = "invalid URL: " + request.url;
        return response;
    }
    QNetworkAccessManager manager;
    // Explicit: the manager would otherwise follow proxy variables of the environment.
    manager.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    QNetworkRequest req(url);
    req.setTransferTimeout(int(limit.count()));
    for (const auto& [name, value] : request.headers) {
        req.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    }
    QNetworkReply* reply = manager.sendCustomRequest(req, QByteArray::fromStdString(request.method),
                                                     QByteArray::fromStdString(request.body));
    // Qt stops taking bytes off the socket while this much is unread, so nothing piles up unseen. (The
    // request has a body, if an empty one: it starts from the event loop, where the bound is kept.)
    setReadAhead(reply, kReadAhead);

    enum class Cut { none, tooLarge, timeout, cancelled };
    Cut cut = Cut::none;
    std::string body;
    QEventLoop loop;
    const auto stop = [&](Cut why) {
        if (cut == Cut::none) {
            cut = why;
            reply->abort();
        }
    };
    const auto take = [&] {
        if (cut != Cut::none) {
            return;
        }
        const QByteArray chunk = reply->readAll();
        if (request.maxBodyBytes > 0 && body.size() + std::size_t(chunk.size()) > request.maxBodyBytes) {
            stop(Cut::tooLarge);
            return;
        }
        body.append(chunk.constData(), std::size_t(chunk.size()));
    };
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, take);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] { stop(Cut::timeout); });
    deadline.start(limit);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (request.cancelled && request.cancelled()) {
            stop(Cut::cancelled);
        }
    });
    poll.start(std::chrono::milliseconds(20));
    if (!reply->isFinished()) {
        loop.exec();
    }
    take();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    switch (cut) {
    case Cut::tooLarge:
        response.bodyTooLarge = true;
        response.error = "response body too large";
        break;
    case Cut::timeout:
        response.timedOut = true;
        response.error = "script timeout";
        break;
    case Cut::cancelled:
        response.error = "request cancelled";
        break;
    case Cut::none:
        if (!status.isValid() || isTransportError(reply->error())) {
            response.error = reply->errorString().toStdString();
        } else {
            response.status = status.toInt();
            for (const auto& [name, value] : reply->rawHeaderPairs()) {
                response.headers.emplace_back(name.toStdString(), value.toStdString());
            }
            response.body = std::move(body);
        }
        break;
    }
    reply->deleteLater();
    return response;
}

} // namespace varnel
