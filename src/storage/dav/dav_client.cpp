#include "storage/dav/dav_client.h"

#include "common/app_path.h"
#include "common/file.h"
#include "common/ordered_file_writer.h"
#include "common/timings.h"
#include "net/read_ahead.h"
#include "storage/backup/backup.h"

#include <QAuthenticator>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>

#include <algorithm>

namespace varnel {

namespace {

const char* const kAuthTried = "varnelDavAuthTried";
const char* const kBasicRefused = "varnelDavBasicRefused";
const char* const kProbe = "varnelDavProbe";

// How far the network stack reads ahead of what the client has taken of an answer.
constexpr qint64 kReadAhead = 256 * 1024;

// The schemes the server offers in the challenges of a finished 401 answer, lower case ("basic",
// "digest", ...). (While credentials are asked for, the answer's headers are not readable yet.)
QStringList challengeSchemes(const QNetworkReply* reply) {
    QStringList schemes;
    for (const auto& [name, value] : reply->rawHeaderPairs()) {
        if (name.compare("www-authenticate", Qt::CaseInsensitive) != 0) {
            continue;
        }
        // Several challenges may share one header line, separated by commas; each starts with its
        // scheme as a token without "=".
        for (const QByteArray& part : value.split(',')) {
            const QByteArray token = part.trimmed().split(' ').value(0).trimmed().toLower();
            if (!token.isEmpty() && !token.contains('=')) {
                schemes.append(QString::fromLatin1(token));
            }
        }
    }
    return schemes;
}

// Qt answers the strongest scheme offered; only a server offering Basic alone gets Basic.
bool onlyBasicOffered(const QStringList& schemes) {
    bool basic = false;
    for (const QString& s : schemes) {
        if (s == QLatin1String("basic")) {
            basic = true;
        } else if (s == QLatin1String("digest") || s == QLatin1String("ntlm") ||
                   s == QLatin1String("negotiate")) {
            return false;
        }
    }
    return basic;
}

QString describe(const QByteArray& verb, const QString& path, int status, const QString& errorText) {
    if (status > 0) {
        return QStringLiteral("WebDAV %1 %2 failed with status %3")
            .arg(QString::fromLatin1(verb), path)
            .arg(status);
    }
    return QStringLiteral("WebDAV %1 %2 failed: %3").arg(QString::fromLatin1(verb), path, errorText);
}

} // namespace

DAVClient::DAVClient(DAVProps props, QNetworkProxy proxy, QObject* parent)
    : QObject(parent), m_props(std::move(props)) {
    if (m_props.fileName.isEmpty()) {
        m_props.fileName = QStringLiteral("backup.zip");
    }
    m_manager.setProxy(proxy);
    // Credentials go out once per request: a second challenge means the server refused them, and
    // the request then ends as the failure it is instead of asking again for ever.
    connect(&m_manager, &QNetworkAccessManager::authenticationRequired, this,
            [this](QNetworkReply* reply, QAuthenticator* authenticator) {
                if (reply->property(kAuthTried).toBool()) {
                    return;
                }
                reply->setProperty(kAuthTried, true);
                if (!allowsBasicAuthentication(reply->url())) {
                    // Which scheme the server wants is learnt from a first answer without credentials;
                    // send() asks again with them only when the server offers more than Basic.
                    if (!m_basicOnly) {
                        reply->setProperty(kProbe, true);
                        return;
                    }
                    if (*m_basicOnly) {
                        reply->setProperty(kBasicRefused, true);
                        return;
                    }
                }
                authenticator->setUser(m_props.user);
                authenticator->setPassword(m_props.password);
            });
    QPointer<DAVClient> self(this);
    [](QPointer<DAVClient> client) -> QCoro::Task<void> {
        bool ok = false;
        try {
            ok = co_await client->ping();
        } catch (...) {
            ok = false;
        }
        if (client) {
            client->m_ready = ok;
            emit client->readyChanged(ok);
        }
    }(self);
}

DAVClient::~DAVClient() = default;

QString DAVClient::backupFile() const {
    return QLatin1String(kFolder) + QLatin1Char('/') + m_props.fileName;
}

bool DAVClient::isSafeFileName(const QString& name) {
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QLatin1String(".."));
}

