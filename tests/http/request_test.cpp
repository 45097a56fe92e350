// The client's HTTP access against loopback servers: downloads with their error texts and user
// agents, the routing rule through a counting proxy, and the IP-check race.

#include <QElapsedTimer>
#include <QNetworkProxyFactory>

#include "bridge/http/download_guard.h"
#include "bridge/http/failure_reason.h"
#include "bridge/http/http_overrides.h"
#include "bridge/http/request.h"
#include "bridge/http/version.h"
#include "common/redaction.h"
#include "common/text.h"
#include "http_test_support.h"
#include "l10n/app_localizations.h"

using namespace varnel;
using namespace varnel::test;
using namespace std::chrono_literals;

namespace {

// Attaches a controller view of the proxy state for the life of the object.
struct AttachedState {
    HttpProxyState state;
    AttachedState(qint64 port, bool started) : state{port, started} {
        OrvaneHttpOverrides::setStateAccess([this] { return state; });
    }
    ~AttachedState() { OrvaneHttpOverrides::clearStateAccess(); }
};

QString errorOf(QCoro::Task<HttpResponse> task) {
    try {
        runTask(std::move(task));
    } catch (const NetworkError& error) {
        return QString::fromUtf8(error.what());
    }
    return QStringLiteral("<no error>");
}

// How a download's failure is told: its catalogue keys and the data after them, else its words.
QString toldOf(QCoro::Task<HttpResponse> task) {
    try {
        runTask(std::move(task));
    } catch (const NetworkError& error) {
        return error.keys().isEmpty()
                   ? QString::fromUtf8(error.what())
                   : error.keys().join(QLatin1Char('+')) + QStringLiteral(" ") + error.detail();
    }
    return QStringLiteral("<no error>");
}

} // namespace

TEST(Request, DownloadsBytesAndHeadersWithTheUserAgentCurrentAtEachRequest) {
    ScriptedHttpServer server;
    server.answer("/sub", {200, {{"Subscription-Userinfo", "upload=1; download=2"}}, QByteArray("a\0b", 3)});
    Request client;

    auto agent = std::make_shared<QString>(QStringLiteral("First/1"));
    client.setUserAgentProvider([agent] { return *agent; });
    const auto first = runTask(client.getFileResponseForUrl(server.url("/sub?token=x")));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->statusCode, 200);
    EXPECT_EQ(first->body, QByteArray("a\0b", 3));
    EXPECT_EQ(first->header("subscription-userinfo"), QStringLiteral("upload=1; download=2"));
    EXPECT_FALSE(first->header("content-disposition").has_value());

    *agent = QStringLiteral("Second/2");
    runTask(client.getFileResponseForUrl(server.url("/sub")));
    *agent = QStringLiteral("  "); // a blank global user agent falls back to the client's own
    runTask(client.getTextResponseForUrl(server.url("/sub")));
    ASSERT_EQ(server.seen.size(), 3);
    EXPECT_EQ(server.seen[0].method, "GET");
    EXPECT_EQ(server.seen[0].headers.value("user-agent"), "First/1");
    EXPECT_EQ(server.seen[1].headers.value("user-agent"), "Second/2");
    EXPECT_EQ(server.seen[2].headers.value("user-agent"), ua().toUtf8());
}

