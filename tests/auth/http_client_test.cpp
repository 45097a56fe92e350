// The service account's HTTP client on loopback servers: statuses below 500 come back, redirects are
// not followed, limits per phase, the allow-list before any connection, the mixed-port routing of a
// bootstrap run, cancellation, the body size bound (an endless answer read no faster than the caller
// takes it in), answers parsed once on a worker, and certificates that are always checked.

#include <QScopeGuard>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <atomic>
#include <thread>

#include "../http/http_test_support.h"
#include "auth/http_client.h"
#include "auth_test_support.h"
#include "bridge/http/failure_reason.h"
#include "common/text.h"
#include "latch.h"

using namespace varnel;
using namespace varnel::test;
using namespace std::chrono_literals;

namespace {

AuthHttpClientOptions optionsFor(const QString& base) {
    AuthHttpClientOptions options;
    options.baseUrl = base;
    options.headers = {{"accept", "application/json"}, {"user-agent", "Varnel/test"}};
    options.limits = {1000ms, 1000ms, 300ms};
    return options;
}

AuthHttpError errorOf(QCoro::Task<AuthHttpResponse> task) {
    try {
        runTask(std::move(task));
    } catch (const AuthHttpError& error) {
        return error;
    }
    ADD_FAILURE() << "no AuthHttpError";
    return AuthHttpError(AuthHttpErrorType::unknown, QStringLiteral("<none>"), QUrl());
}

// A self-signed certificate for "localhost", made fresh for the test.
std::pair<QSslCertificate, QSslKey> selfSignedCertificate() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"),
                               -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509_sign(cert, key, EVP_sha256());
    auto pem = [](auto write) {
        BIO* bio = BIO_new(BIO_s_mem());
        write(bio);
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        QByteArray out(data, static_cast<qsizetype>(size));
        BIO_free(bio);
        return out;
    };
    const QByteArray certPem = pem([&](BIO* bio) { PEM_write_bio_X509(bio, cert); });
    const QByteArray keyPem =
        pem([&](BIO* bio) { PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr); });
    X509_free(cert);
    EVP_PKEY_free(key);
    return {QSslCertificate(certPem), QSslKey(keyPem, QSsl::Ec)};
}

} // namespace

TEST(AuthHttpClient, AnswersBelow500ComeBackAndRedirectsAreNotFollowed) {
    ScriptedHttpServer server;
    server.answer("/json",
                  ScriptedAnswer{200, {{"Content-Type", "application/json"}}, R"({"data":{"n":1}})", 0});
    server.answer("/missing", ScriptedAnswer{404, {}, R"({"message":"Not Found"})", 0});
    server.answer("/moved", ScriptedAnswer{302, {{"Location", "/json"}}, "", 0});
    server.answer("/html",
                  ScriptedAnswer{200, {{"Content-Type", "text/html"}}, "<!DOCTYPE html><p>hi</p>", 0});
    server.answer("/broken", ScriptedAnswer{503, {}, "upstream down", 0});
    AuthHttpClient client(optionsFor(server.url(QStringLiteral("/"))));

    const auto json = runTask(client.get(QStringLiteral("json")));
    EXPECT_EQ(json->statusCode, 200);
    EXPECT_EQ(json->data, Json::parse(R"({"data":{"n":1}})"));
    EXPECT_EQ(runTask(client.get(QStringLiteral("/missing")))->statusCode, 404);
    const auto moved = runTask(client.get(QStringLiteral("/moved")));
    EXPECT_EQ(moved->statusCode, 302);
    EXPECT_EQ(moved->header("location"), QStringLiteral("/json"));
    EXPECT_EQ(runTask(client.get(QStringLiteral("/html")))->data, Json("<!DOCTYPE html><p>hi</p>"));
    const AuthHttpError broken = errorOf(client.get(QStringLiteral("/broken")));
    EXPECT_EQ(broken.type(), AuthHttpErrorType::badResponse);
    ASSERT_TRUE(broken.response().has_value());
    EXPECT_EQ(broken.response()->statusCode, 503);
    EXPECT_EQ(broken.response()->text(), QStringLiteral("upstream down"));
    // The redirect target was never asked for.
    int jsonRequests = 0;
    for (const SeenRequest& seen : server.seen) {
        jsonRequests += seen.target == "/json" ? 1 : 0;
    }
    EXPECT_EQ(jsonRequests, 1);
    EXPECT_EQ(server.seen[0].headers.value("user-agent"), QByteArray("Varnel/test"));
}

