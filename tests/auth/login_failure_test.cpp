// The failure classification of sign-in and the managed subscription (every kind with its English
// message, on English and Chinese panel texts and on the HTTP client's transport wording), what ends
// a sign-in at once, the attempt summaries and diagnostics, the readers of the panels' replies, and
// the network conflict probe.

#include <QRegularExpression>

#include "auth/auth_copy.h"
#include "auth/auth_errors.h"
#include "auth/auth_service.h"
#include "auth/login_failure.h"
#include "auth_test_support.h"

using namespace varnel;
using namespace varnel::test;

namespace {

const QString kTimeoutMessage =
    QStringLiteral("The connection to the login server timed out. Please retry or switch network.");
const QString kWebpageMessage = QStringLiteral("The login server returned a webpage instead of an API "
                                               "response. Please verify the selected site and network path.");
const QString kApiNotFoundMessage = QStringLiteral("The login API is unavailable on the current server. "
                                                   "Please verify the selected site or backend address.");
const QString kUnavailableMessage =
    QStringLiteral("The login server is temporarily unavailable. Please try again later.");
const QString kUnreachableMessage = QStringLiteral("Unable to reach the login service. Please retry or "
                                                   "switch network. If the issue persists, copy diagnostics "
                                                   "and contact support.");

// A JSON text longer than 160 characters.
QString longJson() {
    return QStringLiteral(R"({"message":"")") + QString(170, QLatin1Char('x')) + QStringLiteral(R"("})");
}

AuthHttpResponse jsonReply(int status, const Json& body) {
    AuthHttpResponse response;
    response.statusCode = status;
    response.body = body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump());
    response.data = body;
    return response;
}

std::exception_ptr refusal(int status, const Json& body,
                           const QString& text = QStringLiteral("Login failed.")) {
    return std::make_exception_ptr(AuthHttpError::refused(
        text, QUrl(QStringLiteral("https://panel.example/api")), jsonReply(status, body)));
}

} // namespace

