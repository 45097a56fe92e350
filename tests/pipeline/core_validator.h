#pragma once
// A minimal control client for the stand-in core: listens on loopback, starts the core with its
// port, and asks "validateConfig" about configuration files. Written from the wire format (one JSON
// object per line), so the goldens are checked by the core's own reader, not by ours.

#include <QProcess>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace varnel::test {

class CoreValidator {
public:
    explicit CoreValidator(const QString& corePath);
    ~CoreValidator();
    CoreValidator(const CoreValidator&) = delete;
    CoreValidator& operator=(const CoreValidator&) = delete;

    bool connected() const { return m_socket != nullptr; }
    // The core's answer: "" for a valid file, else its error text; none when no reply came.
    std::optional<std::string> validate(const QString& path);
    // The whole reply ({"data", "code", ...}) to one request; none when no reply came.
    std::optional<nlohmann::ordered_json> call(const std::string& method, const nlohmann::ordered_json& data);

private:
    QTcpServer m_server;
    QProcess m_process;
    QTcpSocket* m_socket = nullptr;
    QByteArray m_buffer;
    int m_counter = 0;
};

} // namespace varnel::test
