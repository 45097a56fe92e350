#pragma once
// The client side of the privileged helper service: plain HTTP on 127.0.0.1 (port 47890 in
// production). Every request is bounded by Timings::helperRequest and answers false on any failure
// (refused, slow, another status, a wrong body); nothing is logged.

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

class QNetworkAccessManager;

namespace varnel {

class HelperServiceClient {
public:
    static constexpr quint16 kDefaultPort = 47890;
    // The browser client's fixed user agent, which the helper-service calls carry.
    static const char* const kUserAgent;

    explicit HelperServiceClient(quint16 port = kDefaultPort);
    ~HelperServiceClient();

    quint16 port() const { return m_port; }

    // GET "/ping": status 200 and a body equal to the expected core digest.
    QCoro::Task<bool> pingHelper(QString expectedDigest);
    // POST "/start" with {"path": core path, "arg": port in decimal}: status 200 and an empty body.
    QCoro::Task<bool> startCoreByHelper(QString arg, QString path);
    // POST "/stop": status 200 and an empty body.
    QCoro::Task<bool> stopCoreByHelper();

private:
    QCoro::Task<std::pair<int, QByteArray>> request(QByteArray verb, QString path, QByteArray body);

    quint16 m_port;
    std::unique_ptr<QNetworkAccessManager> m_manager;
};

} // namespace varnel
