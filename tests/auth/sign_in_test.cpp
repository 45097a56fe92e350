// Sign-in against the stand-in panel in both flavours and both body forms, the failures that end it
// (credentials, redirects, unreachable routes, missing input, a controller not attached yet), the
// sync started after it, the session-authorised requests of later operations, and what reaches the
// log: a fixture checks the whole log output of every test here for the password and the tokens.

#include "../http/http_test_support.h"
#include "auth/auth_errors.h"
#include "auth/session_state.h"
#include "sign_in_support.h"

using namespace varnel;
using namespace varnel::test;
using namespace std::chrono_literals;

namespace {

// The key is looked up in two ways: store.secrets.get gives the token in plain form, while
// store.store gives the value as it lies in the file. Tests compare the two, or use contains to
// show that no token was kept.
const QString kTokenKey = QStringLiteral("auth.session_auth_token");

// Secrets are only collected while a test runs and are looked for once, in TearDown. A token may
// therefore be registered after the sign-in that received it, but a new test has to call
// keepOutOfLog itself for tokens it obtains; the usual password is on the list from the start.
class AuthSignIn : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFile::exists(standinPanelPath())) {
            GTEST_SKIP() << "stand-in panel not built";
        }
        m_capture = std::make_unique<LogCapture>();
    }
    void TearDown() override {
        // GoogleTest runs TearDown even when SetUp skipped the test, and then there is no capture
        // to read.
        if (!m_capture) {
            return;
        }
        // The text has to be copied out first, since reset destroys the capture that holds it. The
        // expectations work on the copy.
        const QString logged = m_capture->text();
        m_capture.reset();
        for (const QString& secret : m_secrets) {
            EXPECT_FALSE(logged.contains(secret)) << "the log carries " << secret.toStdString();
        }
        // The log may say whether a password was given (passwordEmpty=...), but a length field
        // would already tell something about the password itself.
        EXPECT_FALSE(logged.contains(QStringLiteral("passwordLength")));
    }
    // A token (and its part after "Bearer ") that must never appear in the log.
    void keepOutOfLog(const QString& token) {
        // An empty string is contained in any text, so registering one would make the check in
        // TearDown fail for every log.
        if (token.trimmed().isEmpty()) {
            return;
        }
        m_secrets.append(token);
        // For "Bearer abc" both "Bearer abc" and "abc" are looked for, so a log line that drops
        // the prefix is caught as well.
        if (const auto raw = auth::_authRawTokenValue(token)) {
            m_secrets.append(*raw);
        }
    }
    // Returns what has been captured in the whole test so far, not just in the current loop case.
    // It is a snapshot, so callers that wait for a line have to call it again.
    QString logged() const { return m_capture ? m_capture->text() : QString(); }

    QStringList m_secrets{kSignInPassword};
    std::unique_ptr<LogCapture> m_capture;
};

// The remote configuration and both panel routes of zone 1 at one server, no bootstrap proxy.
AuthBuiltinValues everythingAt(const QString& base) {
    // Starting from the build's own values leaves the settings that are not assigned here, such as
    // those of zone2, as they were.
    AuthBuiltinValues values = authBuildSettings();
    values.primaryConfigUrl = base + QStringLiteral("/config.json");
    values.fallbackConfigUrl = QString();
    // The first two addresses are the main and the backup route. A sign-in that gets no answer
    // from this server therefore makes two attempts per batch, and OneReplyPanel has to answer the
    // login path under both roots.
    values.zone1 = {base, base + QStringLiteral("/backup"), base + QStringLiteral("/web")};
    values.bootstrapProxies = {};
    return values;
}

// Runs a sign-in that is meant to fail and hands the caught failure back by value, so that a test
// can look at its kind, message and attempts. Only AuthLoginFailure is caught: an exception of
// another type leaves this function and fails the test. The password is never remembered here.
AuthLoginFailure expectLoginFailure(AuthService& service, AuthSite site,
                                    const QString& password = kSignInPassword) {
    try {
        runTask(service.loginAndImport(kSignInEmail, password, false, site), 30s);
    } catch (const AuthLoginFailure& failure) {
        return failure;
    }
    ADD_FAILURE() << "the sign-in did not fail with AuthLoginFailure";
    // ADD_FAILURE records the error but does not leave the function, so a value is still needed.
    // The empty failure has no attempts, which is why callers check the size with ASSERT before
    // they index into them.
    return AuthLoginFailure(QString(), QString(), QString(), {});
}

} // namespace

