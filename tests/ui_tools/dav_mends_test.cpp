// The WebDAV transport's refusals: a file name that would leave the backup folder, and the password in
// Basic authentication over plain http to another machine; a loopback server, https and a server that
// also offers Digest keep working.

#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>

#include "test_support.h"

#include "app/failure_text.h"
#include "l10n/app_localizations.h"
#include "storage/dav/dav_client.h"

using namespace varnel;
using varnel::test::runTask;
using varnel::test::writeFile;

namespace {

// A tiny HTTP server standing for a WebDAV server (or, reached as a proxy, for one on another host):
// every request without credentials gets 401 with the configured challenges; with credentials, the
// answer a WebDAV server gives (201 for a folder, 200 otherwise). It remembers the credentials it saw.
class ChallengeServer : public QObject {
public:
    explicit ChallengeServer(QList<QByteArray> challenges) : m_challenges(std::move(challenges)) {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    QList<QByteArray> authorizations;
    QList<QByteArray> requestLines;

private:
    void serve(QTcpSocket* socket) {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            return;
        }
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        QByteArray authorization;
        qsizetype length = 0;
        for (const QByteArray& raw : lines.mid(1)) {
            const QByteArray line = raw.trimmed();
            if (line.toLower().startsWith("authorization:")) {
                authorization = line.mid(14).trimmed();
            } else if (line.toLower().startsWith("content-length:")) {
                length = line.mid(15).trimmed().toLongLong();
            }
        }
        if (buffer.size() < end + 4 + length) {
            return;
        }
        requestLines.append(lines.value(0).trimmed());
        buffer.clear();
        QByteArray answer;
        if (authorization.isEmpty()) {
            answer = "HTTP/1.1 401 Unauthorized\r\n";
            for (const QByteArray& c : m_challenges) {
                answer += "WWW-Authenticate: " + c + "\r\n";
            }
        } else {
            authorizations.append(authorization);
            answer = lines.value(0).startsWith("MKCOL") ? "HTTP/1.1 201 Created\r\n" : "HTTP/1.1 200 OK\r\n";
        }
        answer += "Content-Length: 0\r\nConnection: close\r\n\r\n";
        socket->write(answer);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QList<QByteArray> m_challenges;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

DAVProps account(const QString& uri, const QString& fileName = QStringLiteral("backup.zip")) {
    return DAVProps{.uri = uri,
                    .user = QStringLiteral("alice"),
                    .password = QStringLiteral("s3cret"),
                    .fileName = fileName};
}

QNetworkProxy through(const ChallengeServer& server) {
    return QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), server.port());
}

} // namespace

TEST(DavMends, BasicAuthenticationOnlyWhereThePasswordIsNotReadableOnTheWay) {
    const std::pair<const char*, bool> cases[] = {
        {"https://dav.example.org/dav", true},    {"http://127.0.0.1:8080/dav", true},
        {"http://127.3.4.5/dav", true},           {"http://[::1]:8080/", true},
        {"http://localhost/dav", true},           {"http://LOCALHOST/dav", true},
        {"http://dav.example.org/dav", false},    {"http://192.168.1.20/dav", false},
        {"http://localhost.example.org/", false},
    };
    for (const auto& [url, allowed] : cases) {
        EXPECT_EQ(DAVClient::allowsBasicAuthentication(QUrl(QString::fromLatin1(url))), allowed) << url;
    }
}

TEST(DavMends, BasicOverPlainHttpToAnotherHostIsRefusedWithoutSendingThePassword) {
    ChallengeServer server({"Basic realm=\"dav\""});
    test::TempHome home;
    writeFile(home.file("archive.zip"), "archive");
    // The server answers as the host of the address through the proxy, as a remote server would.
    DAVClient client(account(QStringLiteral("http://dav.example.test/remote")), through(server));
    std::string error;
    QString shown;
    try {
        runTask(client.backup(home.file("archive.zip")));
    } catch (const DavError& e) {
        error = e.what();
        // The user is told the catalogue's sentence in the interface language; the log keeps English.
        AppLocalizations::load(l10n::LocaleId(QStringLiteral("zh_CN")));
        shown = failureText(e);
        AppLocalizations::load(l10n::LocaleId(QStringLiteral("en")));
    }
    EXPECT_EQ(QString::fromStdString(error), DAVClient::basicOverHttpRefusedText());
    EXPECT_EQ(shown, QStringLiteral("WebDAV 服务器要求通过未加密的 HTTP 进行 Basic 认证，这会以明文发送密码。"
                                    "请使用服务器的 HTTPS 地址。"));
    EXPECT_TRUE(server.authorizations.isEmpty());
    // The connection check reads the same refusal as a failed check.
    EXPECT_FALSE(runTask(client.ready()).value_or(true));
    EXPECT_TRUE(server.authorizations.isEmpty());
}

TEST(DavMends, BasicToALoopbackServerAndDigestOverPlainHttpStillAuthenticate) {
    test::TempHome home;
    writeFile(home.file("archive.zip"), "archive");
    {
        ChallengeServer server({"Basic realm=\"dav\""});
        DAVClient client(account(QStringLiteral("http://127.0.0.1:%1/dav").arg(server.port())));
        EXPECT_TRUE(runTask(client.backup(home.file("archive.zip"))).value_or(false));
        ASSERT_FALSE(server.authorizations.isEmpty());
        EXPECT_TRUE(server.authorizations.first().startsWith("Basic "));
    }
    {
        // Offered both, the client answers Digest, which never sends the password itself.
        ChallengeServer server({"Basic realm=\"dav\"", "Digest realm=\"dav\", nonce=\"6f1b\", qop=\"auth\""});
        DAVClient client(account(QStringLiteral("http://dav.example.test/remote")), through(server));
        EXPECT_TRUE(runTask(client.backup(home.file("archive.zip"))).value_or(false));
        ASSERT_FALSE(server.authorizations.isEmpty());
        EXPECT_TRUE(server.authorizations.first().startsWith("Digest "))
            << server.authorizations.first().data();
    }
}

TEST(DavMends, FileNamesThatLeaveTheFolderAreRefusedBeforeAnyRequest) {
    test::TempHome home;
    writeFile(home.file("archive.zip"), "archive");
    for (const char* name : {"../escape.zip", "sub/backup.zip", "..", "a\\b.zip"}) {
        ChallengeServer server({"Basic realm=\"dav\""});
        DAVClient client(
            account(QStringLiteral("http://127.0.0.1:%1/dav").arg(server.port()), QString::fromLatin1(name)));
        runTask(client.ready());
        const qsizetype checks = server.requestLines.size();
        EXPECT_THROW(runTask(client.backup(home.file("archive.zip"))), DavError) << name;
        EXPECT_THROW(runTask(client.restore(home.file("restored.zip"))), DavError) << name;
        EXPECT_EQ(server.requestLines.size(), checks) << name;
        EXPECT_FALSE(QFile::exists(home.file("restored.zip")));
    }
    // An empty name is the default one.
    ChallengeServer server({"Basic realm=\"dav\""});
    DAVClient client(account(QStringLiteral("http://127.0.0.1:%1/dav").arg(server.port()), QString()));
    EXPECT_EQ(client.backupFile(), QStringLiteral("/Varnel/backup.zip"));
    EXPECT_TRUE(runTask(client.backup(home.file("archive.zip"))).value_or(false));
    EXPECT_TRUE(server.requestLines.last().startsWith("PUT /dav/Varnel/backup.zip"));
}