bool DAVClient::allowsBasicAuthentication(const QUrl& url) {
    if (url.scheme() == QLatin1String("https")) {
        return true;
    }
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QString DAVClient::basicOverHttpRefusedText() {
    return QStringLiteral("The WebDAV server asks for Basic authentication over plain http, which would "
                          "send the password unencrypted. Use the server's https address.");
}

void DAVClient::requireSafeFileName() const {
    if (!isSafeFileName(m_props.fileName)) {
        throw DavError(QStringLiteral("The WebDAV file name must not contain \"/\", \"\\\" or \"..\": %1")
                           .arg(m_props.fileName)
                           .toStdString());
    }
}

QUrl DAVClient::urlFor(const QString& path) const {
    QUrl url(m_props.uri.trimmed());
    QString base = url.path();
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    url.setPath(base + path);
    return url;
}

QCoro::Task<DAVClient::Answer> DAVClient::send(QByteArray verb, QString path, QIODevice* body,
                                               QIODevice* sink, std::chrono::milliseconds limit,
                                               QDeadlineTimer due, qint64 sinkLimit) {
    const QUrl url = urlFor(path);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        co_return Answer{0, QStringLiteral("invalid address")};
    }
    QNetworkRequest request(url);
    request.setRawHeader("accept-charset", "utf-8");
    request.setRawHeader("Content-Type", "text/xml");
    request.setTransferTimeout(static_cast<int>(limit.count()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (body) {
        request.setHeader(QNetworkRequest::ContentLengthHeader, body->size());
    }
    // At most twice: once more after an answer that only told which authentication the server wants.
    for (int attempt = 0;; ++attempt) {
        if (body && attempt > 0) {
            body->seek(0);
        }
        // A request without a body goes with an empty one (Qt adds "Content-Length: 0"): only then does
        // it start from the event loop, where its read-ahead can be kept from the first byte.
        QNetworkReply* reply = body ? m_manager.sendCustomRequest(request, verb, body)
                                    : m_manager.sendCustomRequest(request, verb, QByteArray());
        // The network stack reads only this far ahead of what is taken below, so memory stays flat
        // however fast the server sends.
        setReadAhead(reply, kReadAhead);
        auto transfer = std::make_shared<Transfer>();
        auto stop = [reply, transfer](Stop why) {
            if (transfer->stopped == Stop::none && !reply->isFinished()) {
                transfer->stopped = why;
                reply->abort();
            }
        };
        auto isArchive = [reply, sink]() {
            // Only a successful answer's body is the archive; an error page is never written.
            return sink && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
        };
        auto cap = [isArchive, sinkLimit]() { return isArchive() ? sinkLimit : kMaxAnswerBytes; };
        auto drain = [reply, sink, transfer, stop, isArchive, cap]() {
            if (transfer->stopped != Stop::none || !reply->isOpen()) {
                return;
            }
            const bool archive = isArchive();
            const qint64 most = cap();
            while (reply->bytesAvailable() > 0) {
                const QByteArray chunk = reply->read(kReadAhead);
                if (chunk.isEmpty()) {
                    break;
                }
                transfer->received += chunk.size();
                if (most > 0 && transfer->received > most) {
                    stop(Stop::tooLarge);
                    return;
                }
                if (archive && sink->write(chunk) != chunk.size()) {
                    stop(Stop::writeFailed);
                    return;
                }
            }
        };
        connect(reply, &QNetworkReply::readyRead, reply, drain);
        // A length announced past the limit ends the request before any of its body is read. (An
        // OPTIONS answer is taken on its headers below; its body is never read.)
        if (verb != "OPTIONS") {
            connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, stop, cap]() {
                const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
                const qint64 most = cap();
                if (length.isValid() && most > 0 && length.toLongLong() > most) {
                    stop(Stop::tooLarge);
                }
            });
        }
        // One deadline over the whole operation: a server trickling a byte now and then never trips
        // the idle limit, and would otherwise hold the restore for ever.
        QTimer::singleShot(std::max<qint64>(0, due.remainingTime()), reply,
                           [stop]() { stop(Stop::deadline); });
        // An OPTIONS answer is its status line and headers; some servers never end the (empty) body
        // of one, so the answer is taken as soon as the final headers are in.
        auto headerStatus = std::make_shared<int>(0);
        if (verb == "OPTIONS") {
            connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, headerStatus, transfer]() {
                const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                if (status > 0 && status != 401 && status != 407 && *headerStatus == 0 &&
                    transfer->stopped == Stop::none) {
                    *headerStatus = status;
                    reply->abort();
                }
            });
        }
        co_await qCoro(reply).waitForFinished();
        reply->deleteLater();
        if (transfer->stopped != Stop::none) {
            Answer answer;
            answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            answer.stopped = transfer->stopped;
            if (answer.stopped == Stop::writeFailed) {
                answer.errorText = sink->errorString();
            }
            co_return answer;
        }
        if (reply->property(kProbe).toBool() && attempt == 0) {
            const bool basicOnly = onlyBasicOffered(challengeSchemes(reply));
            m_basicOnly = basicOnly;
            if (basicOnly) {
                throw DavError(basicOverHttpRefusedText().toStdString(), kBasicOverHttpRefusedKey);
            }
            continue;
        }
        if (reply->property(kBasicRefused).toBool()) {
            throw DavError(basicOverHttpRefusedText().toStdString(), kBasicOverHttpRefusedKey);
        }
        Answer answer;
        answer.status = *headerStatus != 0
                            ? *headerStatus
                            : reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (*headerStatus != 0) {
            co_return answer;
        }
        drain();
        if (transfer->stopped != Stop::none) {
            answer.stopped = transfer->stopped;
            if (answer.stopped == Stop::writeFailed) {
                answer.errorText = sink->errorString();
            }
            co_return answer;
        }
        if (reply->error() != QNetworkReply::NoError) {
            answer.errorText = reply->errorString();
        }
        co_return answer;
    }
}