TEST(Request, DownloadFailuresBecomeUserTextsAndNoTokenReachesTheLog) {
    ScriptedHttpServer server;
    server.answer("/gone", {404, {}, "no such subscription"});
    server.answer("/moved", {304, {}, ""});
    Request client;
    LogLines log;

    // A failing status is told by its number and phrase, with a line of a plain-text body.
    EXPECT_EQ(toldOf(client.getFileResponseForUrl(server.url("/gone?token=SECRET1234567"))),
              QStringLiteral("failureServerAnswered HTTP 404 Not Found: no such subscription"));
    EXPECT_EQ(toldOf(client.getFileResponseForUrl(server.url("/moved?token=SECRET1234567"))),
              QStringLiteral("failureServerAnswered HTTP 304 Not Modified"));

    // A refused connection passes the transport's own text, without the URL's path and query.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 deadPort = closed.serverPort();
    closed.close();
    const QString refused = errorOf(client.getFileResponseForUrl(
        QStringLiteral("http://127.0.0.1:%1/path/SECRET1234567?token=SECRET1234567").arg(deadPort)));
    EXPECT_NE(refused, appLocalizations().networkException());
    EXPECT_NE(refused, QStringLiteral("<no error>"));
    EXPECT_FALSE(refused.contains(QStringLiteral("SECRET")));
    // Said once: the client's sentence for it, and its English words in the log.
    EXPECT_EQ(refused, QStringLiteral("Connection refused"));
    EXPECT_EQ(toldOf(client.getFileResponseForUrl(QStringLiteral("http://127.0.0.1:%1/").arg(deadPort))),
              QStringLiteral("failureConnectionRefused "));

    // Text downloads pass failures through.
    EXPECT_EQ(errorOf(client.getTextResponseForUrl(server.url("/gone"))), QStringLiteral("HTTP status 404"));

    EXPECT_TRUE(log.joined().contains(QStringLiteral("getFileResponseForUrl error ")));
    EXPECT_FALSE(log.joined().contains(QStringLiteral("SECRET"))) << log.joined().toStdString();
}

TEST(Request, AFailingAnswerIsToldByItsStatusAndALineOfPlainTextNeverByMarkup) {
    const QByteArray errorPage = "<!DOCTYPE HTML>\n<html lang=\"en\">\n    <head>\n"
                                 "        <title>Error response</title>\n    </head>\n    <body>\n"
                                 "        <h1>Error response</h1>\n        <p>Error code: 502</p>\n";
    const QByteArray hugeLine(3 * 1024 * 1024, 'x');
    const struct {
        const char* name;
        int status;
        QByteArray body;
        std::optional<QString> type;
        QString reason;
    } cases[] = {
        {"an error page", 502, errorPage, QStringLiteral("text/html"),
         QStringLiteral("HTTP 502 Bad Gateway")},
        {"an error page labelled as text", 404, "  \n" + errorPage, QStringLiteral("text/plain"),
         QStringLiteral("HTTP 404 Not Found")},
        {"an error page without a type", 503, errorPage, std::nullopt,
         QStringLiteral("HTTP 503 Service Unavailable")},
        {"XML", 400, "<?xml version=\"1.0\"?><Error><Code>NoSuchKey</Code></Error>",
         QStringLiteral("application/xml"), QStringLiteral("HTTP 400 Bad Request")},
        {"plain text of several lines", 403, "\n\n  Access denied\tfor this token  \nsecond line\n",
         std::nullopt, QStringLiteral("HTTP 403 Forbidden: Access denied for this token")},
        {"a JSON message", 403, R"({"message":"token is error","data":null})",
         QStringLiteral("application/json"), QStringLiteral("HTTP 403 Forbidden: token is error")},
        {"JSON without a message", 500, R"({"code":17})", std::nullopt,
         QStringLiteral("HTTP 500 Internal Server Error")},
        {"a JSON list", 500, "[1,2]", std::nullopt, QStringLiteral("HTTP 500 Internal Server Error")},
        {"empty", 410, "", std::nullopt, QStringLiteral("HTTP 410 Gone")},
        {"blank", 429, " \r\n ", std::nullopt, QStringLiteral("HTTP 429 Too Many Requests")},
        {"bytes that are not text", 502, QByteArray("\xff\xfe\x00\x01", 4), std::nullopt,
         QStringLiteral("HTTP 502 Bad Gateway")},
        {"a huge single line", 502, hugeLine, std::nullopt,
         QStringLiteral("HTTP 502 Bad Gateway: ") + QString(120, QLatin1Char('x')) + QStringLiteral("…")},
        {"a huge line of Cyrillic", 403, "x" + QString(3000, QChar(0x436)).toUtf8(), std::nullopt,
         QStringLiteral("HTTP 403 Forbidden: x") + QString(119, QChar(0x436)) + QStringLiteral("…")},
        {"a status without a phrase", 599, "busy", std::nullopt, QStringLiteral("HTTP 599: busy")},
        // The server's words never turn the text after them around.
        {"a direction override in plain text", 403,
         "Plan \xe2\x80\xae"
         "exe.gnp",
         std::nullopt, QStringLiteral("HTTP 403 Forbidden: Plan exe.gnp")},
        {"a direction override in a JSON message", 403, R"({"message":"Plan \u202eexe.gnp"})",
         QStringLiteral("application/json"), QStringLiteral("HTTP 403 Forbidden: Plan exe.gnp")},
        {"a JSON message of several lines", 400, R"({"message":"\n  \u2067\n  quota used up\nline 2"})",
         std::nullopt, QStringLiteral("HTTP 400 Bad Request: quota used up")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(httpStatusReason(c.status, c.body, c.type), c.reason) << c.name;
    }
    // The same through a download: the server's type and body reach it.
    ScriptedHttpServer server;
    server.answer("/page", {502, {{"Content-Type", "text/html; charset=utf-8"}}, errorPage});
    Request client;
    EXPECT_EQ(toldOf(client.getFileResponseForUrl(server.url("/page"))),
              QStringLiteral("failureServerAnswered HTTP 502 Bad Gateway"));
}

TEST(Request, AFailingAnswerIsReadOnlyAsFarAsTheLineItIsToldBy) {
    // The client tells a failing answer by its status and a line of its body: it reads the start of the
    // body and ends the answer there, long before the download bound (which would tell "too large").
    using Mode = StreamingHttpServer::Mode;
    const QString busy =
        QStringLiteral("Busy now ") + QString(kOutsideLineLength - 9, QLatin1Char('y')) + QChar(0x2026);
    const struct {
        const char* name;
        Mode mode;
        int status;
        QByteArray type;
        QByteArray start;
        QString told;
    } cases[] = {
        {"endless text", Mode::endless, 500, "text/plain", "Busy \xe2\x80\xae now ",
         QStringLiteral("failureServerAnswered HTTP 500 Internal Server Error: ") + busy},
        // Cut, the JSON is no answer to read a message from: its status alone is told.
        {"endless JSON", Mode::endless, 502, "application/json", R"({"message":"Busy now )",
         QStringLiteral("failureServerAnswered HTTP 502 Bad Gateway")},
        {"announced as 100 MB", Mode::announcedHuge, 503, "text/plain", "Busy now ",
         QStringLiteral("failureServerAnswered HTTP 503 Service Unavailable: ") + busy},
    };
    Timings t = timings();
    t.httpStall = 5s;
    t.httpDeadline = 60s;
    ScopedTimings scope(t);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StreamingHttpServer server(c.mode);
        server.failWith(c.status, c.type, c.start);
        Request client;
        EXPECT_EQ(toldOf(client.getFileResponseForUrl(server.url())), c.told);
        EXPECT_LT(server.bodyBytesWritten(), kMaxDownloadBytes);
    }
}

