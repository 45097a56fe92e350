#include "core_validator.h"

#include <QDeadlineTimer>
#include <QHostAddress>

namespace varnel::test {

using Json = nlohmann::ordered_json;

CoreValidator::CoreValidator(const QString& corePath) {
    if (!m_server.listen(QHostAddress::LocalHost, 0)) {
        return;
    }
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(corePath, {QString::number(m_server.serverPort())});
    if (!m_process.waitForStarted(10000)) {
        return;
    }
    // Generous: other engineers compile on the same machine.
    if (m_server.waitForNewConnection(20000)) {
        m_socket = m_server.nextPendingConnection();
    }
}

CoreValidator::~CoreValidator() {
    if (m_socket) {
        m_socket->abort();
    }
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

std::optional<std::string> CoreValidator::validate(const QString& path) {
    const auto reply = call("validateConfig", path.toStdString());
    if (!reply) {
        return std::nullopt;
    }
    const Json& data = (*reply)["data"];
    return data.is_string() ? data.get<std::string>() : data.dump();
}

std::optional<Json> CoreValidator::call(const std::string& method, const Json& data) {
    if (!m_socket) {
        return std::nullopt;
    }
    const std::string id = method + "-" + std::to_string(++m_counter);
    const Json request{{"method", method}, {"data", data}, {"id", id}};
    m_socket->write(QByteArray::fromStdString(request.dump() + "\n"));
    m_socket->flush();
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        qsizetype end;
        while ((end = m_buffer.indexOf('\n')) >= 0) {
            const QByteArray line = m_buffer.left(end);
            m_buffer.remove(0, end + 1);
            const Json reply = Json::parse(line.toStdString(), nullptr, false);
            if (reply.is_object() && reply.value("id", std::string()) == id) {
                return reply;
            }
        }
        if (!m_socket->waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())))) {
            if (m_socket->state() != QAbstractSocket::ConnectedState) {
                return std::nullopt;
            }
            continue;
        }
        m_buffer += m_socket->readAll();
    }
    return std::nullopt;
}

} // namespace varnel::test