TEST(AuthFailureKinds, EveryKindWithItsMessageAndSummary) {
    using Type = AuthHttpErrorType;
    struct Case {
        QString text;
        std::optional<int> status;
        std::optional<Type> type;
        const char* kind;
        QString message; // empty: the trimmed text itself
        QString summary;
        bool keepsStatus;
    };
    const QString json = longJson();
    const Case cases[] = {
        // Refused for its size, whatever a cut start of it could have said.
        {QStringLiteral("The response of https://panel.example is larger than 1048576 bytes"),
         {},
         Type::tooLarge,
         "unknown",
         QStringLiteral("The login server's answer is too large to be an API response. Please verify the "
                        "selected site and network path."),
         QStringLiteral("response too large"),
         false},
        {QStringLiteral("The subscription server returned an empty response."),
         200,
         {},
         "subscription_empty_response",
         QStringLiteral(
             "The account was authenticated, but the subscription server returned an empty response. "
             "Please copy diagnostics and contact support."),
         QStringLiteral("subscription returned empty response"),
         false},
        {QStringLiteral("The subscription server returned a webpage instead of a subscription."),
         200,
         {},
         "subscription_html_response",
         QStringLiteral(
             "The account was authenticated, but the subscription server returned a webpage instead of "
             "subscription data. Please copy diagnostics and contact support."),
         QStringLiteral("subscription returned html"),
         false},
        {QStringLiteral("yaml: line 3: mapping values are not allowed"),
         200,
         {},
         "subscription_invalid_payload",
         QStringLiteral(
             "The account was authenticated, but the subscription data format was invalid. Please copy "
             "diagnostics and contact support."),
         QStringLiteral("subscription format invalid"),
         false},
        {QStringLiteral("Unable to download the subscription after login."),
         502,
         {},
         "subscription_download_failed",
         QStringLiteral(
             "The account was authenticated, but the subscription could not be downloaded. Please retry "
             "or copy diagnostics and contact support."),
         QStringLiteral("subscription download failed"),
         false},
        // Expiry wins over the purchase word, in Chinese too.
        {QStringLiteral("当前套餐已过期，请购买或续费"),
         403,
         {},
         "subscription_expired",
         QStringLiteral(
             "The account was authenticated, but the subscription has expired. Renew it and try again."),
         QStringLiteral("subscription expired"),
         true},
        {QStringLiteral("Your subscription has expired"),
         {},
         {},
         "subscription_expired",
         QStringLiteral(
             "The account was authenticated, but the subscription has expired. Renew it and try again."),
         QStringLiteral("subscription expired"),
         true},
        {QStringLiteral("当前账号暂无可用套餐"),
         200,
         {},
         "subscription_missing",
         QStringLiteral(
             "The account was authenticated, but no active plan is available yet. Purchase or activate a "
             "plan and try again."),
         QStringLiteral("subscription missing"),
         true},
        {QStringLiteral("No active plan for this account"),
         {},
         {},
         "subscription_missing",
         QStringLiteral(
             "The account was authenticated, but no active plan is available yet. Purchase or activate a "
             "plan and try again."),
         QStringLiteral("subscription missing"),
         true},
        {QStringLiteral(" 邮箱或密码错误 "),
         401,
         {},
         "credential_rejected",
         QString(),
         QStringLiteral("credentials rejected"),
         true},
        {QStringLiteral("账号或密码错误"),
         400,
         {},
         "credential_rejected",
         QString(),
         QStringLiteral("credentials rejected"),
         true},
        {QStringLiteral("Incorrect email or password"),
         500,
         {},
         "credential_rejected",
         QString(),
         QStringLiteral("credentials rejected"),
         true},
        {QStringLiteral("<!DOCTYPE html><html><title>Unauthorized</title></html>"),
         200,
         {},
         "api_html_response",
         kWebpageMessage,
         QStringLiteral("api returned html"),
         true},
        {QStringLiteral("Just a moment"),
         {},
         Type::receiveTimeout,
         "network_timeout",
         kTimeoutMessage,
         QStringLiteral("request timed out"),
         true},
        {QStringLiteral("The request to https://panel.example timed out while connecting"),
         {},
         Type::unknown,
         "network_timeout",
         kTimeoutMessage,
         QStringLiteral("request timed out"),
         true},
        {QStringLiteral("Failed host lookup: 'panel.example' (Host not found)"),
         {},
         Type::connectionError,
         "dns_failure",
         QStringLiteral(
             "Unable to resolve the login server address. Please check DNS or the network path and try "
             "again."),
         QStringLiteral("dns lookup failed"),
         true},
        {QStringLiteral("TLS handshake failed: The certificate is self-signed"),
         {},
         Type::connectionError,
         "tls_failure",
         QStringLiteral("The secure connection to the login server failed. Please check the network path or "
                        "certificate interception and try again."),
         QStringLiteral("tls handshake failed"),
         true},
        // Before the general network-path phrases.
        {QStringLiteral("Connection refused (Connection refused)"),
         {},
         Type::connectionError,
         "network_connection_error",
         QStringLiteral(
             "The connection to the login server was interrupted. Please retry or switch network."),
         QStringLiteral("connection interrupted"),
         true},
        {QStringLiteral("Not Found"),
         404,
         {},
         "api_not_found",
         QStringLiteral("Not Found"),
         QStringLiteral("api not found"),
         true},
        {QString(),
         404,
         {},
         "api_not_found",
         QStringLiteral(
             "The login API is unavailable on the current server. Please verify the selected site or "
             "backend address."),
         QStringLiteral("api not found"),
         true},
        {json,
         503,
         {},
         "server_unavailable",
         kUnavailableMessage,
         QStringLiteral("server temporarily unavailable"),
         true},
        {QStringLiteral("Network request failed"),
         {},
         {},
         "network_unreachable",
         kUnreachableMessage,
         QStringLiteral("network path failure"),
         true},
        {QStringLiteral("closed early"),
         {},
         Type::connectionError,
         "network_unreachable",
         kUnreachableMessage,
         QStringLiteral("network path failure"),
         true},
        {json, 418, {}, "unknown", QString(), json, true},
        {QString(),
         {},
         {},
         "unknown",
         QStringLiteral("Login failed."),
         QStringLiteral("unknown failure"),
         false},
        {QStringLiteral("Login failed."),
         {},
         {},
         "server_rejected",
         QStringLiteral("Login failed."),
         QStringLiteral("server rejected request"),
         false},
        {QStringLiteral(R"({"message":"slow down"})"),
         429,
         {},
         "server_rejected",
         QStringLiteral("Too many login attempts. Please wait a moment and try again."),
         QStringLiteral("server rejected request"),
         true},
        {QStringLiteral(R"({"message":"x"})"),
         403,
         {},
         "server_rejected",
         QStringLiteral(
             "The login request was rejected by the server. Please confirm the selected site, account, and "
             "password."),
         QStringLiteral("server rejected request"),
         true},
        {QStringLiteral(R"({"a":1})"),
         422,
         {},
         "server_rejected",
         QStringLiteral(
             "The login request was rejected. Please confirm the selected site and entered information."),
         QStringLiteral("server rejected request"),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const AuthFailureDescriptor d = AuthService::_describeLoginFailureText(c.text, c.status, c.type);
        EXPECT_EQ(d.kind, QString::fromLatin1(c.kind));
        EXPECT_EQ(d.message, c.message.isEmpty() ? c.text.trimmed() : c.message);
        EXPECT_EQ(d.summary, c.summary);
        EXPECT_EQ(d.statusCode, c.keepsStatus ? c.status : std::nullopt);
        if (!c.text.trimmed().isEmpty()) {
            EXPECT_EQ(d.diagnostic, c.text.trimmed());
        }
        // The client's own texts reach a Chinese sign-in card in Chinese; the panel's stay its own.
        const QString chinese = AuthCopy{QStringLiteral("zh")}.failureMessage(d.message);
        // A message that is the panel's own text given back as it stands stays as written; "Login
        // failed." is the client's own fallback, also when the panel sent those words.
        const bool panelsOwn = c.message == c.text.trimmed() && c.message != QStringLiteral("Login failed.");
        if (!c.message.isEmpty() && !panelsOwn) {
            EXPECT_NE(chinese, d.message);
            EXPECT_TRUE(chinese.contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]"))))
                << chinese.toStdString();
        } else {
            EXPECT_EQ(chinese, d.message);
        }
        EXPECT_EQ(AuthCopy{QStringLiteral("en")}.failureMessage(d.message), d.message);
    }
}

TEST(AuthFailureKinds, ClassifiersAndTheStatusFallback) {
    struct Case {
        QString text;
        bool credential;
        bool networkPath;
        bool missing;
        bool expired;
    };
    const Case cases[] = {
        {QStringLiteral("用户名或密码错误"), true, false, false, false},
        {QStringLiteral("登录失败，请重试"), true, false, false, false},
        // A credential text is not a network problem even when it names the connection.
        {QStringLiteral("Invalid credentials for this connection"), true, false, false, false},
        {QStringLiteral("<html>wrong password</html>"), false, false, false, false},
        {QStringLiteral("software caused connection abort"), false, true, false, false},
        {QStringLiteral("unexpected EOF"), false, true, false, false},
        {QStringLiteral("请先购买订阅"), false, false, true, false},
        {QStringLiteral("订阅已到期"), false, false, false, true},
        {QStringLiteral("套餐"), false, false, false, false},
        {QStringLiteral("purchase a plan to continue"), false, false, true, false},
        {QStringLiteral("Please renew your subscription"), false, false, false, true},
        {QStringLiteral("   "), false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(auth::authLooksLikeCredentialFailure(c.text), c.credential);
        EXPECT_EQ(auth::authLooksLikeNetworkPathFailure(c.text), c.networkPath);
        EXPECT_EQ(auth::authLooksLikeMissingManagedSubscriptionFailure(c.text), c.missing);
        EXPECT_EQ(auth::authLooksLikeExpiredManagedSubscriptionFailure(c.text), c.expired);
    }
    EXPECT_EQ(auth::authLoginStatusFallbackMessage(QString(160, QLatin1Char('a')), 500),
              QString(160, QLatin1Char('a')));
    EXPECT_EQ(auth::authLoginStatusFallbackMessage(QString(161, QLatin1Char('a')), 500), std::nullopt);
    EXPECT_EQ(auth::authLoginStatusFallbackMessage(QStringLiteral("[1]"), std::nullopt), std::nullopt);
    EXPECT_EQ(auth::authLoginStatusFallbackMessage(QStringLiteral("x <HTML> y"), 200), kWebpageMessage);
    EXPECT_EQ(auth::authLoginStatusFallbackMessage(QString(), 504), kUnavailableMessage);
}

TEST(AuthFailureKinds, ErrorsAndWhatEndsASignInAtOnce) {
    const Json credential{{"status", "fail"}, {"message", "邮箱或密码错误"}, {"data", nullptr}};
    const Json plain{{"message", "Bad request"}};
    const Json invalid{{"message", "The given data was invalid."},
                       {"errors", Json{{"email", Json::array({"The email field is required."})}}}};
    auto transport = std::make_exception_ptr(AuthHttpError(AuthHttpErrorType::connectionError,
                                                           QStringLiteral("Connection refused (x)"),
                                                           QUrl(QStringLiteral("https://panel.example"))));
    struct Case {
        const char* name;
        std::exception_ptr error;
        bool terminal;
        const char* kind;
    };
    const Case cases[] = {
        {"401 whatever it says", refusal(401, Json{{"message", "Unauthenticated."}}), true,
         "server_rejected"},
        {"400 with a credential text", refusal(400, credential, QStringLiteral("邮箱或密码错误")), true,
         "credential_rejected"},
        {"400 without one", refusal(400, plain), false, "server_rejected"},
        // The validation text stands in for "The given data was invalid.": a form problem, not the password.
        {"422 validation", refusal(422, invalid), false, "server_rejected"},
        {"422 bare", refusal(422, Json{{"message", "The given data was invalid."}}), true,
         "credential_rejected"},
        {"500 server error", refusal(500, Json{{"message", "Server Error"}}), false, "server_rejected"},
        {"200 failure payload", refusal(200, credential, QStringLiteral("邮箱或密码错误")), false,
         "credential_rejected"},
        {"302 redirect", refusal(302, nullptr, QStringLiteral("redirected")), false, "server_rejected"},
        {"transport", transport, false, "network_connection_error"},
        {"a plain text", std::make_exception_ptr(AuthError("Incorrect password")), false,
         "credential_rejected"},
        {"startup", std::make_exception_ptr(AuthStartupPendingException()), true, "startup_pending"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AuthService::_isTerminalAuthFailure(c.error), c.terminal);
        EXPECT_EQ(AuthService::_describeLoginFailure(c.error).kind, QString::fromLatin1(c.kind));
    }
    // The panel's message, preferring the validation text; a decoded JSON reply adds no raw text.
    const AuthFailureDescriptor validation = AuthService::_describeLoginFailure(refusal(422, invalid));
    EXPECT_EQ(validation.message, QStringLiteral("The email field is required."));
    EXPECT_EQ(validation.statusCode, 422);
    // A reply that is not JSON is told by its form and status, never by its words.
    AuthHttpResponse html;
    html.statusCode = 404;
    html.body = "<!DOCTYPE html><html><body>Not here</body></html>";
    html.data = html.body.toStdString();
    const AuthFailureDescriptor page = AuthService::_describeLoginFailure(
        std::make_exception_ptr(AuthHttpError::refused(QStringLiteral("Login failed."), QUrl(), html)));
    EXPECT_EQ(page.kind, QStringLiteral("api_html_response"));
    EXPECT_EQ(page.message, kWebpageMessage);
    html.body = "No such route";
    html.data = "No such route";
    const AuthFailureDescriptor missing = AuthService::_describeLoginFailure(
        std::make_exception_ptr(AuthHttpError::refused(QStringLiteral("Login failed."), QUrl(), html)));
    EXPECT_EQ(missing.kind, QStringLiteral("api_not_found"));
    EXPECT_EQ(missing.message, kApiNotFoundMessage);
}

TEST(AuthFailureKinds, AttemptSummariesAndDiagnostics) {
    const AuthEndpointCandidate direct{QStringLiteral(" https://Panel.Example:8443/api "), std::nullopt};
    const AuthEndpointAttemptSummary notFound =
        AuthService::_summarizeEndpointAttempt(direct, refusal(404, Json{{"message", "Not Found"}}));
    EXPECT_EQ(notFound.host, QStringLiteral("panel.example"));
    EXPECT_EQ(notFound.describe(),
              QStringLiteral("https://Panel.Example:8443/api|direct [direct] panel.example -> "
                             "api_not_found (status=404; api not found)"));
    const AuthEndpointAttemptSummary bare{.preferenceKey = QStringLiteral("k"),
                                          .failureKind = QStringLiteral("unknown")};
    EXPECT_EQ(bare.describe(), QStringLiteral("k [direct] unknown-host -> unknown"));

    const AuthLoginFailure failure =
        AuthService::_buildLoginFailure({notFound, bare}, refusal(401, Json{{"message", "邮箱或密码错误"}}));
    EXPECT_EQ(failure.kind(), QStringLiteral("credential_rejected"));
    EXPECT_EQ(QString::fromUtf8(failure.what()), QStringLiteral("邮箱或密码错误"));
    EXPECT_EQ(failure.diagnosticError(), QStringLiteral("credential_rejected: 邮箱或密码错误"));
    const auto details = failure.diagnosticDetails();
    ASSERT_EQ(details.size(), 4);
    EXPECT_EQ(details[0], (std::pair<QString, QVariant>{"login_failure_kind", "credential_rejected"}));
    EXPECT_EQ(details[1].second.toString(), QStringLiteral("邮箱或密码错误"));
    EXPECT_EQ(details[2].second.toInt(), 2);
    EXPECT_EQ(details[3].second.toString(), notFound.describe() + QLatin1Char('\n') + bare.describe());

    // Nothing to go on: "Login failed." as a server refusal, no attempts listed.
    const AuthLoginFailure empty = AuthService::_buildLoginFailure({}, nullptr);
    EXPECT_EQ(empty.kind(), QStringLiteral("server_rejected"));
    EXPECT_EQ(empty.message(), QStringLiteral("Login failed."));
    EXPECT_EQ(empty.diagnosticDetails().size(), 3);
    // A failure described again keeps its kind and message (the managed sync re-raises them).
    const AuthFailureDescriptor again = AuthService::_describeLoginFailure(std::make_exception_ptr(failure));
    EXPECT_EQ(again, (AuthFailureDescriptor{.kind = "credential_rejected",
                                            .message = "邮箱或密码错误",
                                            .diagnostic = failure.diagnosticError(),
                                            .summary = "credential_rejected"}));
}

TEST(AuthPanelReplies, MessagesFailuresTokensAndMaps) {
    auto j = [](const char* text) { return std::optional<Json>(Json::parse(text)); };
    const std::optional<QString> none;
    struct Case {
        const char* payload;
        std::optional<QString> message;
        std::optional<QString> failure;
        std::optional<QString> token;
    };
    const Case cases[] = {
        {R"({"message":"The given data was invalid.","errors":{"email":["  ","The email field is required."]}})",
         QStringLiteral("The email field is required."), none, none},
        {R"({"message":"The given data was invalid."})", QStringLiteral("The given data was invalid."), none,
         none},
        {R"({"message":"  ","msg":" m ","data":{"message":"later"}})", QStringLiteral("m"), none, none},
        {R"({"data":"{\"error\":\"inner\",\"auth_data\":\"x1\"}"})", QStringLiteral("inner"), none,
         QStringLiteral("x1")},
        {R"({"errors":{"a":" only "}})", QStringLiteral("only"), none, none},
        {R"({"status":"FAIL","message":"nope","data":null})", QStringLiteral("nope"), QStringLiteral("nope"),
         none},
        {R"({"status":false})", none, QStringLiteral("Request failed."), none},
        {R"({"status":"error","error":"boom"})", QStringLiteral("boom"), QStringLiteral("boom"), none},
        {R"({"status":"success","error":"bad","token":"","access_token":"t3"})", QStringLiteral("bad"),
         QStringLiteral("bad"), QStringLiteral("t3")},
        {R"({"status":true,"error":"","data":"raw-token"})", none, none, QStringLiteral("raw-token")},
        {R"({"auth_data":"a1","token":"t1"})", none, none, QStringLiteral("a1")},
        {R"({"data":{"token":5,"authorization":"Bearer z"}})", none, none, QStringLiteral("Bearer z")},
        {R"({"message":5,"data":[]})", none, none, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        EXPECT_EQ(AuthService::_messageFromPayload(j(c.payload)), c.message);
        EXPECT_EQ(AuthService::_payloadFailureMessage(j(c.payload)), c.failure);
        EXPECT_EQ(AuthService::_extractAuthToken(j(c.payload)), c.token);
    }
    EXPECT_EQ(AuthService::_messageFromPayload(std::nullopt), none);
    EXPECT_EQ(AuthService::_extractAuthToken(std::nullopt), none);

    EXPECT_EQ(AuthService::_asMap(Json::parse(R"({"a":1})")), Json::parse(R"({"a":1})"));
    EXPECT_EQ(AuthService::_asMap(Json(" {\"a\":1} ")), Json::parse(R"({"a":1})"));
    // Brackets inside texts do not count as nesting; real nesting beyond the bound is not JSON.
    EXPECT_EQ(AuthService::_asMap(Json(R"({"a":"[[[\"{{{","b":[[1]]})")),
              Json::parse(R"({"a":"[[[\"{{{","b":[[1]]})"));
    const std::string deep = "{\"a\":" + std::string(200, '[') + std::string(200, ']') + "}";
    for (const Json& other :
         {Json("[1]"), Json("x"), Json("{bad"), Json(5), Json(nullptr), Json::array(), Json(deep)}) {
        EXPECT_EQ(AuthService::_asMap(other), std::nullopt) << other.dump();
    }

    // Only a 2xx answer without a failure payload is a success.
    EXPECT_NO_THROW(AuthService::_ensureSuccess(200, j(R"({"data":{}})")));
    struct Refusal {
        std::optional<int> status;
        const char* payload;
        const char* text;
    };
    const Refusal refusals[] = {
        {std::nullopt, R"({})", "Login failed."},
        {302, R"({})", "Login failed."},
        {422, R"({"message":"The given data was invalid.","errors":{"e":["E"]}})", "E"},
        {200, R"({"status":"fail"})", "Request failed."}};
    for (const Refusal& r : refusals) {
        try {
            AuthService::_ensureSuccess(r.status, j(r.payload));
            ADD_FAILURE() << r.payload << " passed";
        } catch (const AuthError& e) {
            EXPECT_STREQ(e.what(), r.text);
        }
    }
}

TEST(AuthNetworkConflicts, SuspiciousAdaptersAndTheProbe) {
    const QStringList names{QStringLiteral("Ethernet"),
                            QStringLiteral("  Wintun Userspace Tunnel  "),
                            QStringLiteral(""),
                            QStringLiteral("OpenVPN TAP-Windows6"),
                            QStringLiteral("wlan0"),
                            QStringLiteral("WINTUN Userspace Tunnel"),
                            QStringLiteral("Wintun Userspace Tunnel"),
                            QStringLiteral("Local Area Connection* 2"),
                            QStringLiteral("utun3"),
                            QStringLiteral("Tailscale")};
    EXPECT_EQ(auth::authSuspiciousNetworkInterfaces(names),
              (QStringList{"OpenVPN TAP-Windows6", "Tailscale", "utun3", "Wintun Userspace Tunnel",
                           "WINTUN Userspace Tunnel"}));

    AuthNetworkProbe probe{[] { return QStringList{"wifi", "vpn"}; }, [names] { return names; }};
    const auto snapshot = runTask(auth::inspectAuthNetworkConflicts(probe));
    ASSERT_TRUE(snapshot);
    EXPECT_TRUE(snapshot->networkHasVpnTransport);
    const auto details = snapshot->diagnosticDetails();
    ASSERT_EQ(details.size(), 4);
    EXPECT_EQ(details[0].second, QVariant(true));
    EXPECT_EQ(details[1].second.toString(), QStringLiteral("wifi,vpn"));
    EXPECT_EQ(details[3].second.toString().count(QLatin1Char(',')), 4);

    // A probe that cannot look reports nothing and never fails.
    AuthNetworkProbe broken{[]() -> QStringList { throw std::runtime_error("no network service"); },
                            []() -> QStringList { throw std::runtime_error("no interfaces"); }};
    const auto blind = runTask(auth::inspectAuthNetworkConflicts(broken));
    ASSERT_TRUE(blind);
    EXPECT_FALSE(blind->networkHasVpnTransport);
    EXPECT_EQ(blind->diagnosticDetails()[1].second.toString(), QStringLiteral("unknown"));
    EXPECT_EQ(blind->diagnosticDetails()[3].second.toString(), QString());
}