// The four cases pair each site with both body forms, and each site also sees both values of
// remember. A form-only panel costs two login requests, because the JSON body is sent first and
// the form follows when that is not accepted.
TEST_F(AuthSignIn, SignsInOnJsonOnlyAndFormOnlyPanelsOfBothFlavours) {
    PanelSignInRig rig;
    struct Case {
        AuthSite site;
        const char* login;
        bool remember;
        int loginRequests; // the JSON body first, then the form
    };
    const Case cases[] = {{AuthSite::zone1, "json-only", false, 1},
                          {AuthSite::zone1, "form-only", true, 2},
                          {AuthSite::zone2, "json-only", true, 1},
                          {AuthSite::zone2, "form-only", false, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(enumName(c.site).data() + std::string(" ") + c.login);
        // The rig outlives the cases, so without this the request counts of one case would be
        // added to those of the next.
        rig.clearRequests();
        rig.setSwitches(Json{{"login", c.login}});
        TestStore store;
        AuthService service(optionsFor(store));
        // The address is passed with blanks around it on purpose: the draft read back below has to
        // hold it trimmed.
        const auto result = runTask(service.loginAndImport(
            QStringLiteral("  ") + kSignInEmail + QStringLiteral(" "), kSignInPassword, c.remember, c.site));
        ASSERT_TRUE(result.has_value());
        // A default result, with nothing synchronised in it: the subscription sync starts later
        // and is not part of what the sign-in returns.
        EXPECT_EQ(*result, auth::ProfileSyncResult{});

        const QString token = store.secrets.get(kTokenKey).value_or(QString());
        keepOutOfLog(token);
        ASSERT_FALSE(token.isEmpty());
        // The v2board flavour hands out the raw token, the xboard flavour "Bearer <token>".
        EXPECT_EQ(token.startsWith(QStringLiteral("Bearer ")), c.site == AuthSite::zone2);

        // The file holds the token only protected (base64 of sealed bytes), and never the password.
        const QByteArray file = store.fileBytes();
        // Looking for the raw part covers both flavours, because "Bearer <token>" contains it too.
        EXPECT_FALSE(file.contains(auth::_authRawTokenValue(token)->toUtf8()));
        // This also holds in the cases with remember set, where the draft gives the password back
        // further down: it is stored, but not in readable form.
        EXPECT_FALSE(file.contains(kSignInPassword.toUtf8()));
        const QString stored = store.store->getString(kTokenKey).value_or(QString());
        // The abort option matters. By default Qt skips characters that are not base64, and then a
        // plain token could pass as encoded text.
        EXPECT_TRUE(
            QByteArray::fromBase64Encoding(stored.toLatin1(), QByteArray::AbortOnBase64DecodingErrors));

        // Read back through the service rather than taken from the return value, so this checks
        // what the sign-in left in the store. The password comes back only when it was to be
        // remembered.
        const AuthSessionState session = service.loadSessionState();
        EXPECT_TRUE(session.isAuthenticated);
        EXPECT_EQ(session.draft.site, c.site);
        EXPECT_EQ(session.draft.email, kSignInEmail);
        EXPECT_EQ(session.draft.rememberPassword, c.remember);
        EXPECT_EQ(session.draft.password, c.remember ? kSignInPassword : QString());
        // The route that answered is remembered per site; here it is the direct one, as no other
        // route was needed.
        EXPECT_EQ(service.localStateService().loadLastSuccessfulEndpointKey(c.site),
                  rig.direct(c.site).preferenceKey());

        // The two flavours share one server and differ by a path prefix: zone1 posts to
        // /api/v1/passport/auth/login, zone2 to /xboard/api/v1/passport/auth/login.
        const QString loginPath = QStringLiteral("POST ") +
                                  (c.site == AuthSite::zone2 ? QStringLiteral("/xboard") : QString()) +
                                  QStringLiteral("/api/v1/passport/auth/login");
        EXPECT_EQ(rig.count(loginPath), c.loginRequests) << rig.requests().join('\n').toStdString();
        EXPECT_EQ(rig.count(QStringLiteral("GET /remote-config.json")), 0);
    }
    // A line that must be present also shows that the capture works; the checks for absent secrets
    // would pass on an empty log.
    EXPECT_TRUE(logged().contains(QStringLiteral("passwordEmpty=false")));
}

// The first case gets its 401 through a switch although the password is right; the other two send
// a wrong password and get the flavour's own refusal, 400 from xboard and 500 from v2board. Even
// the 500 has to be understood as rejected credentials and not as a failing server, otherwise the
// client would go on to further routes.
TEST_F(AuthSignIn, ARefusedPasswordEndsTheSignInWithOneAttempt) {
    PanelSignInRig rig;
    struct Case {
        const char* name;
        AuthSite site;
        Json switches;
        QString password;
        int status;
        QString message;
    };
    const Case cases[] = {
        {"401 from the panel", AuthSite::zone1, Json{{"login-status", "401"}}, kSignInPassword, 401,
         QStringLiteral("Incorrect email or password")},
        {"xboard refusal", AuthSite::zone2, Json::object(), QStringLiteral("wrong"), 400,
         QStringLiteral("邮箱或密码错误")},
        {"v2board server error", AuthSite::zone1, Json::object(), QStringLiteral("wrong"), 500,
         QStringLiteral("Incorrect email or password")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second and third cases pass an empty object and rely on the default behaviour, so
        // the 401 switch of the first case has to be gone before they run.
        rig.resetSwitches();
        rig.setSwitches(c.switches);
        rig.clearRequests();
        TestStore store;
        AuthService service(optionsFor(store));
        const AuthLoginFailure failure = expectLoginFailure(service, c.site, c.password);
        EXPECT_EQ(failure.kind(), QStringLiteral("credential_rejected"));
        // Only the beginning is compared, so that more text may follow the expected words. The
        // exact text is checked once, after the loop.
        EXPECT_TRUE(failure.message().startsWith(c.message)) << failure.message().toStdString();
        ASSERT_EQ(failure.attempts().size(), 1);
        EXPECT_EQ(failure.attempts()[0].statusCode, c.status);
        EXPECT_EQ(failure.attempts()[0].summary, QStringLiteral("credentials rejected"));
        EXPECT_FALSE(failure.looksLikeNetworkPathIssue());
        // No second configuration, no refresh of the remote configuration, no cooldown.
        EXPECT_EQ(rig.count(QStringLiteral("GET /remote-config.json")), 0);
        EXPECT_TRUE(service.localStateService().loadEndpointHealth(c.site).isEmpty());
        EXPECT_FALSE(service.loadSessionState().isAuthenticated);
        EXPECT_FALSE(store.store->contains(kTokenKey));
        EXPECT_TRUE(
            logged().contains(QStringLiteral("[AUTH] terminal auth failure; skip remote refresh retry")));
    }
    // The panel's own message reaches the user as it is when the reply is JSON.
    rig.resetSwitches();
    TestStore store;
    AuthService service(optionsFor(store));
    EXPECT_EQ(expectLoginFailure(service, AuthSite::zone2, QStringLiteral("wrong")).message(),
              QStringLiteral("邮箱或密码错误"));
}

TEST_F(AuthSignIn, APasswordThePanelEchoesInItsRefusalIsMaskedWhereverItIsShownOrLogged) {
    PanelSignInRig rig;
    rig.setSwitches(Json{{"login-echo", "1"}});
    // Characters that JSON, URLs and HTML write differently, so each of its forms is looked for.
    const QString typed = QStringLiteral("Typed \"pw\" & 9c41<e>");
    keepOutOfLog(typed);
    // The two encoded forms go straight into the list, as they are no tokens with a prefix to
    // strip. A blank becomes %20 and a quote %22 in the first; in the second a quote becomes
    // &quot; and "<" becomes &lt;.
    m_secrets.append(QString::fromLatin1(QUrl::toPercentEncoding(typed)));
    m_secrets.append(typed.toHtmlEscaped());
    for (const AuthSite site : {AuthSite::zone1, AuthSite::zone2}) {
        SCOPED_TRACE(enumName(site).data());
        TestStore store;
        AuthService service(optionsFor(store));
        const AuthLoginFailure failure = expectLoginFailure(service, site, typed);
        // The refusal still reads as the panel's, with the password masked.
        EXPECT_EQ(failure.kind(), QStringLiteral("credential_rejected"));
        EXPECT_TRUE(failure.message().contains(QStringLiteral(": ••••••")))
            << failure.message().toStdString();
        // Gathers the texts a failure can show or export, its details and attempts included,
        // together with the stored file, so that one loop can search them. The log is searched in
        // TearDown, there for the encoded forms too.
        QStringList shown{failure.message(), failure.diagnostic(), failure.diagnosticError()};
        for (const auto& [name, value] : failure.diagnosticDetails()) {
            shown << value.toString();
        }
        for (const AuthEndpointAttemptSummary& attempt : failure.attempts()) {
            shown << attempt.describe();
        }
        shown << QString::fromUtf8(store.fileBytes());
        for (const QString& text : shown) {
            EXPECT_FALSE(text.contains(typed)) << text.toStdString();
        }
    }
}

TEST_F(AuthSignIn, ARedirectIsAFailedAttemptEvenWithATokenInItsBody) {
    {
        // The rig lives in its own block, so it is gone before the second half puts its own
        // built-in values in place.
        PanelSignInRig rig;
        rig.setSwitches(Json{{"redirect", "1"}});
        TestStore store;
        AuthService service(optionsFor(store));
        const AuthLoginFailure failure = expectLoginFailure(service, AuthSite::zone1);
        EXPECT_EQ(failure.kind(), QStringLiteral("network_unreachable"));
        EXPECT_TRUE(failure.looksLikeNetworkPathIssue());
        // Without this an empty list would let the loop below pass without having checked a
        // status.
        ASSERT_FALSE(failure.attempts().isEmpty());
        for (const AuthEndpointAttemptSummary& attempt : failure.attempts()) {
            EXPECT_EQ(attempt.statusCode, 302);
        }
        EXPECT_TRUE(failure.diagnostic().contains(QStringLiteral("redirect (status 302)")));
        EXPECT_FALSE(service.loadSessionState().isAuthenticated);
        EXPECT_FALSE(store.store->contains(kTokenKey));
    }
    // A redirect whose body looks like a successful sign-in still signs nobody in.
    ScriptedHttpServer panel;
    const QByteArray body = R"({"data":{"token":"sub-x","auth_data":"redirect-token-1f2e3d4c5b6a"}})";
    panel.answer(
        "/api/v1/passport/auth/login",
        ScriptedAnswer{302, {{"Location", "/web/login"}, {"Content-Type", "application/json"}}, body, 0});
    AuthBuiltinValues values = authBuildSettings();
    // No answer is scripted for this path, so a refresh of the remote configuration could not
    // bring in another route.
    values.primaryConfigUrl = panel.url(QStringLiteral("/missing.json"));
    values.fallbackConfigUrl = QString();
    values.zone1 = {panel.url(QStringLiteral("")), QString(), panel.url(QStringLiteral("/web"))};
    values.bootstrapProxies = {};
    ScopedBuiltinValues builtins(values);
    keepOutOfLog(QStringLiteral("redirect-token-1f2e3d4c5b6a"));
    TestStore store;
    AuthService service(optionsFor(store));
    const AuthLoginFailure failure = expectLoginFailure(service, AuthSite::zone1);
    // A reply with a body is the panel's answer: no other route and no refreshed configuration.
    EXPECT_EQ(failure.attempts().size(), 1);
    EXPECT_FALSE(store.store->contains(kTokenKey));
    EXPECT_FALSE(service.loadSessionState().isAuthenticated);
    // The comparison is with nullopt and not with an empty string: a failed sign-in must not write
    // the last site at all.
    EXPECT_TRUE(store.store->getString(QStringLiteral("auth.last_site")) == std::nullopt);
}

TEST_F(AuthSignIn, AnUnreachablePanelFailsWithAnAttemptPerTriedRouteOfBothBatches) {
    // Port 0 lets the system pick a free port. Closing the listener leaves an address where
    // nothing accepts connections, so they are refused instead of running into a timeout. The port
    // has to be read before close, because afterwards serverPort returns 0.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QString dead = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    // The configuration address points at the same closed port, so the refresh fails too and the
    // second batch can only try the same two routes again.
    ScopedBuiltinValues builtins(everythingAt(dead));
    TestStore store;
    AuthService service(optionsFor(store));
    const AuthLoginFailure failure = expectLoginFailure(service, AuthSite::zone1);
    EXPECT_EQ(failure.kind(), QStringLiteral("network_connection_error"));
    EXPECT_EQ(failure.message(),
              QStringLiteral(
                  "The connection to the login server was interrupted. Please retry or switch network."));
    EXPECT_TRUE(failure.looksLikeNetworkPathIssue());
    // Two routes (main and fallback), tried in the cached batch and again after the refresh.
    ASSERT_EQ(failure.attempts().size(), 4);
    for (const AuthEndpointAttemptSummary& attempt : failure.attempts()) {
        EXPECT_EQ(attempt.host, QStringLiteral("127.0.0.1"));
        EXPECT_FALSE(attempt.viaBootstrap);
        EXPECT_EQ(attempt.failureKind, QStringLiteral("network_connection_error"));
    }
    const auto details = failure.diagnosticDetails();
    ASSERT_EQ(details.size(), 4);
    // The third detail is the number of attempts and the fourth lists them one per line, so four
    // attempts are separated by three line breaks.
    EXPECT_EQ(details[2].second.toInt(), 4);
    EXPECT_EQ(details[3].second.toString().count(QLatin1Char('\n')), 3);
    // Both routes cool down after failing twice.
    for (const auto& state : service.localStateService().loadEndpointHealth(AuthSite::zone1)) {
        EXPECT_EQ(state.failureCount, 2);
    }
}

TEST_F(AuthSignIn, APanelThatTricklesItsAnswerFailsTheSignInAtTheRequestDeadline) {
    // A byte every 100 ms keeps every idle limit from passing: only the whole request's deadline ends
    // each attempt, and the sign-in ends with its failure instead of staying "submitting".
    StreamingHttpServer trickle(StreamingHttpServer::Mode::trickle);
    const QString slow = trickle.url(QString());
    // The other timings keep their values. With a byte every 100 ms, the two 5 s limits are never
    // reached by a pause between bytes, while a deadline of 400 ms cuts a request off after about
    // four bytes.
    Timings t = timings();
    t.authPanelReceive = 5s;
    t.authConfigFetch = 5s;
    t.authPanelDeadline = 400ms;
    t.httpDeadline = 400ms;
    // The scoped objects have names so that they last to the end of the test; an unnamed one would
    // be destroyed at the end of its own statement, before the sign-in starts.
    ScopedTimings scope(t);
    ScopedBuiltinValues builtins(everythingAt(slow));
    TestStore store;
    AuthService service(optionsFor(store));
    const AuthLoginFailure failure = expectLoginFailure(service, AuthSite::zone1);
    EXPECT_EQ(failure.attempts().size(), 4);
    EXPECT_TRUE(failure.looksLikeNetworkPathIssue()) << failure.kind().toStdString();
    EXPECT_FALSE(service.loadSessionState().isAuthenticated);
}

// These refusals are made by the client itself. An address of blanks counts as missing, and input
// that is complete is still refused while the controller is not attached. Neither may cause a
// request or leave a trace in the store.
TEST_F(AuthSignIn, RefusedBeforeAnyRequestWithoutInputOrController) {
    PanelSignInRig rig;
    struct Case {
        const char* name;
        QString email;
        QString password;
        bool attached;
        QString error;
    };
    const Case cases[] = {
        {"no e-mail", QStringLiteral("   "), kSignInPassword, true,
         QStringLiteral("Email and password are required.")},
        {"no password", kSignInEmail, QString(), true, QStringLiteral("Email and password are required.")},
        {"controller not attached", kSignInEmail, kSignInPassword, false,
         QStringLiteral("The app is still starting. Please try again in a moment.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The flag is copied into the closure, so the hook does not depend on the loop's reference
        // to the case.
        ScopedAuthAppHooks hooks(AuthAppHooks{.isAttached = [attached = c.attached] { return attached; }});
        TestStore store;
        AuthService service(optionsFor(store));
        try {
            runTask(service.loginAndImport(c.email, c.password, true, AuthSite::zone1));
            ADD_FAILURE() << "signed in";
        } catch (const std::exception& error) {
            EXPECT_EQ(QString::fromUtf8(error.what()), c.error);
            if (!c.attached) {
                // current_exception gives the running exception only inside the handler. The two
                // helpers take such a pointer: they have to classify the refusal as
                // startup_pending and as terminal, meaning that trying other routes cannot help.
                const std::exception_ptr pending = std::current_exception();
                EXPECT_EQ(AuthService::_describeLoginFailure(pending).kind,
                          QStringLiteral("startup_pending"));
                EXPECT_TRUE(AuthService::_isTerminalAuthFailure(pending));
            }
        }
        EXPECT_TRUE(rig.requests().isEmpty());
        EXPECT_FALSE(store.store->contains(QStringLiteral("auth.last_site")));
    }
    // Both lines come from the loop above, attach=false from the case without a controller and
    // passwordEmpty=true from the case without a password. The log thus gives the reason without
    // giving the input.
    EXPECT_TRUE(logged().contains(QStringLiteral("attach=false")));
    EXPECT_TRUE(logged().contains(QStringLiteral("passwordEmpty=true")));
}

TEST_F(AuthSignIn, TheSubscriptionSyncStartsAMomentLaterAndItsFailureIsOnlyLogged) {
    PanelSignInRig rig;
    ScopedTimings fast(0.2); // 500 ms -> 100 ms
    struct Call {
        QString email;
        AuthEndpointCandidate preferred;
        AuthSite site;
    };
    // Empty until the hook has run. It is declared before the hooks because their closure refers
    // to it, and so it also outlives them.
    std::optional<Call> call;
    ScopedAuthAppHooks hooks(
        AuthAppHooks{.isAttached = [] { return true; },
                     .isReady = [] { return true; },
                     .postLoginSync = [&call](QString email, AuthEndpointCandidate preferred,
                                              AuthSite site) -> QCoro::Task<void> {
                         call = Call{email, preferred, site};
                         throw AuthError("sync went wrong");
                         // Never reached, but it makes the lambda a coroutine. Without it the
                         // exception would leave the call itself instead of being delivered
                         // through the returned task.
                         co_return;
                     }});
    TestStore store;
    AuthService service(optionsFor(store));
    ASSERT_TRUE(runTask(service.loginAndImport(kSignInEmail, kSignInPassword, false, AuthSite::zone2)));
    keepOutOfLog(store.secrets.get(kTokenKey).value_or(QString()));
    EXPECT_FALSE(call.has_value()); // the sign-in answered without waiting for it
    ASSERT_TRUE(waitUntil([&] { return call.has_value(); }, 10s));
    EXPECT_EQ(call->email, kSignInEmail);
    EXPECT_EQ(call->preferred, rig.direct(AuthSite::zone2));
    EXPECT_EQ(call->site, AuthSite::zone2);
    // A second wait is needed because the hook records its call before it throws; the log line
    // appears only once the failure has been handled.
    ASSERT_TRUE(waitUntil([&] {
        return logged().contains(
            QStringLiteral("[AUTH] post-login subscription sync failed: sync went wrong"));
    }));
    EXPECT_TRUE(service.loadSessionState().isAuthenticated);
}

TEST_F(AuthSignIn, SessionRequestsTryEachHeaderFormThenSignInAgainThenExpire) {
    // The values are the Authorization headers in the order they are to be tried; nullopt stands
    // for a request without the header.
    struct HeaderCase {
        std::optional<QString> token;
        QList<std::optional<QString>> values;
    };
    const std::optional<QString> none;
    // The stored form comes first exactly as it is, then the raw token, then "Bearer " with the
    // raw token, then no header; a form already in the list is not repeated. So "Bearer abc" gives
    // three entries, while " bearer  abc " gives four, as its blanks and lower case make it differ
    // from "Bearer abc". A blank or absent token leaves only the request without a header.
    const HeaderCase headerCases[] = {
        {QStringLiteral("Bearer abc"), {QStringLiteral("Bearer abc"), QStringLiteral("abc"), none}},
        {QStringLiteral("abc"), {QStringLiteral("abc"), QStringLiteral("Bearer abc"), none}},
        {QStringLiteral(" bearer  abc "),
         {QStringLiteral(" bearer  abc "), QStringLiteral("abc"), QStringLiteral("Bearer abc"), none}},
        {QStringLiteral("  "), {none}},
        {none, {none}},
    };
    for (const HeaderCase& c : headerCases) {
        EXPECT_EQ(auth::authAuthorizationValues(c.token), c.values) << c.token.value_or("none").toStdString();
    }

    PanelSignInRig rig;
    TestStore store;
    AuthService service(optionsFor(store));
    const AuthDraft draft{.site = AuthSite::zone2, .email = kSignInEmail, .password = kSignInPassword};
    const AuthEndpointCandidate xboard = rig.direct(AuthSite::zone2);
    const QString info = QString::fromLatin1(auth::kUserInfoPath);

    // A stale token: every header form is refused, so the draft signs in again and the new token is kept.
    store.secrets.put(kTokenKey, QStringLiteral("Bearer stale-0000"));
    // The action is kept in a variable because it runs twice: here with a panel that accepts the
    // new sign-in, and at the end of the test with one that refuses it.
    AuthHttpAction<std::optional<Json>> fetch = [&](AuthHttpClient& client) {
        return service._fetchPayloadWithSessionAuth(client, draft, info, true);
    };
    const auto payload = runTask(service._withEndpointHttpClient<std::optional<Json>>(xboard, fetch));
    // Two optionals are nested here, and both have to hold a value before the payload is
    // dereferenced twice below.
    ASSERT_TRUE(payload && payload->has_value());
    EXPECT_EQ((**payload)["data"]["email"], Json(kSignInEmail.toStdString()));
    const QString fresh = store.secrets.get(kTokenKey).value_or(QString());
    keepOutOfLog(fresh);
    EXPECT_TRUE(fresh.startsWith(QStringLiteral("Bearer ")) && fresh != QStringLiteral("Bearer stale-0000"));
    QStringList tried;
    for (const QString& line : rig.requests()) {
        if (line.startsWith(QStringLiteral("GET /xboard/api/v1/user/info"))) {
            // 15 is the length of " authorization=" with its leading blank, so the text from there
            // up to " content-type=" is the header value. A request without the header shows as
            // "-".
            const qsizetype from = line.indexOf(QStringLiteral(" authorization=")) + 15;
            tried.append(line.mid(from, line.indexOf(QStringLiteral(" content-type=")) - from));
        }
    }
    // Stored form, raw form, no header; then the fresh token at once.
    ASSERT_EQ(tried.size(), 4);
    EXPECT_EQ(tried.mid(0, 3), (QStringList{"Bearer stale-0000", "stale-0000", "-"}));
    EXPECT_EQ(tried[3], fresh);

    // Without a header the panel refuses too: with throwOnAuthFailure a refusal of a header value
    // means an expired session; a refusal of the bare request alone does not.
    rig.setSwitches(Json{{"session", "reject"}});
    struct FetchCase {
        QString token;
        bool throwOnAuthFailure;
        bool expired;
    };
    // The token "abc" gives the same refusals twice, and only the flag decides whether they end in
    // an exception. With an empty token there is no header value that could be refused, so even
    // with the flag set the result is just no data.
    const FetchCase fetchCases[] = {
        {QStringLiteral("abc"), false, false}, {QStringLiteral("abc"), true, true}, {QString(), true, false}};
    for (const FetchCase& c : fetchCases) {
        // Reduces the answer to whether there was any data, so the cases can be compared with a
        // plain bool. The closure refers to the current case and is run within the same iteration.
        AuthHttpAction<bool> probe = [&](AuthHttpClient& client) -> QCoro::Task<bool> {
            const std::optional<Json> data =
                co_await service._fetchAuthorizedData(c.token, client, info, c.throwOnAuthFailure);
            co_return data.has_value();
        };
        if (c.expired) {
            EXPECT_THROW(runTask(service._withEndpointHttpClient<bool>(xboard, probe)),
                         AuthSessionExpiredException);
        } else {
            EXPECT_EQ(runTask(service._withEndpointHttpClient<bool>(xboard, probe)), false);
        }
    }

    // Signed in, a lapsed session that a new sign-in cannot restore signs the user out.
    store.store->setBool(QStringLiteral("auth.is_authenticated"), true);
    store.store->setString(QStringLiteral("auth.site_email.zone2"), kSignInEmail);
    store.store->setString(QStringLiteral("auth.last_site"), QStringLiteral("zone2"));
    rig.setSwitches(Json{{"login-status", "401"}});
    EXPECT_THROW(runTask(service._withEndpointHttpClient<std::optional<Json>>(xboard, fetch)),
                 AuthSessionExpiredException);
    // Being signed out means that the flag and the token are gone; the address stays, so the user
    // does not have to type it again.
    EXPECT_FALSE(service.loadSessionState().isAuthenticated);
    EXPECT_FALSE(store.store->contains(kTokenKey));
    EXPECT_EQ(service.loadSessionState().draft.email, kSignInEmail); // the draft stays
}

TEST_F(AuthSignIn, HostileRepliesAreReadWithoutHarm) {
    ScriptedHttpServer panel;
    AuthBuiltinValues values = authBuildSettings();
    values.primaryConfigUrl = panel.url(QStringLiteral("/missing.json"));
    values.fallbackConfigUrl = QString();
    values.zone1 = {panel.url(QStringLiteral("")), QString(), panel.url(QStringLiteral("/web"))};
    values.bootstrapProxies = {};
    ScopedBuiltinValues builtins(values);
    // 300,000 nested lists in about 600 kB: a parser that calls itself for each level would run
    // out of stack.
    const QByteArray deep = "{\"data\":" + QByteArray(300'000, '[') + QByteArray(300'000, ']') + "}";
    // The marker stands behind 200,000 characters, so it can turn up in the log only if the
    // message was written there uncut.
    const QByteArray longMessage = "{\"message\":\"" + QByteArray(200'000, 'x') + "-tail-of-the-message\"}";
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        bool signsIn;
        const char* kind; // of the failure
    };
    const Case cases[] = {
        // The panel's JSON success without a token signs in; there is no token in it to keep.
        {"JSON success without a token", 200, R"({"data":{"is_admin":0}})", true, ""},
        // A 200 that is no panel answer is a failed attempt: nobody is signed in to fail every sync.
        {"deep 200", 200, deep, false, "network_unreachable"},
        {"captive portal page", 200, "<!DOCTYPE html><html><body>Log in to the Wi-Fi</body></html>", false,
         "api_html_response"},
        {"empty 200", 200, "", false, "network_unreachable"},
        {"a JSON list", 200, "[1,2,3]", false, "network_unreachable"},
        {"deep 400", 400, deep, false, nullptr},
        {"deep 500", 500, deep, false, nullptr},
        {"a message of 200 kB", 400, longMessage, false, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        panel.answer("/api/v1/passport/auth/login",
                     ScriptedAnswer{c.status, {{"Content-Type", "application/json"}}, c.body, 0});
        TestStore store;
        AuthService service(optionsFor(store));
        if (c.signsIn) {
            EXPECT_TRUE(
                runTask(service.loginAndImport(kSignInEmail, kSignInPassword, false, AuthSite::zone1), 60s));
            EXPECT_FALSE(store.store->contains(QStringLiteral("auth.session_auth_token")));
            EXPECT_TRUE(service.loadSessionState().isAuthenticated);
            continue;
        }
        const AuthLoginFailure failure = expectLoginFailure(service, AuthSite::zone1);
        // A null kind leaves open how the failure is classified; such a case only requires that
        // the sign-in ends with AuthLoginFailure and nobody is signed in.
        if (c.kind) {
            EXPECT_EQ(failure.kind(), QString::fromLatin1(c.kind))
                << failure.message().left(300).toStdString();
            EXPECT_FALSE(failure.message().trimmed().isEmpty());
        }
        EXPECT_FALSE(service.loadSessionState().isAuthenticated);
    }
    // The reply reaches the log only as an excerpt, whatever the panel's message holds.
    EXPECT_FALSE(logged().contains(QStringLiteral("-tail-of-the-message")));
    // The limit applies to each line, so it also catches the deep replies, which have no marker of
    // their own.
    for (const QString& line : logged().split(QLatin1Char('\n'))) {
        EXPECT_LT(line.size(), 1000) << line.left(200).toStdString();
    }
}

namespace {

// A panel at one server answering every sign-in request of both routes with one reply, the remote
// configuration missing.
struct OneReplyPanel {
    // The server is declared first because the built-in values are made from its address; members
    // are destroyed in reverse order, so those values go before the server does.
    ScriptedHttpServer server;
    std::optional<ScopedBuiltinValues> builtins;

    explicit OneReplyPanel(const ScriptedAnswer& reply) {
        builtins.emplace(everythingAt(server.url(QString())));
        server.answer("/api/v1/passport/auth/login", reply);
        server.answer("/backup/api/v1/passport/auth/login", reply);
    }
    // Compares the end of the path, so requests to the main route and to the one under /backup are
    // counted together.
    int count(const QByteArray& method, const QByteArray& pathEnd) const {
        int n = 0;
        for (const SeenRequest& request : server.seen) {
            n += request.method == method && request.target.endsWith(pathEnd) ? 1 : 0;
        }
        return n;
    }
    int signInPosts() const { return count("POST", "/api/v1/passport/auth/login"); }
    int configFetches() const { return count("GET", "/config.json"); }
};

ScriptedAnswer reply(int status, const QByteArray& contentType, const QByteArray& body) {
    return ScriptedAnswer{status, {{"Content-Type", contentType}}, body, 0};
}

} // namespace

TEST_F(AuthSignIn, OneDeadlineEndsTheSignInOverEveryRouteAndRequest) {
    // A reply that trickles a byte every 100 ms: no idle limit passes, and each request would run to
    // its own deadline, route after route. The sign-in's deadline ends it all at once: the requests'
    // own deadlines lie far beyond the test's wait for the sign-in.
    StreamingHttpServer trickle(StreamingHttpServer::Mode::trickle);
    Timings t = timings();
    t.authPanelReceive = 10min;
    t.authConfigFetch = 10min;
    t.authPanelDeadline = 10min;
    t.httpDeadline = 10min;
    // One second for the whole sign-in against ten minutes for the limits of single requests;
    // expectLoginFailure waits 30 s, so a sign-in that ignored this deadline would fail the test
    // instead of passing late.
    t.authSignInDeadline = 1s;
    ScopedTimings scope(t);
    ScopedBuiltinValues builtins(everythingAt(trickle.url(QString())));
    TestStore store;
    AuthService service(optionsFor(store));
    const AuthLoginFailure failure = expectLoginFailure(service, AuthSite::zone1);
    EXPECT_EQ(failure.kind(), QStringLiteral("network_timeout"));
    EXPECT_EQ(failure.message(), QStringLiteral("The connection to the login server timed out. Please "
                                                "retry or switch network."));
    // The request in flight was cut and counts as the route's attempt; nothing else was sent.
    EXPECT_LE(trickle.requests(), 1);
    ASSERT_EQ(failure.attempts().size(), 1);
    EXPECT_EQ(failure.attempts()[0].failureKind, QStringLiteral("network_timeout"));
    // Only the route that was being tried gets a health entry; the backup route was not reached
    // and must not be held responsible.
    EXPECT_EQ(service.localStateService().loadEndpointHealth(AuthSite::zone1).size(), 1);
    EXPECT_FALSE(service.loadSessionState().isAuthenticated);
    EXPECT_FALSE(store.store->contains(kTokenKey));
}

// With a body in the reply the first route settles the matter: JSON and form make two posts and
// one attempt. The empty 502 settles nothing, so two bodies on two routes in two batches make 2 x
// 2 x 2 = 8 posts, and two routes in two batches make four attempts, with one fetch of the
// configuration in between.
TEST_F(AuthSignIn, AReplyOfThePanelIsItsAnswerAndIsNotAskedAgainElsewhere) {
    struct Case {
        const char* name;
        ScriptedAnswer answer;
        int posts;    // the JSON body and the form on the first route only, when the panel answered
        int attempts; // routes tried
    };
    const QByteArray page = "<!DOCTYPE html><html><body>Bad gateway</body></html>";
    const Case cases[] = {
        {"a refusal in words the client does not know",
         reply(403, "application/json", R"({"message":"Account locked"})"), 2, 1},
        {"too many attempts", reply(429, "application/json", R"({"message":"Too Many Attempts."})"), 2, 1},
        {"a server error page", reply(502, "text/html", page), 2, 1},
        {"a 200 web page", reply(200, "text/html", page), 2, 1},
        {"a redirect with a body",
         ScriptedAnswer{302, {{"Location", "/web/login"}, {"Content-Type", "text/html"}}, page, 0}, 2, 1},
        // A reply without a body answers nothing: the other route, and the refreshed configuration's.
        {"an empty 502", reply(502, "text/html", ""), 8, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OneReplyPanel panel(c.answer);
        TestStore store;
        AuthService service(optionsFor(store));
        const AuthLoginFailure failure = expectLoginFailure(service, AuthSite::zone1);
        EXPECT_EQ(panel.signInPosts(), c.posts);
        EXPECT_EQ(failure.attempts().size(), c.attempts);
        EXPECT_EQ(panel.configFetches(), c.attempts > 1 ? 1 : 0);
        EXPECT_FALSE(service.loadSessionState().isAuthenticated);
    }
}

// The same words, "Your plan expired", arrive as a web page, as plain text and as JSON, and only
// the JSON reply may be read as an expired subscription. The other replies are judged by content
// type and status and get the client's own text, so a foreign page cannot put words into the
// message.
TEST_F(AuthSignIn, OnlyAJsonReplyIsReadForWhatItSays) {
    const QString unreachable = QStringLiteral("Unable to reach the login service. Please retry or switch "
                                               "network. If the issue persists, copy diagnostics and contact "
                                               "support.");
    const QString webpage = QStringLiteral("The login server returned a webpage instead of an API response. "
                                           "Please verify the selected site and network path.");
    struct Case {
        const char* name;
        ScriptedAnswer answer;
        const char* kind;
        QString message;
    };
    const Case cases[] = {
        {"a captive portal's page",
         reply(200, "text/html",
               "<html><body><h1>Your plan expired</h1>Renew at the front desk to get "
               "online.</body></html>"),
         "api_html_response", webpage},
        {"a plain text 200", reply(200, "text/plain", "Your plan expired"), "network_unreachable",
         unreachable},
        {"a plain text refusal", reply(403, "text/plain", "Incorrect password, your plan expired"),
         "server_rejected",
         QStringLiteral("The login request was rejected by the server. Please confirm the selected site, "
                        "account, and password.")},
        // The same words from the panel itself are its answer.
        {"the panel's JSON",
         reply(200, "application/json", R"({"status":"fail","message":"Your plan expired"})"),
         "subscription_expired",
         QStringLiteral("The account was authenticated, but the subscription has expired. Renew it and try "
                        "again.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OneReplyPanel panel(c.answer);
        TestStore store;
        AuthService service(optionsFor(store));
        const AuthLoginFailure failure = expectLoginFailure(service, AuthSite::zone1);
        EXPECT_EQ(failure.kind(), QString::fromLatin1(c.kind));
        EXPECT_EQ(failure.message(), c.message);
    }
}

TEST_F(AuthSignIn, APanelsMessageReachesTheUserAndTheLogWithoutControlCharacters) {
    // A colour sequence, a direction override that would reverse the client's words after it, a bell.
    OneReplyPanel panel(
        reply(400, "application/json",
              R"({"status":"fail","message":"Incorrect email or password\u001b[31m\u202eRTL\u0007"})"));
    TestStore store;
    AuthService service(optionsFor(store));
    const AuthLoginFailure failure = expectLoginFailure(service, AuthSite::zone1);
    EXPECT_EQ(failure.kind(), QStringLiteral("credential_rejected"));
    EXPECT_EQ(failure.message(), QStringLiteral("Incorrect email or passwordRTL"));
    EXPECT_EQ(failure.diagnostic(), QStringLiteral("Incorrect email or passwordRTL"));
    const QString log = logged();
    // Shows that the panel's message did reach the log; otherwise the absence of the three
    // characters below would prove nothing.
    EXPECT_TRUE(log.contains(QStringLiteral("RTL")));
    for (const QChar c : {QChar(0x1b), QChar(0x07), QChar(0x202e)}) {
        EXPECT_FALSE(log.contains(c)) << "raw U+" << QString::number(c.unicode(), 16).toStdString();
    }
}
