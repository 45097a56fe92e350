#pragma once
// Loopback HTTP servers for the client's HTTP tests: an origin with scripted answers per path and a
// forward proxy that counts what it carried and answers itself.

#include <QBuffer>
#include <QByteArray>
#include <QChildEvent>
#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QNetworkReply>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "bridge/core_controller.h"
#include "bridge/core_event_manager.h"
#include "bridge/core_service.h"
#include "common/print.h"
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

private:
    static constexpr qint64 kChunk = 256 * 1024;

    void start(QTcpSocket* socket) {
        ++m_requests;
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n";
        if (m_mode == Mode::announcedHuge) {
            head += "Content-Length: " + QByteArray::number(100LL * 1024 * 1024) + "\r\n";
        } else if (m_mode == Mode::trickle) {
            head += "Content-Length: 100000\r\n";
        }
        head += "Connection: close\r\n\r\n";
        socket->write(head);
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
    QTcpServer m_server;
    qint64 m_written = 0;
    int m_requests = 0;
};

// An endless answer written by a thread of its own, as fast as the client's socket takes it whatever
// the client's thread is doing (a server on the test's thread could write only when that thread lets
// it). One connection at a time. A request for /moved is sent on to /endless (302) first.
class ThreadedEndlessServer {
public:
    ThreadedEndlessServer() {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            ::listen(m_listener, 4) == 0 &&
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            m_port = ntohs(address.sin_port);
        }
        m_thread = std::thread([this] { serve(); });
    }
    ~ThreadedEndlessServer() {
        m_stopping = true;
        ::shutdown(m_listener, SHUT_RDWR);
        // A client that stopped reading without closing must not keep the writer blocked.
        if (const int connection = m_connection.load(); connection >= 0) {
            ::shutdown(connection, SHUT_RDWR);
        }
        m_thread.join();
        ::close(m_listener);
    }
    QString url(const QString& path = QStringLiteral("/")) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
    }
    qint64 written() const { return m_written; }
    // Waits until the body bytes written reach `bytes`, at most `limit`; true when they did.
    bool waitForWritten(qint64 bytes, std::chrono::milliseconds limit) {
        std::unique_lock lock(m_mutex);
        return m_progress.wait_for(lock, limit, [&] { return m_written >= bytes; });
    }

private:
    void serve() {
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n";
        const std::string moved =
            "HTTP/1.1 302 Found\r\nLocation: /endless\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        const std::string block(256 * 1024, 'y');
        while (!m_stopping) {
            const int connection = ::accept(m_listener, nullptr, nullptr);
            if (connection < 0) {
                return;
            }
            m_connection = connection;
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(connection, buffer, sizeof(buffer), 0);
                if (n <= 0) {
                    break;
                }
                request.append(buffer, static_cast<std::size_t>(n));
            }
            // A body the request announced is not read: the answer does not wait for it.
            const std::size_t target = request.find(' ') + 1;
            if (request.compare(target, 7, "/moved ") == 0) {
                ::send(connection, moved.data(), moved.size(), MSG_NOSIGNAL);
            } else if (::send(connection, head.data(), head.size(), MSG_NOSIGNAL) > 0) {
                for (;;) {
                    const ssize_t n = ::send(connection, block.data(), block.size(), MSG_NOSIGNAL);
                    if (n <= 0) {
                        break;
                    }
                    {
                        std::lock_guard lock(m_mutex);
                        m_written += n;
                    }
                    m_progress.notify_all();
                }
            }
            m_connection = -1;
            ::close(connection);
        }
    }

    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_connection{-1};
    std::atomic<qint64> m_written{0};
    std::mutex m_mutex;
    std::condition_variable m_progress;
    std::thread m_thread;
};

// Holds the test's thread, as a busy window holds the UI thread, where a download is most exposed to
// a network thread that reads ahead on its own: right after the network stack has handed the request
// to that thread (before anything else of the caller's can run: the stack makes its transfer timer on
// the reply there), and as the answer after a redirect begins. Each hold lasts until the server has
// written `until` bytes or `limit` has passed: a bounded client takes the whole limit. One request.
class CallerHold : public QObject {
public:
    CallerHold(ThreadedEndlessServer& server, qint64 until, std::chrono::milliseconds limit)
        : m_server(server), m_until(until), m_limit(limit) {
        m_started.setSingleShot(true);
        m_started.setInterval(std::chrono::hours(1));
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~CallerHold() override { QCoreApplication::instance()->removeEventFilter(this); }
    int holds() const { return m_holds; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* reply = qobject_cast<QNetworkReply*>(watched);
        if (event->type() != QEvent::ChildAdded || !reply || m_heldAtStart) {
            return false;
        }
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (!m_reply) {
            m_reply = reply;
            QObject::connect(reply, &QNetworkReply::redirected, this, [this, reply] {
                QObject::connect(
                    reply, &QNetworkReply::metaDataChanged, this, [this] { hold(); },
                    Qt::SingleShotConnection);
            });
            if (qobject_cast<QBuffer*>(child)) {
                // The request's body: the stack starts the request later, from the event loop, and
                // tells its network thread so with this signal (the timer only marks that it came).
                QObject::connect(reply, SIGNAL(startHttpRequest()), &m_started, SLOT(start()),
                                 Qt::DirectConnection);
                return false;
            }
            // Otherwise the request started as the reply was made, and this is the stack's timer.
            m_started.start();
        }
        if (reply == m_reply && m_started.isActive()) {
            m_heldAtStart = true;
            hold();
        }
        return false;
    }

private:
    void hold() {
        m_server.waitForWritten(m_until, m_limit);
        ++m_holds;
    }

    ThreadedEndlessServer& m_server;
    qint64 m_until;
    std::chrono::milliseconds m_limit;
    QTimer m_started;
    QPointer<QNetworkReply> m_reply;
    bool m_heldAtStart = false;
    int m_holds = 0;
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
