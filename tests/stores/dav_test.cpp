// The WebDAV transport against a real WebDAV server on loopback (lighttpd with mod_webdav and digest
// authentication), started by the tests with a configuration of their own, and against a tiny hostile
// one: an archive without end, one announced over the limit, one trickling in, and one without end
// written from a thread of its own while the window's thread is held.

#include "sync_watch.h"
#include "test_support.h"

#include "endless_server.h"
#include "storage/backup/backup.h"
#include "storage/dav/dav_client.h"
#include "webdav_server.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

using namespace varnel;
using varnel::test::fileBytes;
using varnel::test::WebDavServer;
using varnel::test::writeFile;

namespace {

DAVProps account(const QString& uri, const QString& password = WebDavServer::kPassword,
                 const QString& fileName = "backup.zip") {
    return DAVProps{.uri = uri, .user = WebDavServer::kUser, .password = password, .fileName = fileName};
}

QByteArray archiveBytes() {
    QByteArray bytes;
    for (int i = 0; i < 20000; ++i) {
        bytes.append(static_cast<char>((i * 7919) % 251));
    }
    return bytes;
}

} // namespace

TEST(DavClient, RoundTripWithDigestAuthenticationAndAnExistingFolder) {
    WebDavServer server;
    ASSERT_TRUE(server.running()) << server.output().toStdString();
    test::TempHome home;
    const QString local = home.file("upload.zip");
    writeFile(local, archiveBytes());

    DAVClient client(account(server.url("/")));
    EXPECT_EQ(client.backupFile(), QStringLiteral("/Varnel/backup.zip"));
    EXPECT_TRUE(test::runTask(client.ready()).value_or(false));
    EXPECT_TRUE(test::runTask(client.backup(local)).value_or(false));
    EXPECT_EQ(fileBytes(server.root("Varnel/backup.zip")), archiveBytes());

    // The folder exists now: a second upload of a changed archive still succeeds and replaces it.
    writeFile(local, "second archive");
    EXPECT_TRUE(test::runTask(client.backup(local)).value_or(false));
    EXPECT_EQ(fileBytes(server.root("Varnel/backup.zip")), QByteArray("second archive"));

    const QString target = home.file("home/backup.zip");
    writeFile(target, "older local archive");
    EXPECT_TRUE(test::runTask(client.restore(target)).value_or(false));
    EXPECT_EQ(fileBytes(target), QByteArray("second archive"));
}

TEST(DavClient, FileNameAndBasePath) {
    WebDavServer server;
    ASSERT_TRUE(server.running()) << server.output().toStdString();
    test::TempHome home;
    writeFile(home.file("a.zip"), "named");
    QDir().mkpath(server.root("team"));

    DAVClient named(account(server.url("/team/"), WebDavServer::kPassword, "mine.zip"));
    EXPECT_TRUE(test::runTask(named.backup(home.file("a.zip"))).value_or(false));
    EXPECT_EQ(fileBytes(server.root("team/Varnel/mine.zip")), QByteArray("named"));

    DAVClient unnamed(account(server.url("/team"), WebDavServer::kPassword, ""));
    EXPECT_EQ(unnamed.backupFile(), QStringLiteral("/Varnel/backup.zip"));
}

TEST(DavClient, RefusedCredentialsAreFailuresAndTouchNothing) {
    WebDavServer server;
    ASSERT_TRUE(server.running()) << server.output().toStdString();
    test::TempHome home;
    writeFile(home.file("upload.zip"), "archive");
    const QString target = home.file("backup.zip");
    writeFile(target, "local archive");

    DAVClient client(account(server.url("/"), "wrong password"));
    EXPECT_FALSE(test::runTask(client.ready()).value_or(true));
    EXPECT_THROW(test::runTask(client.backup(home.file("upload.zip"))), DavError);
    EXPECT_THROW(test::runTask(client.restore(target)), DavError);
    EXPECT_EQ(fileBytes(target), QByteArray("local archive"));
    EXPECT_FALSE(QFileInfo::exists(server.root("Varnel")));
}

TEST(DavClient, MissingRemoteArchiveOrServerIsAFailure) {
    WebDavServer server;
    ASSERT_TRUE(server.running()) << server.output().toStdString();
    test::TempHome home;
    const QString target = home.file("backup.zip");
    writeFile(target, "local archive");

    DAVClient client(account(server.url("/")));
    EXPECT_THROW(test::runTask(client.restore(target)), DavError);
    EXPECT_EQ(fileBytes(target), QByteArray("local archive"));

    // Nobody listening.
    DAVClient nowhere(account(QStringLiteral("http://127.0.0.1:%1/").arg(test::freeLoopbackPort())));
    EXPECT_FALSE(test::runTask(nowhere.ready()).value_or(true));
    EXPECT_THROW(test::runTask(nowhere.backup(target)), DavError);
}

