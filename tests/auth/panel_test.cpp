// The stand-in provider panel, driven over loopback: sign-in in both flavours and body forms, the
// session routes, plans and the subscription download, the remote configuration it serves, and the
// switches for the failure cases.

#include "auth/http_client.h"
#include "auth/remote_config.h"
#include "auth/url_policy.h"
#include "auth_test_support.h"

#include <sys/stat.h>

using namespace varnel;
using namespace varnel::test;
using namespace std::chrono_literals;

namespace {

// Every client in these tests gets limits of two or three seconds, so a panel that stops answering
// fails the request instead of hanging the run.
AuthHttpClientOptions clientFor(const QString& base) {
    AuthHttpClientOptions options;
    options.baseUrl = base;
    options.limits = {2s, 2s, 3s};
    return options;
}

// One running panel and a client for each flavour, which differ only in base URL: the panel's root
// for v2board, its /xboard path for xboard. The panel must stay declared first, because both
// clients take their URL from it while they are being constructed. Destruction runs the other way,
// so the clients are gone before the panel is.
struct PanelRig {
    // The panel starts without an invite code, which the session test relies on. Extra arguments
    // go after that one.
    explicit PanelRig(const QStringList& extraArgs = {})
        : panel{QStringLiteral("127.0.0.1"), QStringList{QStringLiteral("--invite-code=none")} + extraArgs}
        , root{clientFor(panel.url())}
        , xboard{clientFor(panel.url(QStringLiteral("/xboard")))} {}

    PanelProcess panel;
    AuthHttpClient root;
    AuthHttpClient xboard;

    AuthHttpClient& flavour(bool isXboard) { return isXboard ? xboard : root; }
    // Goes through the root client whichever flavour the test then uses. Clearing a switch takes
    // an explicit null. The assertion returns from this helper only, so after a refused change the
    // calling test is marked failed but runs on.
    void setSwitches(const Json& switches) {
        const auto reply = runTask(root.postJson(QStringLiteral("/__panel/switches"), switches));
        ASSERT_EQ(reply->statusCode, 200);
    }
    // Signs in as the demo account and copies the reply out. Refusals such as 400, 401 and 422
    // come back as replies for the caller to check, while the v2board answer to a wrong password
    // surfaces as an AuthHttpError.
    AuthHttpResponse login(bool isXboard, bool form,
                           const QString& password = QStringLiteral("varnel-demo")) {
        if (form) {
            return *runTask(
                flavour(isXboard).postForm(QStringLiteral("/api/v1/passport/auth/login"),
                                           {{"email", "demo@varnel.test"}, {"password", password}}));
        }
        return *runTask(flavour(isXboard).postJson(
            QStringLiteral("/api/v1/passport/auth/login"),
            Json{{"email", "demo@varnel.test"}, {"password", password.toStdString()}}));
    }
    // An empty authorization sends no such header at all, which is how the tests ask for a route
    // without a session.
    AuthHttpResponse get(bool isXboard, const QString& path, const QByteArray& authorization = {}) {
        AuthHttpRequest request;
        if (!authorization.isEmpty()) {
            request.headers = {{"authorization", authorization}};
        }
        return *runTask(flavour(isXboard).get(path, request));
    }
    // Makes a new sign-in with a JSON body at each call, so keep the result where one session is
    // meant to last. The value is what the flavour expects in the authorization header, the xboard
    // one with its "Bearer " prefix included, and can be passed to get() unchanged.
    QByteArray authData(bool isXboard) {
        return QByteArray::fromStdString(login(isXboard, false).data["data"]["auth_data"].get<std::string>());
    }
};

} // namespace

