/*
 * Times how long an outbound takes to begin answering an HTTP or HTTPS GET. run() creates one heap
 * object per test, starts its clock and time limit, dials through the chosen route and connects
 * the socket's signals. Bad input, a failed dial, the time limit, a socket error and the first
 * status line all lead to complete(), which reports the result once and schedules the object's
 * deletion.
 */
#include "delay_test.h"

#include <QSslSocket>

namespace varnel::standin {

DelayTest::DelayTest(std::function<void(int)> done, QObject* parent)
    : QObject(parent), m_done(std::move(done)) {
    m_limit.setSingleShot(true);
    connect(&m_limit, &QTimer::timeout, this, [this] { complete(-1); });
}

void DelayTest::run(CoreContext* core, const std::string& outbound, const QString& urlText, int timeoutMs,
                    std::function<void(int)> done, QObject* parent) {
    auto* test = new DelayTest(std::move(done), parent);
    test->m_clock.start();
    // A timeout of zero or less becomes 5 seconds. The clock already runs, so the result includes
    // dialling and, for https, the TLS handshake.
    test->m_limit.start(timeoutMs > 0 ? timeoutMs : 5000);
    const QUrl url(urlText);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != "http" && scheme != "https")) {
        core->log(LogLevel::warning, QStringLiteral("delay test: invalid test URL %1").arg(urlText));
        // Posted to the event loop, so this failure reaches the callback after run() has returned.
        QTimer::singleShot(0, test, [test] { test->complete(-1); });
        return;
    }
    const Runtime& rt = core->runtime();
    const auto route = rt.routeFor(outbound);
    if (!route) {
        core->log(LogLevel::warning,
                  QStringLiteral("delay test: %1 not found").arg(QString::fromStdString(outbound)));
        QTimer::singleShot(0, test, [test] { test->complete(-1); });
        return;
    }
    const bool tls = scheme == "https";
    const quint16 port = static_cast<quint16>(url.port(tls ? 443 : 80));
    const DialResult dialed = dial(rt, *route, url.host(), port, test, tls);
    if (!dialed.socket) {
        core->log(LogLevel::warning,
                  QStringLiteral("delay test of %1: %2").arg(QString::fromStdString(outbound), dialed.error));
        QTimer::singleShot(0, test, [test] { test->complete(-1); });
        return;
    }
    test->m_socket = dialed.socket;
    QString path = url.path(QUrl::FullyEncoded);
    if (path.isEmpty()) {
        path = "/";
    }
    if (url.hasQuery()) {
        path += "?" + url.query(QUrl::FullyEncoded);
    }
    const QByteArray request = "GET " + path.toLatin1() + " HTTP/1.1\r\nHost: " + url.authority().toLatin1() +
                               "\r\nUser-Agent: OrvaneCore\r\nConnection: close\r\n\r\n";
    auto send = [test, request] {
        if (test->m_socket) {
            test->m_socket->write(request);
        }
    };
    if (tls) {
        // The cast relies on dial() having been asked for TLS. The request waits for the
        // handshake, not just for the TCP connection.
        connect(static_cast<QSslSocket*>(dialed.socket), &QSslSocket::encrypted, test, send);
    } else {
        connect(dialed.socket, &QTcpSocket::connected, test, send);
    }
    connect(dialed.socket, &QTcpSocket::readyRead, test, [test] {
        test->m_response += test->m_socket->readAll();
        if (test->m_response.startsWith("HTTP/") && test->m_response.contains('\n')) {
            // The status code is not examined, so a 404 counts as an answer too. An elapsed time
            // of 0 ms is reported as 1.
            test->complete(std::max<int>(1, static_cast<int>(test->m_clock.elapsed())));
        } else if (test->m_response.size() >= 5 && !test->m_response.startsWith("HTTP/")) {
            // Five bytes are the length of "HTTP/"; a shorter start is kept until more arrives.
            test->complete(-1);
        }
    });
    connect(dialed.socket, &QTcpSocket::errorOccurred, test, [test] { test->complete(-1); });
    connect(dialed.socket, &QTcpSocket::disconnected, test, [test] { test->complete(-1); });
}

void DelayTest::complete(int value) {
    if (m_completed) {
        return;
    }
    m_completed = true;
    m_limit.stop();
    if (m_socket) {
        // Disconnected first, because abort() can emit signals that would call complete() again.
        m_socket->disconnect(this);
        m_socket->abort();
    }
    auto done = std::move(m_done);
    // Deletion is only scheduled, so the object still exists while the callback runs.
    deleteLater();
    if (done) {
        done(value);
    }
}

} // namespace varnel::standin