TEST(AuthHttpClient, AnAnswerIsParsedOnceOnAWorker) {
    // An answer may hold up to its bound of JSON: parsed where the caller runs, the UI thread, it held
    // that thread for as long as the parse took, once more at every reader that parsed the body again.
    ScriptedHttpServer server;
    server.answer("/json", ScriptedAnswer{200, {}, R"({"data":{"n":1}})", 0});
    server.answer("/page", ScriptedAnswer{200, {}, "<!DOCTYPE html><p>hi</p>", 0});
    server.answer("/empty", ScriptedAnswer{200, {}, "", 0});
    QThread* const callerThread = QThread::currentThread();
    std::atomic<int> parses = 0;
    std::atomic<int> parsesOnCallerThread = 0;
    setAuthJsonDecodeWatch([&] {
        ++parses;
        parsesOnCallerThread += QThread::currentThread() == callerThread ? 1 : 0;
    });
    const auto unwatch = qScopeGuard([] { setAuthJsonDecodeWatch({}); });
    AuthHttpClient client(optionsFor(server.url(QStringLiteral("/"))));
    const struct {
        const char* path;
        Json data;
        std::optional<bool> json;
        int parses;
    } cases[] = {
        {"/json", Json::parse(R"({"data":{"n":1}})"), true, 1},
        {"/page", Json("<!DOCTYPE html><p>hi</p>"), false, 1},
        {"/empty", Json(), false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        parses = 0;
        const auto response = runTask(client.get(QString::fromLatin1(c.path)));
        ASSERT_TRUE(response.has_value());
        EXPECT_EQ(response->data, c.data);
        EXPECT_EQ(response->bodyIsJson, c.json);
        EXPECT_EQ(parses, c.parses);
    }
    EXPECT_EQ(parsesOnCallerThread, 0);
    // A body read as text or bytes is not judged.
    AuthHttpRequest plain;
    plain.responseType = AuthResponseType::plain;
    const auto asText = runTask(client.get(QStringLiteral("/json"), plain));
    ASSERT_TRUE(asText.has_value());
    EXPECT_EQ(asText->data, Json(R"({"data":{"n":1}})"));
    EXPECT_EQ(asText->bodyIsJson, std::nullopt);
}

TEST(AuthHttpClient, ARequestWhoseAnswerIsBeingDecodedIsInFlightAndEndsWithItsClient) {
    // Whoever ends the account's requests (a test rig before its stores go) must find this one too,
    // and it must not come back later to a client that is gone.
    ScriptedHttpServer server;
    server.answer("/json", ScriptedAnswer{200, {}, R"({"data":{"n":1}})", 0});
    Latch held;
    setAuthJsonDecodeWatch([&held] { held.wait(); });
    const auto unwatch = qScopeGuard([&held] {
        held.open();
        QThreadPool::globalInstance()->waitForDone();
        setAuthJsonDecodeWatch({});
    });
    auto client = std::make_unique<AuthHttpClient>(optionsFor(server.url(QStringLiteral("/"))));
    int inFlight = -1;
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(waitUntil([&] { return held.entered(); }));
        inFlight = AuthHttpClient::requestsInFlight();
        client.reset();
    });
    const AuthHttpError error = errorOf(client->get(QStringLiteral("/json")));
    EXPECT_EQ(error.type(), AuthHttpErrorType::cancel);
    EXPECT_EQ(inFlight, 1);
    EXPECT_EQ(AuthHttpClient::requestsInFlight(), 0);
}