TEST(StandinPanel, SignsInWithEitherBodyInBothFlavours) {
    if (!QFile::exists(standinPanelPath())) {
        GTEST_SKIP() << "stand-in panel not built";
    }
    PanelRig rig;
    for (bool isXboard : {false, true}) {
        for (bool form : {false, true}) {
            SCOPED_TRACE(std::string(isXboard ? "xboard" : "v2board") + (form ? " form" : " json"));
            const AuthHttpResponse reply = rig.login(isXboard, form);
            ASSERT_EQ(reply.statusCode, 200);
            const Json& data = reply.data["data"];
            EXPECT_TRUE(data["token"].get<std::string>().starts_with("sub-"));
            const std::string authData = data["auth_data"].get<std::string>();
            // Comparing with the flag checks both directions: xboard must have the prefix and
            // v2board must not. The status field below is held to the same rule.
            EXPECT_EQ(authData.starts_with("Bearer "), isXboard);
            EXPECT_EQ(reply.data.contains("status"), isXboard);
        }
    }
    // Wrong passwords: a server error in the v2board flavour, a failure payload in the xboard one.
    EXPECT_THROW(rig.login(false, false, QStringLiteral("wrong")), AuthHttpError);
    // This refusal is a reply and not an exception, so its payload can be read.
    const AuthHttpResponse xboardWrong = rig.login(true, true, QStringLiteral("wrong"));
    EXPECT_EQ(xboardWrong.statusCode, 400);
    EXPECT_EQ(xboardWrong.data["status"], Json("fail"));
    EXPECT_EQ(xboardWrong.data["message"], Json("邮箱或密码错误"));
}

// A session is taken only in the form its own flavour hands out. The header is tried as given,
// then with the prefix added or removed, then left out.
TEST(StandinPanel, SessionRoutesTakeTheirFlavoursHeaderForm) {
    if (!QFile::exists(standinPanelPath())) {
        GTEST_SKIP() << "stand-in panel not built";
    }
    PanelRig rig;
    const QByteArray v2 = rig.authData(false);
    const QByteArray xb = rig.authData(true);
    EXPECT_EQ(rig.get(false, QStringLiteral("/api/v1/user/info"), v2).statusCode, 200);
    // A valid v2board session is refused once it carries the prefix that xboard requires.
    EXPECT_EQ(rig.get(false, QStringLiteral("/api/v1/user/info"), "Bearer " + v2).statusCode, 403);
    EXPECT_EQ(rig.get(true, QStringLiteral("/api/v1/user/info"), xb).statusCode, 200);
    // Dropping 7 bytes removes "Bearer " with its space and leaves the bare token, which xboard
    // refuses.
    EXPECT_EQ(rig.get(true, QStringLiteral("/api/v1/user/info"), xb.mid(7)).statusCode, 403);
    EXPECT_EQ(rig.get(false, QStringLiteral("/api/v1/user/info")).statusCode, 403);

    const Json info = rig.get(false, QStringLiteral("/api/v1/user/info"), v2).data["data"];
    EXPECT_EQ(info["email"], Json("demo@varnel.test"));
    EXPECT_EQ(info["balance"], Json(250));
    const Json notices = rig.get(false, QStringLiteral("/api/v1/user/notice/fetch"), v2).data;
    EXPECT_EQ(notices["data"][0]["title"], Json("Welcome"));
    // No invite code until the user asks for one.
    EXPECT_TRUE(
        rig.get(false, QStringLiteral("/api/v1/user/invite/fetch"), v2).data["data"]["codes"].empty());
    // This GET changes the panel: it creates the code that the next fetch must find. The order of
    // fetch, save, fetch is therefore the test itself.
    EXPECT_EQ(rig.get(false, QStringLiteral("/api/v1/user/invite/save"), v2).data["data"], Json(true));
    EXPECT_FALSE(
        rig.get(false, QStringLiteral("/api/v1/user/invite/fetch"), v2).data["data"]["codes"].empty());
    // The rig's get() cannot post, so the header is set by hand here. The xboard session already
    // holds its prefix.
    AuthHttpRequest quick;
    quick.headers = {{"authorization", xb}};
    const auto quickLogin = runTask(rig.xboard.postJson(
        QStringLiteral("/api/v1/passport/auth/getQuickLoginUrl"), Json{{"redirect", "/plan"}}, quick));
    const QString url = QString::fromStdString(quickLogin->data["data"].get<std::string>());
    // The verify value differs from sign-in to sign-in as far as the test knows, so only the text
    // on either side of it is checked: the zone2 login page on the panel's own address, and the
    // requested redirect at the end.
    EXPECT_TRUE(url.startsWith(rig.panel.url(QStringLiteral("/web/zone2/#/login?verify="))));
    EXPECT_TRUE(url.endsWith(QStringLiteral("&redirect=/plan")));
    // Neither this route nor app-links below is given an authorization header.
    EXPECT_EQ(rig.get(true, QStringLiteral("/api/v1/client/app/getVersion?token=x"))
                  .data["data"]["windows_version"],
              Json("1.0.1"));
    EXPECT_TRUE(rig.get(false, QStringLiteral("/api/v1/client/app-links")).data["data"].contains("store"));
}

