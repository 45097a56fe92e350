#pragma once
// A picture server on loopback for the image cache, and the cache's answer to one download.

#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <chrono>
#include <optional>

#include "test_support.h"
#include "ui/components/image_cache.h"

namespace varnel::test {

// Answers every request on loopback with `body`.
class PictureServer {
public:
    QByteArray body;
    PictureServer() {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n")) {
                        return;
                    }
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/icon.png").arg(m_server.serverPort()); }

private:
    QTcpServer m_server;
};

// The cache's answer to one download, once it came (none: no answer within `limit`).
inline std::optional<std::optional<ui::CachedFile>>
fetchPicture(ui::ImageFileCache& cache, const QString& url, std::chrono::milliseconds limit) {
    QObject context;
    std::optional<std::optional<ui::CachedFile>> answer;
    cache.download(url, url, &context, [&](std::optional<ui::CachedFile> file) { answer = std::move(file); });
    EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }, limit)) << "no answer from the image cache";
    return answer;
}

} // namespace varnel::test