void DAVClient::raiseStopped(const QByteArray& verb, const QString& path, const Answer& answer,
                             qint64 sinkLimit) const {
    const QString request = QStringLiteral("WebDAV %1 %2").arg(QString::fromLatin1(verb), path);
    switch (answer.stopped) {
    case Stop::tooLarge:
        if (verb == "GET" && answer.status == 200) {
            // Larger than any archive a restore accepts: no backup a restore takes.
            throw BackupTooLarge(RestoreBound::archiveBytes, sinkLimit, BackupTooLarge::Side::restore,
                                 request.toStdString());
        }
        throw DavError(QStringLiteral("%1: the server's answer is larger than %2 bytes")
                           .arg(request)
                           .arg(kMaxAnswerBytes)
                           .toStdString());
    case Stop::deadline: {
        const QString text = QStringLiteral("%1 did not finish within %2 s")
                                 .arg(request)
                                 .arg(timings().davDeadline.count() / 1000.0);
        // The user is told of the download; an upload's failure keeps its own words.
        if (verb == "PUT") {
            throw DavError(text.toStdString());
        }
        throw DavError(text.toStdString(), "downloadTimedOut");
    }
    case Stop::writeFailed:
        throw DavError(
            QStringLiteral("%1: cannot write the archive: %2").arg(request, answer.errorText).toStdString());
    case Stop::none:
        break;
    }
    throw std::logic_error("raiseStopped without a stop");
}

QCoro::Task<bool> DAVClient::ping() {
    const Answer answer = co_await send("OPTIONS", QStringLiteral("/"), nullptr, nullptr,
                                        timings().davConnect, QDeadlineTimer(timings().davDeadline));
    co_return answer.status == 200 && answer.stopped == Stop::none;
}