TEST(AuthHttpClient, BodiesAndQueries) {
    ScriptedHttpServer server;
    server.answerAll(ScriptedAnswer{200, {}, "ok", 0});
    AuthHttpClient client(optionsFor(server.url(QStringLiteral("/base/"))));
    AuthHttpRequest request;
    request.query = {{"token", "a b&c"}, {"flag", "x"}};
    runTask(client.get(QStringLiteral("/api/v1/x"), request));
    runTask(client.postJson(QStringLiteral("/login"), Json{{"email", "a@b"}}));
    runTask(client.postForm(QStringLiteral("/login"), {{"email", "a@b"}, {"password", "p&q"}}));
    ASSERT_EQ(server.seen.size(), 3);
    EXPECT_EQ(server.seen[0].target, QByteArray("/base/api/v1/x?token=a%20b%26c&flag=x"));
    EXPECT_EQ(server.seen[1].headers.value("content-type"), QByteArray("application/json"));
    EXPECT_EQ(server.seen[2].headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
    EXPECT_EQ(client.resolve(QStringLiteral("https://other.example/p")),
              QUrl(QStringLiteral("https://other.example/p")));
}

TEST(AuthHttpClient, ACallerMayEndItsClientAsSoonAsARequestTimedOut) {
    ScriptedHttpServer server;
    server.answer("/slow", ScriptedAnswer{200, {}, "late", 1500});
    // The request resumes inside the time limit's signal; this caller's client ends right there, as a
    // download's client does when its route fails.
    auto once = [](QString base) -> QCoro::Task<QString> {
        AuthHttpClient client(optionsFor(base));
        try {
            co_await client.get(QStringLiteral("/slow"));
        } catch (const AuthHttpError& e) {
            co_return e.message();
        }
        co_return QString();
    };
    const std::optional<QString> message = runTask(once(server.url(QStringLiteral("/"))));
    ASSERT_TRUE(message.has_value());
    EXPECT_TRUE(message->contains(QStringLiteral("timed out")));
}

TEST(AuthHttpClient, SlowAnswersAndSilentTunnelsTimeOutInTheirPhase) {
    ScriptedHttpServer server;
    server.answer("/slow", ScriptedAnswer{200, {}, "late", 1500});
    AuthHttpClient client(optionsFor(server.url(QStringLiteral("/"))));
    const AuthHttpError slow = errorOf(client.get(QStringLiteral("/slow")));
    EXPECT_EQ(slow.type(), AuthHttpErrorType::receiveTimeout);
    EXPECT_TRUE(slow.message().contains(QStringLiteral("timed out")));

    // A proxy that accepts the connection and never opens the tunnel: the secure connection is never
    // made, so the connecting limit applies.
    QTcpServer silentProxy;
    silentProxy.listen(QHostAddress::LocalHost, 0);
    AuthHttpClientOptions tunnelled = optionsFor(QString());
    tunnelled.mixedPort = silentProxy.serverPort();
    tunnelled.limits = {300ms, 5s, 5s};
    AuthHttpClient viaSilentProxy(tunnelled);
    const AuthHttpError connecting = errorOf(viaSilentProxy.get(QStringLiteral("https://panel.example/x")));
    EXPECT_EQ(connecting.type(), AuthHttpErrorType::connectionTimeout);

    AuthHttpClient closedPort(optionsFor(QStringLiteral("http://127.0.0.1:1")));
    const AuthHttpError refused = errorOf(closedPort.get(QStringLiteral("/")));
    EXPECT_EQ(refused.type(), AuthHttpErrorType::connectionError);
    EXPECT_TRUE(refused.message().contains(QStringLiteral("Connection refused")));
}

TEST(AuthHttpClient, TheAllowListRefusesOtherHostsBeforeAnyConnection) {
    ScriptedHttpServer server;
    server.answerAll(ScriptedAnswer{200, {}, "ok", 0});
    AuthHttpClientOptions options = optionsFor(server.url(QStringLiteral("/")));
    options.allowedHosts = {QStringLiteral("allowed.example")};
    AuthHttpClient client(options);
    const AuthHttpError blocked = errorOf(client.get(QStringLiteral("/anything")));
    EXPECT_EQ(blocked.message(), QStringLiteral("Blocked by bootstrap host allowlist."));
    EXPECT_EQ(blocked.type(), AuthHttpErrorType::unknown);
    spin(100ms);
    EXPECT_TRUE(server.seen.isEmpty());
}

TEST(AuthHttpClient, AMixedPortCarriesAllButLoopbackRequests) {
    // The "mixed port" here is a server that answers whatever it is sent as a proxy.
    ScriptedHttpServer mixed;
    mixed.answerAll(ScriptedAnswer{200, {}, "via proxy", 0});
    ScriptedHttpServer direct;
    direct.answerAll(ScriptedAnswer{200, {}, "direct", 0});
    AuthHttpClientOptions options = optionsFor(QString());
    options.mixedPort = mixed.port();
    options.responseType = AuthResponseType::plain;
    AuthHttpClient client(options);
    EXPECT_EQ(runTask(client.get(QStringLiteral("http://panel.example:8080/x")))->text(),
              QStringLiteral("via proxy"));
    EXPECT_EQ(runTask(client.get(direct.url(QStringLiteral("/y"))))->text(), QStringLiteral("direct"));
    ASSERT_EQ(mixed.seen.size(), 1);
    EXPECT_EQ(mixed.seen[0].target, QByteArray("http://panel.example:8080/x"));
}

TEST(AuthHttpClient, ClosingWithForceCancelsAndLargeBodiesFail) {
    ScriptedHttpServer server;
    server.answer("/slow", ScriptedAnswer{200, {}, "late", 2000});
    server.answer("/big", ScriptedAnswer{200, {}, QByteArray(200 * 1024, 'x'), 0});
    AuthHttpClientOptions options = optionsFor(server.url(QStringLiteral("/")));
    options.limits = {5s, 5s, 5s};
    options.maxBodyBytes = 64 * 1024;
    AuthHttpClient client(options);
    QTimer::singleShot(100ms, [&client] { client.close(true); });
    EXPECT_EQ(errorOf(client.get(QStringLiteral("/slow"))).type(), AuthHttpErrorType::cancel);
    EXPECT_EQ(errorOf(client.get(QStringLiteral("/slow"))).type(),
              AuthHttpErrorType::cancel); // closed for good

    AuthHttpClient other(options);
    const AuthHttpError big = errorOf(other.get(QStringLiteral("/big")));
    EXPECT_TRUE(big.message().contains(QStringLiteral("larger than")));
}

TEST(AuthHttpClient, CertificatesAreAlwaysChecked) {
    if (!QSslSocket::supportsSsl()) {
        GTEST_SKIP() << "no TLS backend";
    }
    const auto [certificate, key] = selfSignedCertificate();
    QSslServer server;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(certificate);
    tls.setPrivateKey(key);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    server.setSslConfiguration(tls);
    int requests = 0;
    QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, [&] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [&requests, socket] {
                socket->readAll();
                ++requests;
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
                socket->disconnectFromHost();
            });
        }
    });
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    AuthHttpClient client(optionsFor(QStringLiteral("https://localhost:%1").arg(server.serverPort())));
    const AuthHttpError error = errorOf(client.get(QStringLiteral("/")));
    EXPECT_EQ(error.type(), AuthHttpErrorType::connectionError);
    EXPECT_TRUE(error.message().contains(QStringLiteral("handshake"), Qt::CaseInsensitive))
        << error.message().toStdString();
    EXPECT_EQ(requests, 0);
}

