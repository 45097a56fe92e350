#pragma once
// The rig for the read-ahead bound of HTTP downloads: an endless answer written as fast as the client's
// socket takes it, and a caller's thread held where the bound is easiest to lose.

#include <QBuffer>
#include <QChildEvent>
#include <QCoreApplication>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "test_support.h"

namespace varnel::test {

// An endless answer written by a thread of its own, as fast as the client's socket takes it whatever
// the client's thread is doing (a server on the test's thread could write only when that thread lets
// it). One connection at a time. A request for /moved is sent on to /endless (302) first. Requests
// other than GET and POST are answered at once without a body, as a WebDAV server whose folder is
// there answers them: MKCOL with 405, the others with 200.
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
        return m_progress.wait_for(lock, scaledWait(limit), [&] { return m_written >= bytes; });
    }

private:
    void serve() {
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n";
        const std::string moved =
            "HTTP/1.1 302 Found\r\nLocation: /endless\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        const std::string exists =
            "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        const std::string empty = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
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
            const std::string method = request.substr(0, request.find(' '));
            const std::size_t target = method.size() + 1;
            if (method != "GET" && method != "POST") {
                const std::string& answer = method == "MKCOL" ? exists : empty;
                ::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
            } else if (request.compare(target, 7, "/moved ") == 0) {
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
// written `until` bytes or `limit` has passed: a bounded client takes the whole limit. One request:
// the first the test's thread makes, or the first of them that `which` picks.
class CallerHold : public QObject {
public:
    CallerHold(ThreadedEndlessServer& server, qint64 until, std::chrono::milliseconds limit,
               std::function<bool(const QNetworkReply&)> which = {})
        : m_server(server), m_until(until), m_limit(limit), m_which(std::move(which)) {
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
            if (m_which && !m_which(*reply)) {
                return false;
            }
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
    std::function<bool(const QNetworkReply&)> m_which;
    QTimer m_started;
    QPointer<QNetworkReply> m_reply;
    bool m_heldAtStart = false;
    int m_holds = 0;
};

// The two ways a request's start lost its read-ahead: the caller held right after the start, and a
// redirect (a new start, held too). holds: how many times CallerHold holds the caller.
struct HeldStart {
    const char* name;
    const char* path;
    int holds;
};
inline constexpr HeldStart kHeldStarts[] = {{"held right after its start", "/", 1},
                                            {"redirected", "/moved", 2}};

} // namespace varnel::test