// One session is kept while the plan switch changes under it, so the differences between rounds
// come from the plan and not from a new sign-in.
TEST(StandinPanel, PlansDecideTheSubscription) {
    if (!QFile::exists(standinPanelPath())) {
        GTEST_SKIP() << "stand-in panel not built";
    }
    PanelRig rig;
    const QByteArray session = rig.authData(false);
    // Taken once, in seconds like expired_at, so the active and expired rounds are measured
    // against the same moment.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (const char* plan : {"active", "expired", "missing"}) {
        SCOPED_TRACE(plan);
        // Each round overwrites the same switch, so nothing has to be cleared in between.
        rig.setSwitches(Json{{"plan", plan}});
        const Json subscribe =
            rig.get(false, QStringLiteral("/api/v1/user/getSubscribe"), session).data["data"];
        const QString url = QString::fromStdString(subscribe["subscribe_url"].get<std::string>());
        EXPECT_TRUE(url.startsWith(rig.panel.url(QStringLiteral("/api/v1/client/subscribe?token=sub-"))));
        // The subscription is not JSON, so the body is requested as raw bytes. The URL is the
        // absolute one the panel handed out, used just as a client would use it.
        const AuthHttpResponse download =
            *runTask(rig.root.get(url, AuthHttpRequest{.responseType = AuthResponseType::bytes}));
        // A known token gets 200 under all three plans; an expired or missing plan shows as an
        // empty body.
        EXPECT_EQ(download.statusCode, 200);
        if (std::string(plan) == "active") {
            EXPECT_EQ(subscribe["plan_id"], Json(1));
            EXPECT_GT(subscribe["expired_at"].get<qint64>(), now);
            EXPECT_TRUE(download.body.startsWith("proxies:"));
            // The total is 100 GiB in bytes: 100 * 1024 * 1024 * 1024 = 107374182400.
            EXPECT_TRUE(
                download.header("subscription-userinfo")->contains(QStringLiteral("total=107374182400")));
        } else {
            EXPECT_TRUE(download.body.isEmpty());
            if (std::string(plan) == "expired") {
                EXPECT_LT(subscribe["expired_at"].get<qint64>(), now);
            } else {
                // Having no plan differs from an expired one: the plan id is null and the traffic
                // allowance is zero.
                EXPECT_TRUE(subscribe["plan_id"].is_null());
                EXPECT_EQ(subscribe["transfer_enable"], Json(0));
            }
        }
    }
    // An unknown token is refused outright, unlike a known token without a plan, which gets an
    // empty 200.
    const AuthHttpResponse badToken =
        *runTask(rig.root.get(QStringLiteral("/api/v1/client/subscribe?token=nope")));
    EXPECT_EQ(badToken.statusCode, 403);
}

