#include "script/script_runner.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <QCoro/QCoroThread>

#include "common/errors.h"
#include "common/json_depth.h"
#include "common/print.h"
#include "common/timings.h"
#include "script/script_engine.h"

namespace varnel {

namespace {

// Errors of the connection or the protocol, as opposed to the HTTP status codes Qt also reports as
// errors (those are answers: 404 reaches the script as a status).
bool isTransportError(QNetworkReply::NetworkError error) {
    const int code = int(error);
    return (code > 0 && code < int(QNetworkReply::ContentAccessDenied)) ||
           (code >= int(QNetworkReply::ProtocolUnknownError) &&
            code < int(QNetworkReply::InternalServerError));
}

// A blocking exchange on the script's own thread: the thread has no event loop of its own, so a
// local one runs just for this request. The body is taken in as it arrives, so that reading stops
// as soon as it is too large, the time is up or the run is stopped; any of these, like a cut
// connection, answers an error and never the part read so far.
script::HttpResponse blockingHttp(const script::HttpRequest& request, std::chrono::milliseconds limit) {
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
    // Qt stops taking bytes off the socket while this much is unread, so nothing piles up unseen.
    reply->setReadBufferSize(qint64(1) << 20);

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

LogLevel consoleLevel(int level) {
    switch (level) {
    case 0:
        return LogLevel::debug;
    case 2:
        return LogLevel::warning;
    case 3:
        return LogLevel::error;
    default:
        return LogLevel::info;
    }
}

struct RunResult {
    script::ScriptOutcome outcome;
    nlohmann::ordered_json value;
    std::string parseError;
    std::string formatError;
};

} // namespace

namespace {

// The run itself. `config` is the configuration as JSON text when `configJson` is empty.
QCoro::Task<nlohmann::ordered_json> evaluate(QString script, nlohmann::ordered_json config,
                                             std::string configJson, ScriptRunOptions options) {
    auto result = std::make_shared<RunResult>();
    script::ScriptLimits limits;
    limits.timeout = options.timeout.count() > 0 ? options.timeout : timings().scriptTimeout;
    limits.memoryGrowthBytes = options.memoryGrowthBytes;

    // Encoding, running and decoding all happen on the worker; the UI thread only waits.
    QThread* thread = QThread::create([result, limits, decode = options.decode, text = script.toStdString(),
                                       config = std::move(config), json = std::move(configJson)]() mutable {
        if (json.empty()) {
            json = config.dump();
            config = nullptr;
        }
        script::ScriptHost host;
        host.console = [](int level, const std::string& line) {
            commonPrint().log(QStringLiteral("[SCRIPT] ") + QString::fromStdString(line),
                              consoleLevel(level));
        };
        host.http = blockingHttp;
        result->outcome = script::runOverrideScript(text, json, limits, host);
        if (result->outcome.kind == script::ScriptOutcome::Kind::ok) {
            try {
                const std::string& answer = result->outcome.json;
                if (jsonTextNestsDeeperThan(answer)) {
                    throwNestedTooDeeply("The script's result");
                }
                result->value = decode ? decode(answer) : nlohmann::ordered_json::parse(answer);
            } catch (const FormatError& e) {
                result->formatError = e.what();
            } catch (const std::exception& e) {
                result->parseError = e.what();
            }
            result->outcome.json.clear();
        }
    });
    thread->setStackSize(uint(script::minimumThreadStack));
    thread->start();
    // Also answers a thread that has already finished.
    co_await qCoro(thread).waitForFinished();
    thread->wait();
    delete thread;

    using Kind = script::ScriptOutcome::Kind;
    switch (result->outcome.kind) {
    case Kind::ok:
        if (!result->formatError.empty()) {
            throw FormatError(result->formatError);
        }
        if (!result->parseError.empty() || !result->value.is_object()) {
            throw ScriptError(ScriptError::Kind::typeError,
                              "TypeError: main must return the configuration object");
        }
        co_return std::move(result->value);
    case Kind::typeError:
        throw ScriptError(ScriptError::Kind::typeError, result->outcome.error);
    case Kind::timeout:
        throw ScriptError(ScriptError::Kind::timeout, result->outcome.error);
    case Kind::memory:
        throw ScriptError(ScriptError::Kind::memory, result->outcome.error);
    case Kind::error:
        break;
    }
    throw ScriptError(ScriptError::Kind::error, result->outcome.error);
}

} // namespace

QCoro::Task<nlohmann::ordered_json> evaluateOverrideScript(QString script, nlohmann::ordered_json config,
                                                           ScriptRunOptions options) {
    return evaluate(std::move(script), std::move(config), {}, std::move(options));
}

QCoro::Task<nlohmann::ordered_json> evaluateOverrideScriptText(QString script, std::string configJson,
                                                               ScriptRunOptions options) {
    if (configJson.empty()) {
        configJson = "{}";
    }
    return evaluate(std::move(script), nullptr, std::move(configJson), std::move(options));
}

} // namespace varnel
