// The WebDAV transport against a real WebDAV server on loopback (lighttpd with mod_webdav and digest
// authentication), started by the tests with a configuration of their own.

#include "test_support.h"

#include "storage/dav/dav_client.h"
#include "webdav_server.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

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