TEST(StandinPanel, SwitchesForTheFailureCases) {
    if (!QFile::exists(standinPanelPath())) {
        GTEST_SKIP() << "stand-in panel not built";
    }
    PanelRig rig;
    // One sign-in under a set of switches. The form flag picks the body form, and bodyStart is
    // compared as a prefix, so the rest of the reply may vary.
    struct Case {
        const char* name;
        Json switches;
        bool form;
        int status;
        const char* bodyStart;
    };
    // The switches act on the sign-in request itself. In the last case "only" limits the 401 to
    // paths with /user/, and since the sign-in path /api/v1/passport/auth/login has none, it still
    // succeeds.
    const Case cases[] = {
        {"json-only refuses forms", Json{{"login", "json-only"}}, true, 422,
         R"({"message":"The given data was invalid.")"},
        {"json-only takes JSON", Json{{"login", "json-only"}}, false, 200, R"({"data":)"},
        {"form-only refuses JSON", Json{{"login", "form-only"}}, false, 422, R"({"message":"The given data)"},
        {"form-only takes forms", Json{{"login", "form-only"}}, true, 200, R"({"data":)"},
        {"sign-in refused", Json{{"login-status", "401"}}, false, 401,
         R"({"message":"Incorrect email or password"})"},
        {"redirect", Json{{"redirect", "1"}}, false, 302, ""},
        {"webpage", Json{{"html", "1"}}, false, 200, "<!DOCTYPE html>"},
        {"unauthorised", Json{{"status", "401"}}, false, 401, R"({"message":"Unauthenticated."})"},
        {"only other paths", Json{{"status", "401"}, {"only", "/user/"}}, false, 200, R"({"data":)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Switches stay set until changed, so all those used in the table are cleared before each
        // case. Without this the "webpage" case would still carry the redirect of the case before
        // it. A new switch in the table needs its null here too.
        rig.setSwitches(Json{{"login", nullptr},
                             {"login-status", nullptr},
                             {"redirect", nullptr},
                             {"html", nullptr},
                             {"status", nullptr},
                             {"only", nullptr}});
        rig.setSwitches(c.switches);
        const AuthHttpResponse reply = rig.login(false, c.form);
        EXPECT_EQ(reply.statusCode, c.status);
        EXPECT_TRUE(reply.body.startsWith(c.bodyStart)) << reply.body.toStdString();
        // The client hands the 302 back instead of following it, which is what lets the location
        // be checked.
        if (c.status == 302) {
            EXPECT_EQ(reply.header("location"), rig.panel.url(QStringLiteral("/web/login")));
        }
    }
    // The 401 left by the last case is cleared, or it could answer in place of the delay. The
    // delay then applies to /notice/ paths only.
    rig.setSwitches(Json{{"status", nullptr}, {"only", "/notice/"}, {"delay-ms", "1500"}});
    AuthHttpClientOptions impatient = clientFor(rig.panel.url());
    // The panel waits 1500 ms and the client gives up after 300 ms, a margin of five times that
    // keeps a slow machine from changing the result.
    impatient.limits = {300ms, 300ms, 300ms};
    AuthHttpClient client(impatient);
    try {
        runTask(client.get(QStringLiteral("/api/v1/user/notice/fetch")));
        ADD_FAILURE() << "a slow reply came in time";
    } catch (const AuthHttpError& error) {
        // The type matters as well as the throw: the connection was made and it was the wait for
        // the reply that ran out.
        EXPECT_EQ(error.type(), AuthHttpErrorType::receiveTimeout);
    }
    // The same client with the same 300 ms limits gets an answer on another path, so the delay is
    // bound to the path and a timeout leaves the client usable.
    EXPECT_EQ(runTask(client.get(QStringLiteral("/api/v1/client/app-links")))->statusCode, 200);
}

TEST(StandinPanel, ServesARemoteConfigurationThatNamesItself) {
    if (!QFile::exists(standinPanelPath())) {
        GTEST_SKIP() << "stand-in panel not built";
    }
    PanelRig rig;
    // The document is fetched from the running panel and put through the application's own parser,
    // so the addresses in it must match the port this panel was given.
    const Json document = runTask(rig.root.get(QStringLiteral("/remote-config.json")))->data;
    const AuthRemoteConfig config = AuthRemoteConfig::fromJson(document);
    // Whether the parser accepts loopback http endpoints depends on the build, so each kind of
    // build has its own expectation.
    if (auth::testEndpointsEnabled()) {
        EXPECT_EQ(config.zoneFor(AuthSite::zone1).backendApiBaseUrl, rig.panel.url());
        EXPECT_EQ(config.zoneFor(AuthSite::zone2).backendApiBaseUrl,
                  rig.panel.url(QStringLiteral("/xboard")));
        EXPECT_EQ(config.zoneFor(AuthSite::zone2).backendType, AuthBackendType::xboard);
        EXPECT_EQ(config.windowsUpdate.latestVersion, QStringLiteral("1.0.1"));
    } else {
        // Release builds take none of its loopback http endpoints.
        EXPECT_EQ(config.zoneFor(AuthSite::zone1).backendApiBaseUrl,
                  AuthZoneConfig::builtin(AuthSite::zone1).backendApiBaseUrl);
    }
}

// `./run.sh` starts a new panel at each run beside a client that stays signed in: with its state file
// the panel still takes the sessions and the subscription token it gave before it was stopped (killed
// here, right after the sign-in was answered).
TEST(StandinPanel, KeepsItsSessionsAcrossRunsInItsStateFile) {
    if (!QFile::exists(standinPanelPath())) {
        GTEST_SKIP() << "stand-in panel not built";
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The test does not create the state folder, so the path also covers a first run where it does
    // not exist yet.
    const QString state = dir.filePath(QStringLiteral("state/standin_panel.json"));
    const QStringList args{QStringLiteral("--state-file"), state};
    QByteArray v2;
    QByteArray xb;
    std::string subscriptionToken;
    {
        // The inner scope ends the first panel before the second one starts on the same state
        // file.
        PanelRig first(args);
        v2 = first.authData(false);
        xb = first.authData(true);
        // This is a further sign-in, so the sessions taken above must also outlast a later one.
        subscriptionToken = first.login(false, false).data["data"]["token"].get<std::string>();
    }
    // Qt reports the owner's rights a second time as the current user's, so mode 0600 reads as
    // these four flags.
    EXPECT_EQ(QFile::permissions(state), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ReadUser | QFileDevice::WriteUser)
        << "the tokens are the account's";

    // Nobody signs in on this panel: whatever it accepts below can only come from the state file.
    PanelRig second(args);
    EXPECT_EQ(second.get(false, QStringLiteral("/api/v1/user/info"), v2).statusCode, 200);
    EXPECT_EQ(second.get(true, QStringLiteral("/api/v1/user/info"), xb).statusCode, 200);
    const Json subscribe = second.get(false, QStringLiteral("/api/v1/user/getSubscribe"), v2).data["data"];
    EXPECT_EQ(subscribe["token"], Json(subscriptionToken));
    const AuthHttpResponse download = *runTask(second.root.get(
        QStringLiteral("/api/v1/client/subscribe?token=") + QString::fromStdString(subscriptionToken),
        AuthHttpRequest{.responseType = AuthResponseType::bytes}));
    EXPECT_EQ(download.statusCode, 200);
    EXPECT_TRUE(download.body.startsWith("proxies:")) << download.body.toStdString();

    // A second panel on a port in use says so, and how to choose another, instead of starting.
    QProcess taken;
    taken.start(standinPanelPath(), {QStringLiteral("--port"), QString::number(second.panel.port())});
    // A panel that started in spite of the taken port would keep running and fail here after ten
    // seconds.
    ASSERT_TRUE(taken.waitForFinished(10000));
    EXPECT_NE(taken.exitCode(), 0);
    const QString error = QString::fromUtf8(taken.readAllStandardError());
    EXPECT_TRUE(error.contains(QStringLiteral("port %1 on 127.0.0.1 is taken").arg(second.panel.port())))
        << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("--port"))) << error.toStdString();
    // Also the way from ./run.sh, which keeps the port from run to run: "any free port" would move the
    // panel away from the managed profile's address at each run.
    EXPECT_TRUE(error.contains(QStringLiteral("VARNEL_PANEL_PORT=<n> ./run.sh"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("sign out and in again"))) << error.toStdString();
    EXPECT_FALSE(error.contains(QStringLiteral("--port 0"))) << error.toStdString();
}

// What may sit at the state file's place (a link planted there, a named pipe, a folder, a file no
// panel wrote): none is read or written through. It is moved aside and the panel says where, listens
// at once and starts fresh, and a sign-in puts a regular state file of its own in its place.
TEST(StandinPanel, SetsAsideAStateFileItMustNotReadOrWriteThrough) {
    if (!QFile::exists(standinPanelPath())) {
        GTEST_SKIP() << "stand-in panel not built";
    }
    enum class Make { linkToUsersFile, linkToNothing, pipe, oversize, folder };
    // The aside field is the suffix added to the state file's full name, as in
    // standin_panel.json.not-a-file.
    struct Case {
        const char* name;
        Make make;
        const char* aside;
    };
    const Case cases[] = {
        {"a link to a file of the user's", Make::linkToUsersFile, ".not-a-file"},
        {"a link to nothing", Make::linkToNothing, ".not-a-file"},
        {"a named pipe", Make::pipe, ".not-a-file"},
        {"a sparse file of 200 MB", Make::oversize, ".too-large"},
        {"a folder", Make::folder, ".not-a-file"},
    };
    constexpr qint64 kOversize = 200LL * 1024 * 1024;
    const QByteArray mine = "the user's own notes\n";
    // One case: a failed assertion ends it alone, and the next case still runs.
    auto check = [&](const Case& c) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString state = dir.filePath(QStringLiteral("standin_panel.json"));
        // Only the first case writes this file; in the others it must still be absent at the end.
        const QString users = dir.filePath(QStringLiteral("notes.txt"));
        const QString nowhere = dir.filePath(QStringLiteral("nowhere.json"));
        switch (c.make) {
        case Make::linkToUsersFile:
            writeFile(users, mine);
            ASSERT_TRUE(QFile::link(users, state));
            break;
        case Make::linkToNothing:
            // The target is never created by the test. Writing through the link would create it,
            // which the last check would notice.
            ASSERT_TRUE(QFile::link(nowhere, state));
            break;
        case Make::pipe:
            // Opening a pipe for reading normally blocks until something opens it for writing, and
            // here nothing does.
            ASSERT_EQ(::mkfifo(QFile::encodeName(state).constData(), 0600), 0);
            break;
        case Make::oversize: {
            QFile sparse(state);
            // Resizing sets the length without writing the data, so the file is quick to make. The
            // braces close it before the panel starts.
            ASSERT_TRUE(sparse.open(QIODevice::WriteOnly) && sparse.resize(kOversize));
            break;
        }
        case Make::folder:
            ASSERT_TRUE(QDir().mkpath(state));
            break;
        }

        // The rig waits a bounded time for it to listen: a panel held in an open never gets there.
        PanelRig rig({QStringLiteral("--state-file"), state});
        ASSERT_NE(rig.panel.port(), 0) << "the panel did not listen";
        const QString aside = state + QLatin1String(c.aside);
        const QByteArray told = QStringLiteral("moved aside to %1; starting without it").arg(aside).toUtf8();
        // The message arrives from another process, so it is waited for and not read just once.
        EXPECT_TRUE(waitUntil([&] { return rig.panel.errorOutput().contains(told); }))
            << rig.panel.errorOutput().toStdString();
        const QFileInfo kept(aside);
        // exists() follows links and is false for one that leads nowhere, so a moved dangling link
        // is recognised only by the second test.
        EXPECT_TRUE(kept.exists() || kept.isSymbolicLink());
        if (c.make == Make::oversize) {
            // The full size shows that the file was moved whole and not cut short. Peak memory
            // under half of it, 100 MiB, shows that the content was not loaded before the size was
            // judged.
            EXPECT_EQ(kept.size(), kOversize);
            EXPECT_LT(peakMemoryOf(rig.panel.processId()), kOversize / 2) << "it was read";
        }

        // The sign-in is what makes the panel write its state, so the checks on the new file have
        // to come after it.
        const QByteArray session = rig.authData(false);
        ASSERT_FALSE(session.isEmpty());
        const QFileInfo written(state);
        // isFile() follows links too and would be true for a link to a regular file, so the link
        // is ruled out separately.
        EXPECT_FALSE(written.isSymbolicLink());
        EXPECT_TRUE(written.isFile());
        EXPECT_EQ(fileMode(state), 0600);
        EXPECT_TRUE(fileBytes(state).contains(session));
        // The notes must be unchanged where the link pointed at them. In the other cases there is
        // no such file and the read gives nothing.
        EXPECT_EQ(fileBytes(users), c.make == Make::linkToUsersFile ? mine : QByteArray());
        EXPECT_FALSE(QFileInfo(nowhere).exists());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        check(c);
    }
}