TEST(Request, EndlessHugeAndTricklingBodiesFailInGoodTimeWithTheirTexts) {
    using Mode = StreamingHttpServer::Mode;
    struct Case {
        const char* name;
        Mode mode;
        std::chrono::milliseconds deadline;
        QString text;
    };
    // The trickle sends a byte every 100 ms: well inside the idle limit, so only the deadline ends it.
    const Case cases[] = {
        {"endless", Mode::endless, 60s, appLocalizations().downloadTooLarge()},
        {"announced 100 MB", Mode::announcedHuge, 60s, appLocalizations().downloadTooLarge()},
        {"trickle", Mode::trickle, 1500ms, appLocalizations().downloadTimedOut()},
    };
    for (const Case& c : cases) {
        Timings t = timings();
        t.httpStall = 5s;
        t.httpDeadline = c.deadline;
        ScopedTimings scope(t);
        StreamingHttpServer server(c.mode);
        Request client;
        EXPECT_EQ(errorOf(client.getFileResponseForUrl(server.url())), c.text) << c.name;
        EXPECT_EQ(errorOf(client.getTextResponseForUrl(server.url())), c.text) << c.name;
        // The body was cut off as it arrived, not read to its end (or for ever): two requests, each with
        // what the sockets buffered before the client stopped reading, which grows on a loaded machine.
        EXPECT_LE(server.bodyBytesWritten(), 2 * 8 * kMaxDownloadBytes) << c.name;
    }
}