TEST(AuthHttpClient, EndlessBodiesStopAtTheDownloadLimitAndTricklesAtTheDeadline) {
    using Mode = StreamingHttpServer::Mode;
    {
        // The default bound is the client's one download limit, checked as the bytes arrive.
        StreamingHttpServer server(Mode::endless);
        AuthHttpClientOptions options = optionsFor(server.url(QStringLiteral("/")));
        options.limits = {5s, 5s, 5s, 60s};
        AuthHttpClient client(options);
        const AuthHttpError error = errorOf(client.get(server.url()));
        EXPECT_TRUE(error.message().contains(QStringLiteral("larger than"))) << error.message().toStdString();
        // What the server got written past the limit is what the sockets buffered before the client
        // stopped reading: bounded, if far larger on a loaded machine (95 MB was seen). Unbounded, an
        // endless body runs to gigabytes on loopback within the 5 s limits.
        EXPECT_LE(server.bodyBytesWritten(), 8 * kMaxDownloadBytes);
    }
    {
        // A byte every 20 ms never passes the receive limit of 2 s (not even when a busy machine
        // holds the process for a good part of it): the whole request's limit does.
        StreamingHttpServer server(Mode::trickle, 20ms);
        AuthHttpClientOptions options = optionsFor(server.url(QStringLiteral("/")));
        options.limits.receive = 2s;
        options.limits.total = 3s;
        AuthHttpClient client(options);
        const AuthHttpError error = errorOf(client.get(server.url()));
        EXPECT_EQ(error.type(), AuthHttpErrorType::receiveTimeout);
        EXPECT_TRUE(error.message().contains(QStringLiteral("did not complete within 3000 ms")))
            << error.message().toStdString();
        // A request may ask for its own deadline.
        AuthHttpRequest own;
        own.total = 2500ms;
        const AuthHttpError shorter = errorOf(client.get(server.url(), own));
        EXPECT_TRUE(shorter.message().contains(QStringLiteral("within 2500 ms")))
            << shorter.message().toStdString();
    }
}

