/*
 * Turns whatever went wrong during a login into a failure kind, a message for the user, a
 * diagnostic text and a short summary. _describeLoginFailure unpacks the exception and chooses
 * which texts may be read; _describeLoginFailureText then runs them through substring rules whose
 * order decides the result. The summary of an endpoint attempt and the final AuthLoginFailure are
 * both built from that description. _isTerminalAuthFailure answers separately, from the status
 * code and the credential phrases. A network probe, independent of these rules, gathers
 * connectivity and suspicious interface names for diagnostics.
 */
#include "auth/login_failure.h"

#include <QNetworkInformation>
#include <QNetworkInterface>
#include <QUrl>

#include <algorithm>

#include "auth/auth_errors.h"
#include "auth/auth_service.h"
#include "auth/http_client.h"
#include "auth/json_values.h"
#include "common/text.h"
#include "models/record_impl.h"

namespace varnel {

VARNEL_RECORD_IMPL(AuthFailureDescriptor)
VARNEL_RECORD_IMPL(AuthNetworkConflictSnapshot)

namespace {

namespace kind = auth::failure_kind;

// Phrases are compared with lower-cased text, case-sensitively, so entries in these lists must be
// lower case; one with a capital letter would never match.
const QStringList kSubscriptionFormatPhrases{
    QStringLiteral("yaml:"),
    QStringLiteral("cannot unmarshal"),
    QStringLiteral("convert v2ray subscribe error"),
    QStringLiteral("format invalid"),
    QStringLiteral("file must have a proxies field"),
    QStringLiteral("the imported subscription took too long to validate"),
};

// Built from kSubscriptionFormatPhrases while the program starts. Within one source file such
// objects are initialised in the order they are defined, so that list has to stay above this one.
const QStringList kTerminalImportPhrases =
    kSubscriptionFormatPhrases + QStringList{
                                     QStringLiteral("subscription expired"),
                                     QStringLiteral("plan expired"),
                                     QStringLiteral("no active plan"),
                                     QStringLiteral("subscription required"),
                                 };

// The bare "invalid" matches wherever that word occurs, "format invalid" included. Rules for
// narrower cases therefore have to be asked before this list, as _describeLoginFailureText does
// with the subscription ones.
const QStringList kCredentialPhrases{
    QStringLiteral("the given data was invalid"),
    QStringLiteral("invalid"),
    QStringLiteral("invalid credentials"),
    QStringLiteral("email or password"),
    QStringLiteral("wrong password"),
    QStringLiteral("incorrect password"),
    QStringLiteral("incorrect email"),
    QStringLiteral("unauthorized"),
    QStringLiteral("邮箱或密码错误"),
    QStringLiteral("账号或密码错误"),
    QStringLiteral("用户名或密码错误"),
    QStringLiteral("密码错误"),
    QStringLiteral("登录失败"),
};

// Broad on purpose of use: _describeLoginFailureText reaches this list after its rules for
// timeouts, DNS, TLS and broken connections. Some entries also match the fixed messages below when
// they come back as error text: "temporarily unavailable" is in kServerUnavailableMessage and
// "current server" in kApiNotFoundMessage.
const QStringList kNetworkPathPhrases{
    QStringLiteral("network request failed"),
    QStringLiteral("temporarily unavailable"),
    QStringLiteral("network path"),
    QStringLiteral("current server"),
    QStringLiteral("api response"),
    QStringLiteral("timed out"),
    QStringLiteral("timeout"),
    QStringLiteral("connection"),
    QStringLiteral("socket"),
    QStringLiteral("handshake"),
    QStringLiteral("certificate"),
    QStringLiteral("tls"),
    QStringLiteral("eof"),
    QStringLiteral("connection reset"),
    QStringLiteral("failed host lookup"),
    QStringLiteral("software caused connection abort"),
};

const QStringList kMissingPlanPhrases{
    QStringLiteral("no active plan"),        QStringLiteral("plan required"),   QStringLiteral("no plan"),
    QStringLiteral("subscription required"), QStringLiteral("purchase a plan"),
};
// Words such as "购买" are too common to mean a missing plan by themselves, so they count only
// together with one of kPlanWords: "套餐未开通" matches, "暂无" alone does not.
const QStringList kMissingPlanWords{
    QStringLiteral("未开通"), QStringLiteral("未购买"), QStringLiteral("暂无"),
    QStringLiteral("未激活"), QStringLiteral("购买"),   QStringLiteral("开通"),
};

const QStringList kExpiredPlanPhrases{
    QStringLiteral("subscription expired"),    QStringLiteral("plan expired"),
    QStringLiteral("expired subscription"),    QStringLiteral("expired plan"),
    QStringLiteral("renew your subscription"), QStringLiteral("subscription has expired"),
};
const QStringList kExpiredPlanWords{QStringLiteral("到期"), QStringLiteral("过期"), QStringLiteral("续费")};

const QStringList kPlanWords{QStringLiteral("套餐"), QStringLiteral("订阅")};

// Matched as substrings of the trimmed, lower-cased interface name, so a hit is a hint and not
// proof. " tap" with its leading blank needs a word before it: "Local Tap" matches, while a name
// that merely starts with "tap" needs the "tap-" entry.
const QStringList kSuspiciousInterfaceTokens{
    QStringLiteral("wintun"),    QStringLiteral("wireguard"), QStringLiteral("openvpn"),
    QStringLiteral("tailscale"), QStringLiteral("zerotier"),  QStringLiteral("tap-"),
    QStringLiteral(" tap"),      QStringLiteral("tun"),       QStringLiteral("kestrix"),
    QStringLiteral("netch"),     QStringLiteral("sing-box"),  QStringLiteral("singbox"),
    QStringLiteral("nekoray"),   QStringLiteral("v2ray"),     QStringLiteral("hiddify"),
    QStringLiteral("tun0"),      QStringLiteral("utun"),      QStringLiteral("ppp"),
    QStringLiteral("wg"),
};

// The kinds that looksLikeNetworkPathIssue accepts. The subscription kinds, credentialRejected,
// serverRejected and unknown are left out, so a new kind counts as a network path issue only once
// it is added here.
const QStringList kNetworkPathKinds{
    QString::fromLatin1(kind::dnsFailure),     QString::fromLatin1(kind::networkConnectionError),
    QString::fromLatin1(kind::networkTimeout), QString::fromLatin1(kind::networkUnreachable),
    QString::fromLatin1(kind::tlsFailure),     QString::fromLatin1(kind::apiHtmlResponse),
    QString::fromLatin1(kind::apiNotFound),    QString::fromLatin1(kind::serverUnavailable),
};

const QString kWebpageMessage = QStringLiteral("The login server returned a webpage instead of an API "
                                               "response. Please verify the selected site and network path.");
const QString kApiNotFoundMessage = QStringLiteral("The login API is unavailable on the current server. "
                                                   "Please verify the selected site or backend address.");
const QString kServerUnavailableMessage =
    QStringLiteral("The login server is temporarily unavailable. Please try again later.");
const QString kTooLargeMessage =
    QStringLiteral("The login server's answer is too large to be an API response. "
                   "Please verify the selected site and network path.");

// Expects text that is already lower-cased. An empty phrase in a list would match everything,
// because a QString contains the empty string.
bool containsAny(const QString& lower, const QStringList& phrases) {
    return std::any_of(phrases.begin(), phrases.end(),
                       [&lower](const QString& phrase) { return lower.contains(phrase); });
}

bool looksLikeHtml(const QString& lower) {
    return lower.contains(QLatin1String("<!doctype html")) || lower.contains(QLatin1String("<html"));
}

QString lowerTrimmed(const QString& text) {
    return text.trimmed().toLower();
}

AuthFailureDescriptor descriptor(const char* kindName, QString message, QString diagnostic, QString summary,
                                 std::optional<int> statusCode) {
    return AuthFailureDescriptor{.kind = QString::fromLatin1(kindName),
                                 .message = std::move(message),
                                 .diagnostic = std::move(diagnostic),
                                 .summary = std::move(summary),
                                 .statusCode = statusCode};
}

// The reply as text when it is text: a body that did not decode as JSON, or raw bytes.
std::optional<QString> replyText(const AuthHttpResponse& response) {
    // A decoded value takes precedence over the raw bytes. When data holds an object or another
    // non-string value the answer is none, even if body has bytes.
    return response.data.is_null() ? auth::_responseText(response.body) : auth::_responseText(response.data);
}

// A reply with a body that is not JSON: a captive portal's page, a proxy's error text. Only the panel
// speaks JSON, so nothing such a body says is taken as the panel's word on the account. An answer the
// client read as JSON was judged when it was parsed; only another (a failing download's start) is
// parsed here.
bool foreignBody(const AuthHttpResponse& response) {
    // A blank body is not foreign: there is nothing in it to distrust, and the error goes through
    // the ordinary rules.
    if (response.body.trimmed().isEmpty()) {
        return false;
    }
    if (response.bodyIsJson) {
        return !*response.bodyIsJson;
    }
    // Parses straight from the reply's bytes without copying them; a discarded result is how a
    // failed parse is told.
    return auth::parseJsonBounded(response.body.constData(), response.body.constData() + response.body.size())
        .is_discarded();
}

// The texts of an HTTP client error in the order the rules read them: the panel's message, the
// error's own message, the reply text when it is JSON; blank ones left out.
QStringList httpErrorTexts(const AuthHttpError& error) {
    QStringList parts;
    auto add = [&parts](const std::optional<QString>& text) {
        if (text && !text->trimmed().isEmpty()) {
            parts.append(text->trimmed());
        }
    };
    const auto& response = error.response();
    if (response) {
        // The message is looked up in data read as a map, so it stands first in the list and leads
        // the diagnostic text.
        add(AuthService::_messageFromPayload(AuthService::_asMap(response->data)));
    }
    add(error.message());
    // This test keeps the words of a webpage or proxy error away from the phrase rules, where
    // "unauthorized" in such a page would otherwise read as a rejected password.
    if (response && !foreignBody(*response)) {
        add(replyText(*response));
    }
    return parts;
}

} // namespace

// ---- the failure exception and the probe snapshot ---------------------------------------------------

AuthLoginFailure::AuthLoginFailure(QString message, QString kind, QString diagnostic,
                                   QList<AuthEndpointAttemptSummary> attempts)
    : std::runtime_error(message.toStdString())
    , m_message(std::move(message))
    , m_kind(std::move(kind))
    , m_diagnostic(std::move(diagnostic))
    , m_attempts(std::move(attempts)) {}

// Compares the stored kind exactly, with no look at message or diagnostic, so the answer depends
// on the kind the failure was built with.
bool AuthLoginFailure::looksLikeNetworkPathIssue() const {
    return kNetworkPathKinds.contains(m_kind);
}

// With a diagnostic the answer is the kind, a colon and the trimmed diagnostic; with a blank one
// it is the message alone, without the kind.
QString AuthLoginFailure::diagnosticError() const {
    const QString diagnostic = m_diagnostic.trimmed();
    return diagnostic.isEmpty() ? m_message : m_kind + QStringLiteral(": ") + diagnostic;
}

// A list of pairs and not a map, so the entries keep this order. The attempt count is present even
// when it is 0, while the joined attempt lines, one per endpoint, are added only when there are
// attempts.
QList<std::pair<QString, QVariant>> AuthLoginFailure::diagnosticDetails() const {
    const QString diagnostic = m_diagnostic.trimmed();
    QList<std::pair<QString, QVariant>> out{
        {QStringLiteral("login_failure_kind"), m_kind},
        {QStringLiteral("login_failure_message"), diagnostic.isEmpty() ? m_message : diagnostic},
        {QStringLiteral("login_endpoint_attempt_count"), static_cast<int>(m_attempts.size())},
    };
    if (!m_attempts.isEmpty()) {
        QStringList lines;
        for (const AuthEndpointAttemptSummary& attempt : m_attempts) {
            lines.append(attempt.describe());
        }
        out.append({QStringLiteral("login_endpoint_attempts"), lines.join(QLatin1Char('\n'))});
    }
    return out;
}

QList<std::pair<QString, QVariant>> AuthNetworkConflictSnapshot::diagnosticDetails() const {
    return {
        {QStringLiteral("network_probe"), true},
        {QStringLiteral("network_connectivity"),
         connectivity.isEmpty() ? QStringLiteral("unknown") : connectivity.join(QLatin1Char(','))},
        {QStringLiteral("network_has_vpn_transport"), networkHasVpnTransport},
        {QStringLiteral("network_suspicious_interfaces"), suspiciousInterfaces.join(QLatin1Char(','))},
    };
}

AuthNetworkProbe AuthNetworkProbe::platform() {
    AuthNetworkProbe probe;
    probe.connectivity = []() -> QStringList {
        // QNetworkInformation has no instance until a backend is loaded, so the first call loads
        // one. Loading can fail on a platform without a backend, which is why the pointer is
        // fetched and tested again afterwards.
        if (!QNetworkInformation::instance()) {
            QNetworkInformation::loadDefaultBackend();
        }
        const QNetworkInformation* info = QNetworkInformation::instance();
        if (!info || info->reachability() == QNetworkInformation::Reachability::Unknown) {
            return {};
        }
        // Only Disconnected counts as offline. Reachability limited to the local network or site
        // goes on to the transport medium like full online access.
        if (info->reachability() == QNetworkInformation::Reachability::Disconnected) {
            return {QStringLiteral("none")};
        }
        switch (info->transportMedium()) {
        case QNetworkInformation::TransportMedium::Ethernet:
            return {QStringLiteral("ethernet")};
        case QNetworkInformation::TransportMedium::WiFi:
            return {QStringLiteral("wifi")};
        case QNetworkInformation::TransportMedium::Cellular:
            return {QStringLiteral("mobile")};
        case QNetworkInformation::TransportMedium::Bluetooth:
            return {QStringLiteral("bluetooth")};
        // Connected over an unknown medium leaves the switch and answers "other". With no default
        // label, a compiler can warn when an enumerator is not handled.
        case QNetworkInformation::TransportMedium::Unknown:
            break;
        }
        return {QStringLiteral("other")};
    };
    probe.interfaceNames = []() -> QStringList {
        QStringList names;
        // allInterfaces() also lists interfaces that are down, so an installed but idle tunnel
        // adapter can be reported. The human-readable name is used because on Windows the plain
        // name is an internal identifier that would not match the tokens.
        for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
            names.append(interface.humanReadableName());
        }
        return names;
    };
    return probe;
}