TEST(Request, AnEndlessDownloadIsNotReadAheadWhileTheCallerIsHeld) {
    // The caller's thread stops for a while (as the UI thread does while it draws) right after the
    // download was handed to the network thread, or as the answer after a redirect begins: the network
    // thread must not read on meanwhile, so the server gets no further than the download limit and what
    // the sockets hold. Unbounded, it writes whatever the loopback carries in the hold.
    Timings t = timings();
    t.httpStall = 60s;
    t.httpDeadline = 600s;
    ScopedTimings scope(t);
    ThreadedEndlessServer server;
    for (const HeldStart& c : kHeldStarts) {
        SCOPED_TRACE(c.name);
        const qint64 before = server.written();
        CallerHold hold(server, before + 3 * kMaxDownloadBytes, 500ms);
        Request client;
        EXPECT_EQ(errorOf(client.getFileResponseForUrl(server.url(QString::fromLatin1(c.path)))),
                  appLocalizations().downloadTooLarge());
        EXPECT_LE(server.written() - before, 2 * kMaxDownloadBytes);
        EXPECT_EQ(hold.holds(), c.holds);
    }
}

TEST(Request, UrlsInTextsKeepOnlySchemeAndHost) {
    EXPECT_EQ(redactUrls(QStringLiteral(
                  "Error transferring https://sub.example.com:8443/api?token=abc - server replied")),
              QStringLiteral("Error transferring https://sub.example.com:8443 - server replied"));
    EXPECT_EQ(urlOrigin(QUrl(QStringLiteral("http://127.0.0.1/a/b?c=d"))),
              QStringLiteral("http://127.0.0.1"));
}

TEST(HttpOverrides, FindProxyRule) {
    const QUrl local(QStringLiteral("http://127.0.0.1:9/x"));
    const QUrl named(QStringLiteral("http://localhost:9/x"));
    const QUrl remote(QStringLiteral("https://example.com/sub?token=abc"));
    // Before the controller attaches every request goes direct.
    EXPECT_EQ(OrvaneHttpOverrides::handleFindProxy(remote), QStringLiteral("DIRECT"));
    {
        AttachedState attached(7890, false);
        EXPECT_EQ(OrvaneHttpOverrides::handleFindProxy(remote), QStringLiteral("DIRECT"));
    }
    LogLines log;
    AttachedState attached(7890, true);
    EXPECT_EQ(OrvaneHttpOverrides::handleFindProxy(local), QStringLiteral("DIRECT"));
    EXPECT_EQ(OrvaneHttpOverrides::handleFindProxy(named), QStringLiteral("PROXY localhost:7890"));
    EXPECT_EQ(OrvaneHttpOverrides::handleFindProxy(remote), QStringLiteral("PROXY localhost:7890"));
    const bool logged = log.joined().contains(QStringLiteral("find https://example.com proxy:true"));
    EXPECT_TRUE(logged) << log.joined().toStdString();

    const QNetworkProxy proxy =
        OrvaneHttpOverrides::proxyForDirective(QStringLiteral("PROXY localhost:7890"));
    EXPECT_EQ(proxy.type(), QNetworkProxy::HttpProxy);
    EXPECT_EQ(proxy.hostName(), QStringLiteral("localhost"));
    EXPECT_EQ(proxy.port(), 7890);
    EXPECT_EQ(OrvaneHttpOverrides::proxyForDirective(QStringLiteral("DIRECT")).type(),
              QNetworkProxy::NoProxy);

    // Installed process-wide, the rule routes URL requests only; plain sockets and listeners stay direct.
    OrvaneHttpOverrides::install();
    const auto forUrl = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(remote));
    ASSERT_FALSE(forUrl.isEmpty());
    EXPECT_EQ(forUrl.first().type(), QNetworkProxy::HttpProxy);
    const auto forSocket = QNetworkProxyFactory::proxyForQuery(
        QNetworkProxyQuery(QStringLiteral("example.com"), 443, QString(), QNetworkProxyQuery::TcpSocket));
    ASSERT_FALSE(forSocket.isEmpty());
    EXPECT_EQ(forSocket.first().type(), QNetworkProxy::NoProxy);
}