TEST(AuthHttpClient, AFailingAnswerIsReadOnlyAsFarAsItsFailureIsTold) {
    // Of an endless failing answer the client keeps the start its failure is told by and ends the
    // answer there: a status of 500 or more fails with that start and its line, a lower one comes back
    // with it. Read to the download bound instead, both would fail as too large.
    using Mode = StreamingHttpServer::Mode;
    for (const int status : {500, 404}) {
        SCOPED_TRACE(status);
        StreamingHttpServer server(Mode::endless);
        server.failWith(status, "text/plain", "Busy ");
        AuthHttpClientOptions options = optionsFor(server.url(QStringLiteral("/")));
        options.limits = {5s, 5s, 5s, 60s};
        AuthHttpClient client(options);
        std::optional<AuthHttpResponse> response;
        if (status >= 500) {
            const AuthHttpError error = errorOf(client.get(server.url()));
            EXPECT_EQ(error.type(), AuthHttpErrorType::badResponse) << error.message().toStdString();
            EXPECT_EQ(error.detail(), QStringLiteral("HTTP 500 Internal Server Error: Busy ") +
                                          QString(kOutsideLineLength - 5, QLatin1Char('y')) + QChar(0x2026));
            response = error.response();
        } else {
            response = runTask(client.get(server.url()));
        }
        ASSERT_TRUE(response.has_value());
        EXPECT_EQ(response->statusCode, status);
        EXPECT_EQ(response->body.size(), kMaxFailureBodyBytes);
        EXPECT_TRUE(response->body.startsWith("Busy yyy"));
        EXPECT_LT(server.bodyBytesWritten(), kMaxDownloadBytes);
    }
}

TEST(AuthHttpClient, AnEndlessAnswerIsReadNoFasterThanTheCallerTakesIt) {
    // The caller's thread is mostly busy, as a window's is while it draws: the answer is read from the
    // socket only as fast as that thread takes it in, so an endless one costs the download limit and
    // what the sockets hold, not whatever the network delivers before the limit is seen (hundreds of
    // megabytes when a request's read-ahead bound was lost). The held rows stop the caller's thread for
    // a while where the bound is easiest to lose: right after the request was handed to the network
    // thread, and as the answer after a redirect begins; the network thread must not read on meanwhile.
    ThreadedEndlessServer server;
    QTimer busy;
    QObject::connect(&busy, &QTimer::timeout, [] { std::this_thread::sleep_for(14ms); });
    const struct {
        const char* name;
        const char* path;
        bool post;
        int holds;
    } cases[] = {
        {"GET", "/", false, 0},
        {"POST with a body", "/", true, 0},
        {"GET held right after its start", "/", false, 1},
        {"GET redirected, held as the new answer begins", "/moved", false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 before = server.written();
        std::optional<CallerHold> hold;
        if (c.holds > 0) {
            hold.emplace(server, before + 3 * kMaxDownloadBytes, 500ms);
            busy.stop();
        } else {
            busy.start(16);
        }
        AuthHttpClientOptions options = optionsFor(server.url());
        options.limits = {60s, 60s, 60s, 600s};
        options.maxRedirects = 5;
        AuthHttpClient client(options);
        const QString path = QString::fromLatin1(c.path);
        const AuthHttpError error =
            errorOf(c.post ? client.postJson(path, Json{{"a", 1}}) : client.get(path));
        EXPECT_EQ(error.type(), AuthHttpErrorType::tooLarge) << error.message().toStdString();
        EXPECT_LE(server.written() - before, 2 * kMaxDownloadBytes);
        if (hold) {
            EXPECT_EQ(hold->holds(), c.holds);
        }
    }
}