namespace {

// A WebDAV server whose answer to one method is hostile; the other requests succeed as a WebDAV
// server answers them (201 for the folder, 200 otherwise, no body). The hostile answer is a 200 with a
// body that never ends, a body whose (truthful) length is over the limit, or a body trickling one
// byte now and then.
class HostileServer : public QObject {
public:
    enum class Body { endless, announced, trickle };

    HostileServer(QByteArray verb, Body body, qint64 length = 0)
        : m_verb(std::move(verb)), m_body(body), m_length(length) {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        m_trickle.setInterval(std::chrono::milliseconds(20));
        connect(&m_trickle, &QTimer::timeout, this, [this] {
            if (m_hostile && m_hostile->state() == QAbstractSocket::ConnectedState) {
                m_sent += m_hostile->write("x", 1);
            } else {
                m_trickle.stop();
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort()); }
    // Body bytes of the hostile answer handed to the connection.
    qint64 sent() const { return m_sent; }

private:
    void serve(QTcpSocket* socket) {
        if (socket == m_hostile) {
            socket->readAll();
            return;
        }
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        while (true) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0) {
                return;
            }
            const QByteArray verb = buffer.left(buffer.indexOf(' '));
            buffer.remove(0, end + 4);
            if (verb != m_verb) {
                const QByteArray status = verb == "MKCOL" ? "201 Created" : "200 OK";
                socket->write("HTTP/1.1 " + status + "\r\nContent-Length: 0\r\n\r\n");
                continue;
            }
            m_hostile = socket;
            QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\n";
            if (m_body == Body::endless) {
                head += "Connection: close\r\n\r\n";
            } else {
                head += "Content-Length: " + QByteArray::number(m_length) + "\r\n\r\n";
            }
            socket->write(head);
            if (m_body == Body::trickle) {
                m_trickle.start();
            } else {
                connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] { pump(socket); });
                pump(socket);
            }
            return;
        }
    }
    // Keeps a little ahead of what the connection takes, for as long as the client reads.
    void pump(QTcpSocket* socket) {
        static const QByteArray chunk(64 * 1024, 'z');
        while (socket->state() == QAbstractSocket::ConnectedState &&
               socket->bytesToWrite() < 4 * chunk.size() && (m_body == Body::endless || m_sent < m_length)) {
            const qint64 size =
                m_body == Body::endless ? chunk.size() : std::min<qint64>(chunk.size(), m_length - m_sent);
            m_sent += socket->write(chunk.constData(), size);
        }
    }

    QTcpServer m_server;
    QByteArray m_verb;
    Body m_body;
    qint64 m_length;
    qint64 m_sent = 0;
    QPointer<QTcpSocket> m_hostile;
    QTimer m_trickle;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

} // namespace

TEST(DavClient, HostileAnswersEndWithTheirReasonAndLeaveTheLocalArchiveAsItWas) {
    constexpr qint64 kCap = 2 * 1024 * 1024;
    struct Case {
        const char* name;
        QByteArray verb;
        HostileServer::Body body;
        qint64 length;
        const char* key; // what the user is told; none: the failure's own words
        const char* words;
        bool tooLargeToRestore = false; // told as an archive holding more than a restore takes
    };
    const Case cases[] = {
        {"an archive without end", "GET", HostileServer::Body::endless, 0, nullptr, "larger than", true},
        {"an archive announced over the limit", "GET", HostileServer::Body::announced, 64 * kCap, nullptr,
         "larger than", true},
        {"a trickling archive", "GET", HostileServer::Body::trickle, 100000, "downloadTimedOut",
         "did not finish"},
        {"a folder answer without end", "MKCOL", HostileServer::Body::endless, 0, nullptr, "larger than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the trickle is to meet the deadline: the idle limit stays far above the trickle's pace.
        Timings fast = timings();
        if (c.body == HostileServer::Body::trickle) {
            fast.davDeadline = std::chrono::milliseconds(1000);
            fast.davTransfer = std::chrono::milliseconds(60000);
        }
        test::ScopedTimings scope(fast);
        HostileServer server(c.verb, c.body, c.length);
        test::TempHome home;
        const QString target = home.file("home/backup.zip");
        writeFile(target, "local archive");

        DAVClient client(account(server.url()));
        try {
            test::runTask(client.restore(target, kCap), std::chrono::seconds(60));
            ADD_FAILURE() << "the download was taken";
        } catch (const DavError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(c.words)) << e.what();
            EXPECT_EQ(e.keys(), c.key ? QStringList{c.key} : QStringList()) << e.what();
            EXPECT_FALSE(c.tooLargeToRestore) << e.what();
        } catch (const BackupTooLarge& e) {
            // No archive a restore takes: told as such, with the bound.
            EXPECT_TRUE(c.tooLargeToRestore) << e.what();
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(c.words)) << e.what();
            EXPECT_EQ(e.bound(), RestoreBound::archiveBytes) << e.what();
            EXPECT_EQ(e.limit(), kCap) << e.what();
        }
        // Nothing beside it either: the partial download went with the failure.
        EXPECT_EQ(fileBytes(target), QByteArray("local archive"));
        EXPECT_EQ(QDir(home.file("home")).entryList(QDir::Files | QDir::Hidden), QStringList{"backup.zip"});
        if (c.body == HostileServer::Body::announced) {
            // Refused on its announced length, long before that much came.
            EXPECT_LT(server.sent(), c.length / 2);
        }
    }
}