TEST(HttpOverrides, RequestsGoThroughTheLocalProxyOnlyWhileItRuns) {
    ScriptedHttpServer origin;
    origin.answerAll({200, {}, "origin"});
    ScriptedHttpServer proxy; // answers in the origin's place and counts what it carried
    proxy.answerAll({200, {}, "via-proxy"});
    Request client;
    // An environment proxy must never be picked up.
    ScopedEnv env;
    env.set("http_proxy", "http://127.0.0.1:1");
    env.set("HTTP_PROXY", "http://127.0.0.1:1");

    auto body = [&](const QString& url) {
        const auto response = runTask(client.getFileResponseForUrl(url));
        return response ? QString::fromUtf8(response->body) : QString();
    };

    EXPECT_EQ(body(origin.url("/a")), QStringLiteral("origin")); // not attached: direct
    {
        AttachedState running(proxy.port(), true);
        EXPECT_EQ(body(origin.url("/b", QStringLiteral("localhost"))), QStringLiteral("via-proxy"));
        EXPECT_EQ(body(origin.url("/c")), QStringLiteral("origin")); // 127.0.0.1 stays direct
        // The browser client follows the same rule.
        client.setIpSources(
            {{origin.url("/ip", QStringLiteral("localhost")), &IpInfo::fromIpCountryCodeJson}});
        runTask(client.checkIp());
    }
    {
        AttachedState stopped(proxy.port(), false);
        EXPECT_EQ(body(origin.url("/d")), QStringLiteral("origin"));
    }
    ASSERT_EQ(proxy.seen.size(), 2);
    EXPECT_TRUE(proxy.seen[0].target.startsWith("http://localhost:")) << proxy.seen[0].target.toStdString();
    EXPECT_TRUE(proxy.seen[0].target.endsWith("/b"));
    EXPECT_TRUE(proxy.seen[1].target.endsWith("/ip"));
    EXPECT_EQ(proxy.seen[1].headers.value("user-agent"), Request::kBrowserUserAgent);
    EXPECT_EQ(origin.seen.size(), 3);
}

TEST(IpCheck, FirstParsedReplyWinsOverBadAndSlowSources) {
    // The slow source and the check's own limit lie far beyond the wait for the result: a check that
    // waited for the slow source runs into that wait however busy the machine is.
    ScopedTimings scope([] {
        Timings t = timings();
        t.ipCheck = 10min;
        return t;
    }());
    ScriptedHttpServer server;
    server.answer("/bad", {200, {}, "not json"});
    server.answer("/shape", {200, {}, R"({"ip":"1.1.1.1"})"});
    server.answer("/error", {500, {}, R"({"ip":"6.6.6.6","country_code":"XX"})"});
    server.answer("/slow", {200, {}, R"({"ip":"9.9.9.9","country_code":"SL"})", 600000});
    server.answer("/good", {200, {}, R"({"query":"5.6.7.8","countryCode":"DE"})", 100});
    Request client;
    client.setIpSources({{server.url("/bad"), &IpInfo::fromIpCountryCodeJson},
                         {server.url("/shape"), &IpInfo::fromIpCountryCodeJson},
                         {server.url("/error"), &IpInfo::fromIpCountryCodeJson},
                         {server.url("/slow"), &IpInfo::fromIpCountryCodeJson},
                         {server.url("/good"), &IpInfo::fromQueryCountryCodeJson}});
    auto cancel = std::make_shared<CancelToken>();
    const auto result = runTask(client.checkIp(cancel), 30s);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->isSuccess());
    ASSERT_TRUE(result->data);
    EXPECT_EQ(result->data->ip, QStringLiteral("5.6.7.8"));
    EXPECT_EQ(result->data->countryCode, QStringLiteral("DE"));
    EXPECT_TRUE(cancel->isCancelled()); // the rest were aborted
}

TEST(IpCheck, WhatAServiceNamesIsReadAsAnyTextFromOutside) {
    // The dashboard shows the address and the country as the service wrote them.
    ScriptedHttpServer server;
    server.answer("/ip",
                  {200, {}, R"({"ip":"5.6.7.8\u202e","country_code":")" + QByteArray(10000, 'X') + R"("})"});
    Request client;
    client.setIpSources({{server.url("/ip"), &IpInfo::fromIpCountryCodeJson}});
    const auto result = runTask(client.checkIp(), 30s);
    ASSERT_TRUE(result && result->data);
    EXPECT_EQ(result->data->ip, QStringLiteral("5.6.7.8"));
    EXPECT_EQ(result->data->countryCode, QString(kOutsideLineLength, QLatin1Char('X')) + QChar(0x2026));
}

