#pragma once
// Loopback HTTP servers for the client's HTTP tests: an origin with scripted answers per path and a
// forward proxy that counts what it carried and answers itself.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <memory>

#include "bridge/core_controller.h"
#include "bridge/core_event_manager.h"
#include "bridge/core_service.h"
#include "common/print.h"
#include "endless_server.h"
#include "platform/service/helper_service.h"
#include "standin.h"
#include "test_support.h"

namespace varnel::test {

struct ScriptedAnswer {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int delayMs = 0;
};

struct SeenRequest {
    QByteArray method;
    QByteArray target;                     // as on the request line (absolute URI when sent to a proxy)
    QHash<QByteArray, QByteArray> headers; // lower-case names
};

// Answers every request with the answer of its path (404 when none); records each request.
class ScriptedHttpServer : public QObject {
public:
    explicit ScriptedHttpServer(QObject* parent = nullptr) : QObject(parent) {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    if (end < 0) {
                        return;
                    }
                    handle(socket, buffer->left(end));
                    buffer->clear();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    QString url(const QString& path, const QString& host = QStringLiteral("127.0.0.1")) const {
        return QStringLiteral("http://%1:%2%3").arg(host).arg(port()).arg(path);
    }
    void answer(const QByteArray& path, ScriptedAnswer answer) { m_answers.insert(path, std::move(answer)); }
    // Every path not scripted gets this answer instead of 404.
    void answerAll(ScriptedAnswer answer) { m_default = std::move(answer); }
    QList<SeenRequest> seen;

private:
    void handle(QTcpSocket* socket, const QByteArray& head) {
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        SeenRequest request{requestLine.value(0), requestLine.value(1), {}};
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0) {
                request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
            }
        }
        seen.append(request);
        QByteArray path = request.target;
        if (path.startsWith("http://")) {
            path = path.mid(path.indexOf('/', 7));
        }
        path = path.left(path.indexOf('?') < 0 ? path.size() : path.indexOf('?'));
        ScriptedAnswer answer =
            m_answers.value(path, m_default.value_or(ScriptedAnswer{404, {}, "missing", 0}));
        QPointer<QTcpSocket> guard(socket);
        auto send = [guard, answer] {
            if (!guard) {
                return;
            }
            QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\n";
            for (const auto& [name, value] : answer.headers) {
                out += name + ": " + value + "\r\n";
            }
            out +=
                "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n\r\n";
            out += answer.body;
            guard->write(out);
            guard->disconnectFromHost();
        };
        if (answer.delayMs > 0) {
            QTimer::singleShot(answer.delayMs, socket, send);
        } else {
            send();
        }
    }

    QTcpServer m_server;
    QHash<QByteArray, ScriptedAnswer> m_answers;
    std::optional<ScriptedAnswer> m_default;
};

// Answers every request with a body that does not end in good time: an endless one (no length, sent as
// fast as the client takes it), one far over its announced size, or one that trickles a byte at a time.
// Counts the body bytes it wrote, so a test can tell how much the client took in before it stopped.
class StreamingHttpServer : public QObject {
public:
    enum class Mode { endless, announcedHuge, trickle };
    StreamingHttpServer(Mode mode, std::chrono::milliseconds trickleEvery = std::chrono::milliseconds(100))
        : m_mode(mode), m_every(trickleEvery) {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (socket->property("answered").toBool() || !socket->readAll().contains("\r\n\r\n")) {
                        return;
                    }
                    socket->setProperty("answered", true);
                    start(socket);
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString url(const QString& path = QStringLiteral("/profile")) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    qint64 bodyBytesWritten() const { return m_written; }
    int requests() const { return m_requests; }
    // A failing answer instead: its status line and type, the body starting with `start`.
    void failWith(int status, QByteArray type, QByteArray start) {
        m_statusLine = "HTTP/1.1 " + QByteArray::number(status) + " X";
        m_type = std::move(type);
        m_start = std::move(start);
    }

private:
    static constexpr qint64 kChunk = 256 * 1024;

    void start(QTcpSocket* socket) {
        ++m_requests;
        QByteArray head = m_statusLine + "\r\nContent-Type: " + m_type + "\r\n";
        if (m_mode == Mode::announcedHuge) {
            head += "Content-Length: " + QByteArray::number(100LL * 1024 * 1024) + "\r\n";
        } else if (m_mode == Mode::trickle) {
            head += "Content-Length: 100000\r\n";
        }
        head += "Connection: close\r\n\r\n";
        socket->write(head);
        m_written += socket->write(m_start);
        if (m_mode == Mode::trickle) {
            auto* timer = new QTimer(socket);
            QObject::connect(timer, &QTimer::timeout, socket, [this, socket] {
                if (socket->state() == QAbstractSocket::ConnectedState) {
                    m_written += socket->write("x", 1);
                }
            });
            timer->start(m_every);
            return;
        }
        // Refilled whenever the client has taken what was written: as fast as it reads, for ever.
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] {
            if (socket->bytesToWrite() < kChunk && socket->state() == QAbstractSocket::ConnectedState) {
                m_written += socket->write(QByteArray(kChunk, 'y'));
            }
        });
        m_written += socket->write(QByteArray(kChunk, 'y'));
    }

    Mode m_mode;
    std::chrono::milliseconds m_every;
    QByteArray m_statusLine = "HTTP/1.1 200 OK";
    QByteArray m_type = "text/plain";
    QByteArray m_start;
    QTcpServer m_server;
    qint64 m_written = 0;
    int m_requests = 0;
};

// Collects the application log lines for the life of the object.
class LogLines {
public:
    LogLines() {
        commonPrint().setSink(
            CommonPrint::Sink([this](LogLevel, const QString& line) { lines.append(line); }));
    }
    ~LogLines() { commonPrint().clearSink(); }
    QString joined() const { return lines.join(QLatin1Char('\n')); }
    QStringList lines;
};

// A core service that starts the core its path function names, as a child, with no helper.
struct CoreRig {
    FakeHelperService helper;
    CoreEventManager events;
    std::unique_ptr<CoreService> service;
    std::unique_ptr<CoreController> controller;

    explicit CoreRig(std::function<QString()> corePath) {
        CoreServiceOptions options;
        options.corePath = std::move(corePath);
        options.helperService = &helper;
        options.eventManager = &events;
        options.helperPort = 1;
        service = std::make_unique<CoreService>(options);
        controller = std::make_unique<CoreController>(*service);
        waitUntil([&] { return service->listenerPort() != 0; });
    }
    ~CoreRig() {
        if (service) {
            runTask(service->shutdown(true), std::chrono::seconds(10));
        }
    }
};

} // namespace varnel::test
