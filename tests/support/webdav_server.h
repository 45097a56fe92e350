/*
 * Runs a private lighttpd for a test and tells the test where to reach it. The constructor
 * prepares the folder and the password file, then picks a port, writes the configuration and
 * starts the process until one attempt answers a TCP connection. A test checks running() before it
 * uses url(), and reads output() to learn why a start failed. The destructor stops the process
 * while the temporary folder still exists.
 */
#pragma once
// A real WebDAV server on loopback for tests: lighttpd with mod_webdav serving a temporary folder, every
// path behind digest authentication (user WebDavServer::kUser, realm "varnel"), started with a
// configuration of its own on a free port.

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "test_support.h"

namespace varnel::test {

// Listening on port 0 makes the system choose a free port. The probe closes on return, so another
// process can take the port before lighttpd binds it; the constructor's retries cover that.
inline quint16 freeLoopbackPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// lighttpd serving root/ with WebDAV, every path behind digest authentication (realm "varnel").
class WebDavServer {
public:
    static constexpr auto kUser = "alice";
    static constexpr auto kPassword = "s3cret pass";

    WebDavServer() {
        QDir(m_dir.path()).mkpath("root");
        // The digest file stores the MD5 of user:realm:password, so the realm here must equal the
        // one in config(), or every login fails.
        const QByteArray ha1 =
            QCryptographicHash::hash(QByteArray(kUser) + ":varnel:" + kPassword, QCryptographicHash::Md5)
                .toHex();
        writeFile(m_dir.filePath("htdigest"), QByteArray(kUser) + ":varnel:" + ha1 + "\n");
        for (int attempt = 0; attempt < 5 && !m_running; ++attempt) {
            m_port = freeLoopbackPort();
            writeFile(m_dir.filePath("lighttpd.conf"), config());
            m_process.setProcessChannelMode(QProcess::MergedChannels);
            m_process.start(QStringLiteral("lighttpd"), {"-D", "-f", m_dir.filePath("lighttpd.conf")});
            if (!m_process.waitForStarted(static_cast<int>(scaledWait(std::chrono::seconds(5)).count()))) {
                break;
            }
            // The wait also ends when the process has exited, so a failed bind moves on to the
            // next port at once. The state check after it tells that exit from a real connection.
            m_running = waitUntil(
                            [this] {
                                if (m_process.state() != QProcess::Running) {
                                    return true;
                                }
                                QTcpSocket socket;
                                socket.connectToHost(QHostAddress::LocalHost, m_port);
                                return socket.waitForConnected(100);
                            },
                            std::chrono::seconds(5)) &&
                        m_process.state() == QProcess::Running;
        }
    }
    ~WebDavServer() {
        m_process.terminate();
        const int limit = static_cast<int>(scaledWait(std::chrono::seconds(3)).count());
        if (!m_process.waitForFinished(limit)) {
            m_process.kill();
            m_process.waitForFinished(limit);
        }
    }

    bool running() const { return m_running; }
    // Reading drains the buffer, so a second call returns just what arrived since the first.
    QString output() { return QString::fromUtf8(m_process.readAll()); }
    QString url(const QString& path = "/") const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
    }
    QString root(const QString& relative = {}) const { return m_dir.filePath("root/" + relative); }

private:
    QByteArray config() const {
        return QStringLiteral(R"(server.document-root = "%1"
server.bind = "127.0.0.1"
server.port = %2
server.errorlog = "%3"
server.modules = ("mod_webdav", "mod_auth", "mod_authn_file")
webdav.activate = "enable"
webdav.is-readonly = "disable"
auth.backend = "htdigest"
auth.backend.htdigest.userfile = "%4"
auth.require = ("" => ("method" => "digest", "realm" => "varnel", "require" => "valid-user"))
)")
            .arg(m_dir.filePath("root"))
            .arg(m_port)
            .arg(m_dir.filePath("error.log"), m_dir.filePath("htdigest"))
            .toUtf8();
    }

    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    bool m_running = false;
};

} // namespace varnel::test