TEST(IpCheck, AnAnswerOfMegabytesIsRefusedUnread) {
    // An address and a country take about a KiB. The answer is parsed where it arrives, on the UI
    // thread: one of megabytes, however well formed, fails as its bytes come in and is never parsed.
    ScriptedHttpServer server;
    server.answer("/huge", {200,
                            {},
                            R"({"ip":"5.6.7.8","country_code":"DE","pad":")" +
                                QByteArray(4 * 1024 * 1024, 'x') + R"("})"});
    Request client;
    client.setIpSources({{server.url("/huge"), &IpInfo::fromIpCountryCodeJson}});
    const auto result = runTask(client.checkIp(), 30s);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->isSuccess());
    EXPECT_FALSE(result->data.has_value());
}

TEST(IpCheck, AllFailingIsSuccessWithoutDataAndTheLimitBoundsSlowSources) {
    ScopedTimings scope([] {
        Timings t = timings();
        t.ipCheck = 400ms;
        return t;
    }());
    ScriptedHttpServer server;
    server.answer("/bad", {200, {}, "{"});
    server.answer("/empty", {200, {}, ""});
    // Answers far beyond the wait below: only the check's limit can end the check in time.
    server.answer("/slow", {200, {}, R"({"ip":"9.9.9.9","country_code":"SL"})", 600000});
    Request client;
    client.setIpSources({{server.url("/bad"), &IpInfo::fromIpCountryCodeJson},
                         {server.url("/empty"), &IpInfo::fromIpCountryCodeJson},
                         {server.url("/slow"), &IpInfo::fromIpCountryCodeJson},
                         {QStringLiteral("http://127.0.0.1:1/json"), &IpInfo::fromIpCountryJson}});
    QElapsedTimer clock;
    clock.start();
    const auto result = runTask(client.checkIp(), 30s);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->isSuccess());
    EXPECT_FALSE(result->data.has_value());
    EXPECT_GE(clock.elapsed(), 350); // ended with the last failure, the slow source's limit
}

TEST(IpCheck, CancellationAnswersCancelled) {
    ScriptedHttpServer server;
    // Answers far beyond the check's own limit (10 s): only the cancellation ends it with "cancelled".
    server.answerAll({200, {}, R"({"ip":"9.9.9.9","country_code":"SL"})", 600000});
    Request client;
    client.setIpSources({{server.url("/a"), &IpInfo::fromIpCountryCodeJson},
                         {server.url("/b"), &IpInfo::fromIpCountryCodeJson}});
    auto cancel = std::make_shared<CancelToken>();
    QTimer::singleShot(150, [cancel] { cancel->cancel(); });
    const auto result = runTask(client.checkIp(cancel));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->type, ResultType::error);
    EXPECT_EQ(result->message, QStringLiteral("cancelled"));

    // A handle cancelled beforehand starts nothing.
    const auto again = runTask(client.checkIp(cancel));
    EXPECT_EQ(again->message, QStringLiteral("cancelled"));
}

TEST(UpdateCheck, AnswersTheNewerManifestAndNeverRaises) {
    Request client;
    EXPECT_FALSE(runTask(client.checkForUpdate()).value().has_value()); // nothing wired

    auto lookups = std::make_shared<QList<bool>>();
    auto manifest = std::make_shared<std::optional<Json>>(Json{{"version", "9.0.0"}});
    auto fail = std::make_shared<bool>(false);
    client.setUpdateHooks({
        .supportsAppUpdate = [] { return true; },
        .loadManifest = [lookups, manifest, fail](bool allow) -> QCoro::Task<std::optional<Json>> {
            lookups->append(allow);
            if (*fail) {
                throw std::runtime_error("offline");
            }
            co_return *manifest;
        },
        .hasNewerVersion = [](const Json& m, const QString&) { return m["version"] == "9.0.0"; },
    });
    EXPECT_TRUE(runTask(client.checkForUpdate(false)).value().has_value());
    *manifest = Json{{"version", "0.1.0"}};
    EXPECT_FALSE(runTask(client.checkForUpdate()).value().has_value());
    *fail = true;
    LogLines log;
    EXPECT_FALSE(runTask(client.checkForUpdate()).value().has_value());
    EXPECT_TRUE(log.joined().contains(QStringLiteral("checkForUpdate failed")));
    EXPECT_EQ(*lookups, (QList<bool>{false, true, true}));
}