TEST(DavClient, AnEndlessArchiveIsNotReadAheadWhileTheWindowsThreadIsHeld) {
    // The window's thread stops for a while (as it does while it draws) right after the archive's
    // download was handed to the network thread: the network thread must not read on meanwhile, so the
    // server gets no further than the archive's limit and what the sockets hold. Unbounded, it writes
    // whatever the loopback carries in the hold, into memory (up to the whole archive on a fast server).
    constexpr qint64 kCap = qint64(8) << 20;
    constexpr qint64 kSockets = qint64(32) << 20;
    test::ThreadedEndlessServer server;
    test::TempHome home;
    const QString target = home.file("backup.zip");
    writeFile(target, "local archive");
    test::CallerHold hold(
        server, 3 * kSockets, std::chrono::milliseconds(500), [](const QNetworkReply& reply) {
            return reply.request().attribute(QNetworkRequest::CustomVerbAttribute).toByteArray() == "GET";
        });
    DAVClient client(account(server.url()));
    EXPECT_THROW(test::runTask(client.restore(target, kCap), std::chrono::seconds(60)), BackupTooLarge);
    EXPECT_LE(server.written(), kCap + kSockets);
    EXPECT_EQ(hold.holds(), 1);
    EXPECT_EQ(fileBytes(target), QByteArray("local archive"));
}

TEST(DavClient, TheDownloadedArchiveIsTheOwnersAlone) {
    WebDavServer server;
    ASSERT_TRUE(server.running()) << server.output().toStdString();
    test::TempHome home;
    QDir().mkpath(server.root("Varnel"));
    writeFile(server.root("Varnel/backup.zip"), archiveBytes());
    const QString target = home.file("fresh/backup.zip");

    DAVClient client(account(server.url("/")));
    ASSERT_TRUE(test::runTask(client.restore(target)).value_or(false));
    EXPECT_EQ(fileBytes(target), archiveBytes());
    EXPECT_EQ(test::fileMode(target), 0600);
    EXPECT_EQ(test::fileMode(home.file("fresh")), 0700);
}

// The downloaded archive (up to 522 MiB) waits for the disk's sync on a worker: the window's thread
// goes on while it is held, and the restore hears of the download once it is in place.
TEST(DavClient, TheDownloadIsSyncedOffTheWindowsThread) {
    WebDavServer server;
    ASSERT_TRUE(server.running()) << server.output().toStdString();
    test::TempHome home;
    QDir().mkpath(server.root("Varnel"));
    writeFile(server.root("Varnel/backup.zip"), archiveBytes());
    const QString target = home.file("backup.zip");
    writeFile(target, "older local archive");
    DAVClient client(account(server.url("/")));
    test::SyncWatch watch({target.toStdString()});
    watch.hold(std::chrono::seconds(3));
    std::optional<bool> restored;
    auto restoring = [](DAVClient& c, QString path, std::optional<bool>& out) -> QCoro::Task<void> {
        out = co_await c.restore(path);
    }(client, target, restored);
    ASSERT_TRUE(test::waitUntil([&] { return watch.waiting() == 1; }, std::chrono::seconds(10)))
        << watch.onWatchingThread() << " syncs on the UI thread";
    EXPECT_EQ(watch.onWatchingThread(), 0);
    EXPECT_FALSE(restored);
    EXPECT_EQ(fileBytes(target), QByteArray("older local archive"));
    watch.release();
    test::runTask(std::move(restoring));
    EXPECT_EQ(restored, std::optional<bool>(true));
    EXPECT_EQ(fileBytes(target), archiveBytes());
}