// ---- classifiers ---------------------------------------------------------------------------------

std::optional<QString> auth::authLoginStatusFallbackMessage(const QString& text,
                                                            std::optional<int> statusCode) {
    // The server's own words win over the status when they can be shown: at most 160 UTF-16 units
    // and not starting like a JSON object or array. "Account locked" with 403 is answered as it
    // stands, while a text starting with "{" and the same 403 gives the fixed text for 403.
    const QString t = text.trimmed();
    if (!t.isEmpty()) {
        // HTML is tested before the length, or a short page would be shown to the user as raw
        // markup.
        if (looksLikeHtml(t.toLower())) {
            return kWebpageMessage;
        }
        if (t.size() <= 160 && !t.startsWith(QLatin1Char('{')) && !t.startsWith(QLatin1Char('['))) {
            return t;
        }
    }
    // Without a usable text and without a status there is nothing to say; the caller then has to
    // supply its own message.
    if (!statusCode) {
        return std::nullopt;
    }
    switch (*statusCode) {
    case 400:
    case 422:
        return QStringLiteral(
            "The login request was rejected. Please confirm the selected site and entered information.");
    case 401:
    case 403:
        return QStringLiteral("The login request was rejected by the server. Please confirm the selected "
                              "site, account, and password.");
    case 404:
        return kApiNotFoundMessage;
    case 429:
        return QStringLiteral("Too many login attempts. Please wait a moment and try again.");
    case 502:
    case 503:
    case 504:
        return kServerUnavailableMessage;
    default:
        return std::nullopt;
    }
}

