#include "bridge/http/download_guard.h"

#include <QNetworkReply>

#include <algorithm>

#include "l10n/app_localizations.h"
#include "net/read_ahead.h"

namespace varnel {

static_assert(kMaxDownloadBytes == 32LL * 1024 * 1024, "the downloadTooLarge text names the limit in MB");

namespace {
constexpr qint64 kReadAhead = 256 * 1024;
} // namespace

DownloadGuard* DownloadGuard::watch(QNetworkReply* reply, DownloadBounds bounds) {
    return new DownloadGuard(reply, bounds);
}

DownloadGuard::DownloadGuard(QNetworkReply* reply, DownloadBounds bounds)
    : QObject(reply), m_reply(reply), m_bounds(bounds) {
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        checkSize(received, total);
        progressed();
    });
    // An announced length over the limit ends the request before its body is read at all.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        // Known before the first byte of the body: a failing answer's is read only to its bound.
        m_failing = m_bounds.collect && m_bounds.failureBytes > 0 &&
                    m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() >= 400;
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        checkSize(0, length.isValid() ? length.toLongLong() : -1);
        progressed();
    });
    if (m_bounds.collect) {
        // The network stack reads ahead only this far, so the limit holds however fast bytes come.
        setReadAhead(reply, kReadAhead);
        connect(reply, &QNetworkReply::readyRead, this, [this] { collectAvailable(); });
    } else {
        // What the caller has not read yet, counted too.
        connect(reply, &QNetworkReply::readyRead, this, [this] { checkSize(m_reply->bytesAvailable(), -1); });
    }
    connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64) {
        if (sent > 0) {
            progressed();
        }
    });
    if (m_bounds.deadline.count() > 0) {
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, [this] { stop(DownloadStop::deadline); });
        m_deadline.start(m_bounds.deadline);
    }
    if (m_bounds.stall.count() > 0) {
        m_stall.setSingleShot(true);
        connect(&m_stall, &QTimer::timeout, this, [this] { stop(DownloadStop::stalled); });
        m_stall.start(m_bounds.stall);
    }
    // Connected before any caller waits for the reply: the body is complete when the caller resumes.
    connect(reply, &QNetworkReply::finished, this, [this] {
        m_deadline.stop();
        m_stall.stop();
        if (m_bounds.collect && m_stopped == DownloadStop::none) {
            collectAvailable();
        }
    });
}

void DownloadGuard::collectAvailable() {
    // A reply aborted by another limit of the caller is closed: nothing is left to read.
    if (m_stopped != DownloadStop::none || !m_reply->isOpen()) {
        return;
    }
    if (m_failing) {
        collectFailure();
        return;
    }
    m_body += m_reply->readAll();
    checkSize(m_body.size(), -1);
}

void DownloadGuard::collectFailure() {
    const qint64 bound =
        std::min(m_bounds.failureBytes, m_bounds.maxBytes > 0 ? m_bounds.maxBytes : m_bounds.failureBytes);
    if (m_body.size() < bound) {
        m_body += m_reply->read(bound - m_body.size());
    }
    if (m_body.size() >= bound && !m_reply->isFinished()) {
        // The rest is never read: a server's error page of megabytes costs what a short one does.
        m_deadline.stop();
        m_stall.stop();
        m_reply->abort();
    }
}

void DownloadGuard::checkSize(qint64 received, qint64 announced) {
    // A failing answer's body is bounded as it is read, whatever length it announces.
    if (m_failing) {
        return;
    }
    if (m_bounds.maxBytes > 0 && (received > m_bounds.maxBytes || announced > m_bounds.maxBytes)) {
        stop(DownloadStop::tooLarge);
    }
}

void DownloadGuard::progressed() {
    if (m_stopped == DownloadStop::none && m_stall.isActive()) {
        m_stall.start(m_bounds.stall);
    }
}

void DownloadGuard::stop(DownloadStop why) {
    if (m_stopped != DownloadStop::none || m_reply->isFinished()) {
        return;
    }
    m_stopped = why;
    m_deadline.stop();
    m_stall.stop();
    m_body = QByteArray();
    m_reply->abort();
}

QString downloadStopText(DownloadStop why) {
    switch (why) {
    case DownloadStop::tooLarge:
        return appLocalizations().downloadTooLarge();
    case DownloadStop::deadline:
    case DownloadStop::stalled:
        return appLocalizations().downloadTimedOut();
    case DownloadStop::none:
        break;
    }
    return {};
}

} // namespace varnel