QCoro::Task<bool> DAVClient::ready() {
    if (!m_ready) {
        QPointer<DAVClient> self(this);
        co_await qCoro(this, &DAVClient::readyChanged);
        if (!self) {
            co_return false;
        }
    }
    co_return m_ready.value_or(false);
}

QCoro::Task<void> DAVClient::ensureFolder(QDeadlineTimer due) {
    const QString folder = QLatin1String(kFolder);
    const Answer answer = co_await send("MKCOL", folder, nullptr, nullptr, timings().davTransfer, due);
    if (answer.stopped != Stop::none) {
        raiseStopped("MKCOL", folder, answer);
    }
    if (answer.status != 201 && answer.status != 405) {
        throw DavError(describe("MKCOL", folder, answer.status, answer.errorText).toStdString());
    }
}

QCoro::Task<void> DAVClient::checkFile(QDeadlineTimer due) {
    const Answer answer =
        co_await send("OPTIONS", backupFile(), nullptr, nullptr, timings().davTransfer, due);
    if (answer.stopped != Stop::none) {
        raiseStopped("OPTIONS", backupFile(), answer);
    }
    if (answer.status != 200) {
        throw DavError(describe("OPTIONS", backupFile(), answer.status, answer.errorText).toStdString());
    }
}

QCoro::Task<bool> DAVClient::backup(QString localArchive) {
    requireSafeFileName();
    const QDeadlineTimer due(timings().davDeadline);
    co_await ensureFolder(due);
    co_await checkFile(due);
    QFile file(localArchive);
    if (!file.open(QIODevice::ReadOnly)) {
        throw DavError(("Cannot read " + localArchive + ": " + file.errorString()).toStdString());
    }
    const Answer answer = co_await send("PUT", backupFile(), &file, nullptr, timings().davTransfer, due);
    if (answer.stopped != Stop::none) {
        raiseStopped("PUT", backupFile(), answer);
    }
    if (answer.status != 200 && answer.status != 201 && answer.status != 204) {
        throw DavError(describe("PUT", backupFile(), answer.status, answer.errorText).toStdString());
    }
    co_return true;
}

QCoro::Task<bool> DAVClient::restore(QString target, qint64 maxBytes) {
    if (target.isEmpty()) {
        target = appPath().backupFilePath();
    }
    if (maxBytes <= 0) {
        maxBytes = RestoreLimits{}.maxArchiveBytes();
    }
    requireSafeFileName();
    const QDeadlineTimer due(timings().davDeadline);
    co_await ensureFolder(due);
    co_await checkFile(due);
    if (!makeOwnerOnlyPath(QFileInfo(target).absolutePath())) {
        throw DavError(("Cannot create the folder of " + target).toStdString());
    }
    // The archive holds the settings and the profiles: readable by nobody else, from its first byte.
    // It replaces an earlier download only once every byte of it is on disk. A file that cannot be
    // written (a full disk) fails the download with the FileError that names it and why.
    // Shared: its commit runs on a worker.
    auto out = std::make_shared<FileReplacement>(target, kOwnerOnlyFile);
    const Answer answer =
        co_await send("GET", backupFile(), nullptr, &out->device(), timings().davTransfer, due, maxBytes);
    if (answer.stopped == Stop::writeFailed) {
        out->raiseWriteFailure();
    }
    if (answer.stopped != Stop::none) {
        raiseStopped("GET", backupFile(), answer, maxBytes);
    }
    if (answer.status != 200 || !answer.errorText.isEmpty()) {
        throw DavError(describe("GET", backupFile(), answer.status, answer.errorText).toStdString());
    }
    // The archive is up to 522 MiB: its sync to disk and the rename run on a worker. A failure names
    // the file and why.
    auto committing = [held = std::move(out)] { held->commit(); };
    QCoro::Task<void> writing = fileWriter().write(target, std::move(committing));
    co_await std::move(writing);
    co_return true;
}

} // namespace varnel