std::optional<QString> auth::_responseText(const Json& body) {
    if (!body.is_string()) {
        return std::nullopt;
    }
    // A reference into body, not a copy. The view made from it is used up in the next statement,
    // and the resulting QString no longer depends on body.
    const std::string& utf8 = body.get_ref<const std::string&>();
    QString text = outsideLine(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
    // An empty text becomes none, so callers have one case to test for "nothing to read".
    return text.isEmpty() ? std::nullopt : std::optional<QString>(std::move(text));
}

std::optional<QString> auth::_responseText(const QByteArray& body) {
    QString text = outsideLine(QByteArrayView(body));
    return text.isEmpty() ? std::nullopt : std::optional<QString>(std::move(text));
}

bool auth::authLooksLikeCredentialFailure(const QString& text) {
    const QString l = lowerTrimmed(text);
    // Pages are refused before the phrases are searched: "<html>401 Unauthorized</html>" holds a
    // credential phrase but says nothing about the password.
    if (l.isEmpty() || looksLikeHtml(l)) {
        return false;
    }
    return containsAny(l, kCredentialPhrases);
}

bool auth::authLooksLikeNetworkPathFailure(const QString& text) {
    const QString l = lowerTrimmed(text);
    // Credential phrases take precedence, so a text with both, such as "connection closed:
    // unauthorized", is not a network path failure.
    if (l.isEmpty() || authLooksLikeCredentialFailure(l)) {
        return false;
    }
    return containsAny(l, kNetworkPathPhrases);
}

bool auth::authLooksLikeMissingManagedSubscriptionFailure(const QString& text) {
    const QString l = lowerTrimmed(text);
    if (l.isEmpty()) {
        return false;
    }
    if (containsAny(l, kMissingPlanPhrases)) {
        return true;
    }
    // The Chinese wording varies too much for whole phrases, so a plan word and a state word may
    // stand anywhere in the text, in either order.
    return containsAny(l, kPlanWords) && containsAny(l, kMissingPlanWords);
}

// Can be true together with the missing-plan test: "订阅已过期，请重新购买" has "过期" for this one and "购买"
// for the other. Code that tells the two apart must ask this one first, as
// _describeLoginFailureText does.
bool auth::authLooksLikeExpiredManagedSubscriptionFailure(const QString& text) {
    const QString l = lowerTrimmed(text);
    if (l.isEmpty()) {
        return false;
    }
    if (containsAny(l, kExpiredPlanPhrases)) {
        return true;
    }
    return containsAny(l, kPlanWords) && containsAny(l, kExpiredPlanWords);
}

bool auth::authLooksLikeSubscriptionFormatFailure(const QString& text) {
    const QString l = lowerTrimmed(text);
    return !l.isEmpty() && containsAny(l, kSubscriptionFormatPhrases);
}

// Covers the format errors plus an expired or absent plan, in the English phrases only; the
// Chinese word pairs used by the two plan tests are not consulted here.
bool auth::_isTerminalSubscriptionImportFailure(const QString& text) {
    const QString l = lowerTrimmed(text);
    return !l.isEmpty() && containsAny(l, kTerminalImportPhrases);
}

QStringList auth::authSuspiciousNetworkInterfaces(const QStringList& names) {
    QStringList out;
    for (const QString& name : names) {
        const QString trimmed = name.trimmed();
        // Duplicates are found by the trimmed name with case respected: "wg0", "wg0 " and "WG0"
        // leave "wg0" and "WG0".
        if (trimmed.isEmpty() || out.contains(trimmed)) {
            continue;
        }
        if (containsAny(trimmed.toLower(), kSuspiciousInterfaceTokens)) {
            out.append(trimmed);
        }
    }
    // Sorted without regard to case; the stable sort keeps names that differ only in case in the
    // order they were found, so equal input gives equal output.
    std::stable_sort(out.begin(), out.end(),
                     [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
    return out;
}

// The probe is taken by value, so its functions live in the coroutine's own frame and not in the
// caller's. Each half has its own try block: a function that throws leaves its part of the
// snapshot empty and the other half still runs. A function that is not set is skipped.
QCoro::Task<AuthNetworkConflictSnapshot> auth::inspectAuthNetworkConflicts(AuthNetworkProbe probe) {
    AuthNetworkConflictSnapshot snapshot;
    try {
        if (probe.connectivity) {
            snapshot.connectivity = probe.connectivity();
        }
    } catch (...) {
        snapshot.connectivity.clear();
    }
    // Computed after the catch, so a failed connectivity probe gives false here and not a
    // half-filled answer.
    snapshot.networkHasVpnTransport = snapshot.connectivity.contains(QStringLiteral("vpn"));
    try {
        if (probe.interfaceNames) {
            snapshot.suspiciousInterfaces = authSuspiciousNetworkInterfaces(probe.interfaceNames());
        }
    } catch (...) {
        snapshot.suspiciousInterfaces.clear();
    }
    co_return snapshot;
}

// ---- AuthService ---------------------------------------------------------------------------------------

AuthFailureDescriptor AuthService::_describeLoginFailureText(const QString& text,
                                                             std::optional<int> statusCode,
                                                             std::optional<AuthHttpErrorType> errorType) {
    using namespace auth;
    const QString t = text.trimmed();
    const QString l = t.toLower();
    // Worked out once, before the rules, and used by the later ones as the message for the user.
    // It is the server's short text when there is one, otherwise the text for the status, or none.
    const std::optional<QString> fallback = authLoginStatusFallbackMessage(text, statusCode);

    if (errorType == AuthHttpErrorType::tooLarge) {
        // Refused unread: nothing of it is the panel's word, only its size is known.
        return descriptor(kind::unknown, kTooLargeMessage, t, QStringLiteral("response too large"),
                          statusCode);
    }
    // The subscription rules come before the credential rule because their texts can hold its
    // phrases: "format invalid" contains "invalid" and would end as a rejected password. The first
    // four answer without a status code, even when one was passed in.
    if (l.contains(QLatin1String("the subscription server returned an empty response"))) {
        return descriptor(
            kind::subscriptionEmptyResponse,
            QStringLiteral("The account was authenticated, but the subscription server returned an "
                           "empty response. Please copy diagnostics and contact support."),
            t, QStringLiteral("subscription returned empty response"), std::nullopt);
    }
    if (l.contains(QLatin1String("the subscription server returned a webpage instead of a subscription"))) {
        return descriptor(
            kind::subscriptionHtmlResponse,
            QStringLiteral("The account was authenticated, but the subscription server returned a "
                           "webpage instead of subscription data. Please copy diagnostics and contact "
                           "support."),
            t, QStringLiteral("subscription returned html"), std::nullopt);
    }
    if (containsAny(l, kSubscriptionFormatPhrases)) {
        return descriptor(
            kind::subscriptionInvalidPayload,
            QStringLiteral("The account was authenticated, but the subscription data format was "
                           "invalid. Please copy diagnostics and contact support."),
            t, QStringLiteral("subscription format invalid"), std::nullopt);
    }
    if (l.contains(QLatin1String("unable to download the subscription after login"))) {
        return descriptor(kind::subscriptionDownloadFailed,
                          QStringLiteral("The account was authenticated, but the subscription could not be "
                                         "downloaded. Please retry or copy diagnostics and contact support."),
                          t, QStringLiteral("subscription download failed"), std::nullopt);
    }
    // Asked before the missing-plan rule, since a notice of expiry often also tells the user to
    // purchase. From here on the descriptors keep the status code.
    if (authLooksLikeExpiredManagedSubscriptionFailure(t)) {
        return descriptor(
            kind::subscriptionExpired,
            QStringLiteral("The account was authenticated, but the subscription has expired. Renew it "
                           "and try again."),
            t, QStringLiteral("subscription expired"), statusCode);
    }
    if (authLooksLikeMissingManagedSubscriptionFailure(t)) {
        return descriptor(
            kind::subscriptionMissing,
            QStringLiteral("The account was authenticated, but no active plan is available yet. "
                           "Purchase or activate a plan and try again."),
            t, QStringLiteral("subscription missing"), statusCode);
    }
    // The server's own wording is shown to the user unchanged. Later rules see only texts without
    // a credential phrase, or HTML pages, which the credential test refuses.
    if (authLooksLikeCredentialFailure(t)) {
        return descriptor(kind::credentialRejected, t, t, QStringLiteral("credentials rejected"), statusCode);
    }
    if (l.contains(QLatin1String("returned a webpage instead of an api response")) || looksLikeHtml(l)) {
        return descriptor(kind::apiHtmlResponse, fallback.value_or(kWebpageMessage), t,
                          QStringLiteral("api returned html"), statusCode);
    }
    const bool timeLimit = errorType == AuthHttpErrorType::connectionTimeout ||
                           errorType == AuthHttpErrorType::sendTimeout ||
                           errorType == AuthHttpErrorType::receiveTimeout;
    // The error type alone is enough, so a time limit without any text is recognised. This stands
    // before the TLS rule: "handshake timed out" is reported as a timeout, not as a TLS failure.
    if (timeLimit || l.contains(QLatin1String("timed out")) || l.contains(QLatin1String("timeout"))) {
        return descriptor(
            kind::networkTimeout,
            QStringLiteral("The connection to the login server timed out. Please retry or switch "
                           "network."),
            t, QStringLiteral("request timed out"), statusCode);
    }
    if (containsAny(l, {QStringLiteral("failed host lookup"), QStringLiteral("name or service not known"),
                        QStringLiteral("nodename nor servname provided"),
                        QStringLiteral("no address associated with hostname")})) {
        return descriptor(
            kind::dnsFailure,
            QStringLiteral("Unable to resolve the login server address. Please check DNS or the "
                           "network path and try again."),
            t, QStringLiteral("dns lookup failed"), statusCode);
    }
    // Comes before the rule for broken connections, so "connection reset during tls handshake" is
    // told as a TLS failure.
    if (containsAny(l, {QStringLiteral("certificate"), QStringLiteral("tls"), QStringLiteral("ssl"),
                        QStringLiteral("handshake")})) {
        return descriptor(
            kind::tlsFailure,
            QStringLiteral("The secure connection to the login server failed. Please check the network "
                           "path or certificate interception and try again."),
            t, QStringLiteral("tls handshake failed"), statusCode);
    }
    if (containsAny(l, {QStringLiteral("connection reset"), QStringLiteral("connection refused"),
                        QStringLiteral("software caused connection abort"), QStringLiteral("socketexception"),
                        QStringLiteral("eof"), QStringLiteral("connection aborted")})) {
        return descriptor(
            kind::networkConnectionError,
            QStringLiteral("The connection to the login server was interrupted. Please retry or switch "
                           "network."),
            t, QStringLiteral("connection interrupted"), statusCode);
    }
    // A status decides only after the text rules found nothing. With 404 the fallback is always
    // set: the text "Not Found" is shown as it is, and an empty one gives kApiNotFoundMessage.
    if (statusCode == 404) {
        return descriptor(kind::apiNotFound, fallback.value_or(kApiNotFoundMessage), t,
                          QStringLiteral("api not found"), statusCode);
    }
    if (statusCode == 502 || statusCode == 503 || statusCode == 504) {
        return descriptor(kind::serverUnavailable, fallback.value_or(kServerUnavailableMessage), t,
                          QStringLiteral("server temporarily unavailable"), statusCode);
    }
    // The broad network phrases and the bare connectionError type are the last network rule, for
    // errors that none of the more precise ones named.
    if (authLooksLikeNetworkPathFailure(t) || errorType == AuthHttpErrorType::connectionError) {
        return descriptor(
            kind::networkUnreachable,
            QStringLiteral("Unable to reach the login service. Please retry or switch network. If the "
                           "issue persists, copy diagnostics and contact support."),
            t, QStringLiteral("network path failure"), statusCode);
    }
    // No fallback means the text is empty, longer than 160 units or JSON-like, and the status has
    // no text of its own. A long plain text with status 500 ends here as unknown, with the whole
    // text as message, diagnostic and summary.
    if (!fallback) {
        if (t.isEmpty()) {
            const QString failed = QString::fromLatin1(kLoginFailedText);
            return descriptor(kind::unknown, failed, failed, QStringLiteral("unknown failure"), statusCode);
        }
        return descriptor(kind::unknown, t, t, t, statusCode);
    }
    // Reached with a showable text or a status that has its own message. A short text that no rule
    // knows also ends here when there was no reply at all.
    return descriptor(kind::serverRejected, *fallback, t, QStringLiteral("server rejected request"),
                      statusCode);
}

AuthFailureDescriptor AuthService::_describeLoginFailure(const std::exception_ptr& error) {
    if (!error) {
        return _describeLoginFailureText(QString::fromLatin1(auth::kLoginFailedText));
    }
    try {
        // Rethrowing is the way to get at the type behind an exception_ptr. AuthLoginFailure
        // derives from std::runtime_error, so its handler has to stand before the one for
        // std::exception, which would keep only what().
        std::rethrow_exception(error);
    } catch (const AuthLoginFailure& failure) {
        // A failure that was already described keeps its kind and message and is not run through
        // the rules again. It carries no status code, so none is given.
        return AuthFailureDescriptor{.kind = failure.kind(),
                                     .message = failure.message(),
                                     .diagnostic = failure.diagnosticError(),
                                     .summary = failure.kind(),
                                     .statusCode = std::nullopt};
    } catch (const AuthStartupPendingException&) {
        const QString text = QString::fromLatin1(kStartupPendingText);
        return descriptor(kind::startupPending, text, text, QStringLiteral("core is still starting"),
                          std::nullopt);
    } catch (const AuthHttpError& httpError) {
        // The texts are joined so that a phrase in any of them can match. The joined length also
        // counts towards the 160-unit limit in authLoginStatusFallbackMessage.
        QString text = httpErrorTexts(httpError).join(QLatin1Char('\n'));
        if (text.isEmpty()) {
            text = QString::fromUtf8(httpError.what());
        }
        const auto& response = httpError.response();
        if (response && foreignBody(*response)) {
            // Told by its form and status in the client's own words, none of the body's: a captive
            // portal's "your plan expired" says nothing of the account.
            const QString diagnostic = text.trimmed();
            // The body is read here only for its form, to tell a webpage from other text; none of
            // its words reach the descriptor.
            if (looksLikeHtml(QString::fromUtf8(response->body).toLower())) {
                return descriptor(kind::apiHtmlResponse, kWebpageMessage, diagnostic,
                                  QStringLiteral("api returned html"), response->statusCode);
            }
            // Only the client's own error message goes into the rules, together with status and
            // type, instead of the joined texts.
            AuthFailureDescriptor d =
                _describeLoginFailureText(httpError.message(), response->statusCode, httpError.type());
            // The diagnostic is blank when a rule matched by type or status and the message was
            // empty. A 404 without a message then gets the text gathered above, which falls back
            // to what().
            if (d.diagnostic.trimmed().isEmpty()) {
                d.diagnostic = diagnostic;
            }
            return d;
        }
        return _describeLoginFailureText(
            text, response ? std::optional<int>(response->statusCode) : std::nullopt, httpError.type());
    } catch (const std::exception& other) {
        return _describeLoginFailureText(QString::fromUtf8(other.what()));
    } catch (...) {
        return _describeLoginFailureText(QString());
    }
}

bool AuthService::_isTerminalAuthFailure(const std::exception_ptr& error) {
    if (!error) {
        return false;
    }
    try {
        std::rethrow_exception(error);
    } catch (const AuthStartupPendingException&) {
        // Terminal without any look at a status or text, since no reply is involved in this
        // exception.
        return true;
    } catch (const AuthHttpError& httpError) {
        const auto& response = httpError.response();
        // With 0 none of the status tests below can match, so an error without a reply is never
        // terminal.
        const int status = response ? response->statusCode : 0; // 0: no reply
        QStringList parts;
        parts.append(response ? _messageFromPayload(_asMap(response->data)).value_or(QString()) : QString());
        parts.append(httpError.message());
        // As in httpErrorTexts, a foreign body is left out: a proxy's 403 page saying
        // "unauthorized" does not make the failure terminal, unless the error's own message holds
        // a credential phrase.
        parts.append(response && !foreignBody(*response) ? replyText(*response).value_or(QString())
                                                         : QString());
        const bool credential = auth::authLooksLikeCredentialFailure(parts.join(QLatin1Char('\n')).trimmed());
        // 401 is terminal whatever the texts say. 400, 403, 422 and 500 need a credential phrase
        // as well, so 422 with "incorrect password" is terminal and 422 with "email is required"
        // is not. Other statuses, 404, 429 and 503 among them, are not terminal.
        if (status == 401) {
            return true;
        }
        if (status == 400 || status == 403 || status == 422 || status == 500) {
            return credential;
        }
        return false;
    } catch (...) {
        // Everything else is not terminal, an AuthLoginFailure included, whatever its kind.
        return false;
    }
}

AuthEndpointAttemptSummary AuthService::_summarizeEndpointAttempt(const AuthEndpointCandidate& candidate,
                                                                  const std::exception_ptr& error) {
    const AuthFailureDescriptor d = _describeLoginFailure(error);
    // Only the host goes into the summary, not the path or query of the address. It is empty when
    // the URL is not valid, and also when it has no scheme, since QUrl then reads the name as a
    // path.
    const QUrl url(candidate.baseUrl.trimmed(), QUrl::TolerantMode);
    return AuthEndpointAttemptSummary{.preferenceKey = candidate.preferenceKey(),
                                      .host = url.isValid() ? url.host().trimmed() : QString(),
                                      .viaBootstrap = candidate.bootstrapProxy.has_value(),
                                      .failureKind = d.kind,
                                      .statusCode = d.statusCode,
                                      .summary = d.summary};
}

AuthLoginFailure AuthService::_buildLoginFailure(const QList<AuthEndpointAttemptSummary>& attempts,
                                                 const std::exception_ptr& lastError) {
    // Kind, message and diagnostic come from the last error alone; earlier errors survive only as
    // their summaries in attempts. A null lastError still gives a descriptor, so a failure can be
    // built in any case.
    const AuthFailureDescriptor d = _describeLoginFailure(lastError);
    return AuthLoginFailure(d.message, d.kind, d.diagnostic, attempts);
}

} // namespace varnel
