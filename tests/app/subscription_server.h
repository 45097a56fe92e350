#pragma once
// A subscription service on loopback for the controller's tests: a real HTTP server (Qt HttpServer)
// whose paths answer a chosen body, headers, type and status, optionally late, and count their
// requests.

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QtConcurrent/QtConcurrentRun>
#include <QThread>

#include <map>
#include <utility>
#include <vector>

namespace varnel::test {

// A subscription service on loopback: each name answers its body and headers, optionally late.
class SubscriptionServer {
public:
    struct Answer {
        QByteArray body;
        std::vector<std::pair<QByteArray, QByteArray>> headers;
        int delayMs = 0;
        QByteArray contentType = "text/plain";
        QHttpServerResponder::StatusCode status = QHttpServerResponder::StatusCode::Ok;
    };

    SubscriptionServer() {
        m_server.route("/<arg>", [this](const QString& name) -> QFuture<QHttpServerResponse> {
            ++m_hits[name];
            const Answer answer = m_answers.count(name) ? m_answers.at(name) : Answer{"", {}, 0};
            const bool known = m_answers.count(name) > 0;
            return QtConcurrent::run([answer, known] {
                if (answer.delayMs > 0) {
                    QThread::msleep(static_cast<unsigned long>(answer.delayMs));
                }
                if (!known) {
                    return QHttpServerResponse(QHttpServerResponder::StatusCode::NotFound);
                }
                QHttpServerResponse response(answer.contentType, answer.body, answer.status);
                for (const auto& [name, value] : answer.headers) {
                    response.addHeader(name, value);
                }
                return response;
            });
        });
        m_port = m_server.listen(QHostAddress::LocalHost);
    }

    void set(const QString& name, Answer answer) { m_answers[name] = std::move(answer); }
    QString url(const QString& name) const {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(name);
    }
    int hits(const QString& name) const { return m_hits.count(name) ? m_hits.at(name) : 0; }

private:
    QHttpServer m_server;
    quint16 m_port = 0;
    std::map<QString, Answer> m_answers;
    std::map<QString, int> m_hits;
};

} // namespace varnel::test
