// Sign-in, the session-authorised requests of later operations, sign-out, and the readers of the
// panels' JSON replies.

#include <QCoreApplication>
#include <QTimer>

#include <exception>
#include <string>
#include <string_view>

#include "auth/auth_app_hooks.h"
#include "auth/auth_errors.h"
#include "auth/auth_log.h"
#include "auth/auth_service.h"
#include "auth/json_values.h"
#include "bridge/http/failure_reason.h"
#include "common/future.h"
#include "common/text.h"
#include "common/timings.h"

namespace varnel {

namespace {

const QString kValidationSummaryText = QStringLiteral("The given data was invalid.");

// A panel's words (a message, a validation error) as the reader of texts from outside keeps them: a
// short plain line, however long the panel made them; none when they hold nothing a person reads.
std::optional<QString> panelWords(const Json* value) {
    if (!value || !value->is_string()) {
        return std::nullopt;
    }
    const std::string& utf8 = value->get_ref<const std::string&>();
    QString text = outsideLine(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
    return text.isEmpty() ? std::nullopt : std::optional<QString>(std::move(text));
}

// A JSON text that is not empty, untrimmed (tokens are taken as the panel wrote them).
std::optional<QString> nonEmptyText(const Json* value) {
    if (!value || !value->is_string() || value->get_ref<const std::string&>().empty()) {
        return std::nullopt;
    }
    return QString::fromStdString(value->get<std::string>());
}

const Json* memberOf(const std::optional<Json>& map, const char* key) {
    if (!map || !map->is_object()) {
        return nullptr;
    }
    const auto it = map->find(key);
    return it == map->end() ? nullptr : &*it;
}

QString redirectText(int status) {
    return QStringLiteral("The login server answered with a redirect (status %1) instead of an API response.")
        .arg(status);
}

QString notPanelDataText(int status) {
    return QStringLiteral("The login server answered (status %1) with something that is not an API response "
                          "of the panel.")
        .arg(status);
}

// The forms a panel may echo a password in, in UTF-8.
QList<QByteArray> secretForms(const QString& secret) {
    QList<QByteArray> forms;
    for (const QString& form : auth::secretForms(secret)) {
        forms.append(form.toUtf8());
    }
    return forms;
}

void maskSecretIn(std::string& text, const QList<QByteArray>& forms) {
    static const std::string mask = auth::secretMask().toStdString();
    for (const QByteArray& form : forms) {
        const std::string_view sought(form.constData(), static_cast<std::size_t>(form.size()));
        for (std::size_t at = text.find(sought); at != std::string::npos; at = text.find(sought, at)) {
            text.replace(at, sought.size(), mask);
            at += mask.size();
        }
    }
}

void maskSecretIn(Json& value, const QList<QByteArray>& forms) {
    if (value.is_string()) {
        maskSecretIn(value.get_ref<std::string&>(), forms);
    } else if (value.is_object() || value.is_array()) {
        for (Json& item : value) {
            maskSecretIn(item, forms);
        }
    }
}

// A reply to the sign-in with the password masked wherever the panel echoed it, before anything reads
// it: its readers keep only a bounded start of the panel's words, and a mask applied after that cut
// would miss a password cut in two. A JSON body is written anew from the masked value, so its readers
// see the mask whatever escapes the panel wrote the password with.
AuthHttpResponse withoutSecret(AuthHttpResponse response, const QString& secret) {
    if (secret.isEmpty()) {
        return response;
    }
    const QList<QByteArray> forms = secretForms(secret);
    maskSecretIn(response.data, forms);
    if (response.data.is_object() || response.data.is_array()) {
        response.body =
            QByteArray::fromStdString(response.data.dump(-1, ' ', false, Json::error_handler_t::replace));
        return response;
    }
    std::string body = response.body.toStdString();
    maskSecretIn(body, forms);
    response.body = QByteArray::fromStdString(body);
    return response;
}

AuthHttpError withoutSecret(const AuthHttpError& error, const QString& secret) {
    const std::optional<AuthHttpResponse>& reply = error.response();
    if (secret.isEmpty() || !reply) {
        return error;
    }
    AuthHttpResponse response = withoutSecret(*reply, secret);
    if (error.message().isEmpty()) {
        return AuthHttpError::refused(auth::withoutSecret(QString::fromUtf8(error.what()), secret),
                                      error.requestUrl(), std::move(response));
    }
    // The line of the body a failing status carries is read again, from the masked body.
    const QString key = error.keys().value(0);
    const QString detail =
        key == QLatin1String("failureServerAnswered")
            ? httpStatusReason(response.statusCode, response.body, response.header("content-type"))
            : auth::withoutSecret(error.detail(), secret);
    return AuthHttpError(error.type(), error.message(), error.requestUrl(), std::move(response), key, detail);
}

// A reply with a body is the panel's answer, whatever its status, and so is one refused for its size
// (read no further than its bound); a request that got none (a route that could not be reached, a
// time limit, an empty reply) is not.
bool carriesAnswer(const AuthHttpError& error) {
    return error.type() == AuthHttpErrorType::tooLarge ||
           (error.response() && !error.response()->body.isEmpty());
}

QCoro::Task<void>
runPostLoginSync(std::function<QCoro::Task<void>(QString, AuthEndpointCandidate, AuthSite)> sync,
                 QString email, AuthEndpointCandidate preferred, AuthSite site) {
    std::exception_ptr error;
    try {
        co_await sync(std::move(email), std::move(preferred), site);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        auth::logLine(QStringLiteral("[AUTH] post-login subscription sync failed: ") +
                          auth::errorExcerpt(error),
                      LogLevel::warning);
    }
}

} // namespace

// ---- session header values -------------------------------------------------------------------------

std::optional<QString> auth::_authRawTokenValue(const std::optional<QString>& token) {
    if (!token) {
        return std::nullopt;
    }
    const QString trimmed = token->trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    if (trimmed.toLower().startsWith(QLatin1String("bearer "))) {
        return trimmed.mid(7).trimmed();
    }
    return trimmed;
}

QList<std::optional<QString>> auth::authAuthorizationValues(const std::optional<QString>& token) {
    QList<std::optional<QString>> values;
    auto add = [&values](const std::optional<QString>& value) {
        if (!values.contains(value)) {
            values.append(value);
        }
    };
    if (token && !token->trimmed().isEmpty()) {
        add(*token);
        const std::optional<QString> raw = _authRawTokenValue(token);
        if (raw && !raw->isEmpty()) {
            add(*raw);
            add(QStringLiteral("Bearer ") + *raw);
        }
    }
    add(std::nullopt);
    return values;
}

// ---- reply readers ---------------------------------------------------------------------------------

std::optional<Json> AuthService::_asMap(const Json& value) {
    if (value.is_object()) {
        return value;
    }
    if (!value.is_string()) {
        return std::nullopt;
    }
    // A panel that sends its data as a JSON text sends a few fields (a token, a message); the text is
    // read at every look at the reply, on the caller's thread, so a longer one is no map.
    const std::string& utf8 = value.get_ref<const std::string&>();
    if (utf8.size() > kMaxMapTextBytes) {
        return std::nullopt;
    }
    const QString text = QString::fromStdString(utf8).trimmed();
    if (!text.startsWith(QLatin1Char('{'))) {
        return std::nullopt;
    }
    Json decoded = auth::parseJsonBounded(text.toStdString());
    if (decoded.is_discarded() || !decoded.is_object()) {
        return std::nullopt;
    }
    return decoded;
}

std::optional<QString> AuthService::_validationMessage(const Json& errors) {
    if (!errors.is_object()) {
        return std::nullopt;
    }
    for (const Json& value : errors) {
        if (value.is_array()) {
            for (const Json& item : value) {
                if (auto text = panelWords(&item)) {
                    return text;
                }
            }
        } else if (auto text = panelWords(&value)) {
            return text;
        }
    }
    return std::nullopt;
}

std::optional<QString> AuthService::_messageFromPayload(const std::optional<Json>& payload) {
    if (!payload || !payload->is_object()) {
        return std::nullopt;
    }
    const Json* dataValue = memberOf(payload, "data");
    const std::optional<Json> data = dataValue ? _asMap(*dataValue) : std::nullopt;
    std::optional<QString> validation;
    if (const Json* errors = memberOf(payload, "errors")) {
        validation = _validationMessage(*errors);
    }
    if (!validation) {
        if (const Json* errors = memberOf(data, "errors")) {
            validation = _validationMessage(*errors);
        }
    }
    for (const std::optional<Json>* source : {&payload, &data}) {
        for (const char* key : {"message", "msg", "error"}) {
            if (auto text = panelWords(memberOf(*source, key))) {
                if (*text == kValidationSummaryText && validation) {
                    return validation;
                }
                return text;
            }
        }
    }
    return validation;
}

std::optional<QString> AuthService::_payloadFailureMessage(const std::optional<Json>& payload) {
    if (!payload || !payload->is_object()) {
        return std::nullopt;
    }
    const Json* status = memberOf(payload, "status");
    bool failed = false;
    if (status && status->is_string()) {
        const QString text = QString::fromStdString(status->get<std::string>());
        failed = text.compare(QLatin1String("fail"), Qt::CaseInsensitive) == 0 ||
                 text.compare(QLatin1String("error"), Qt::CaseInsensitive) == 0;
    } else if (status && status->is_boolean()) {
        failed = !status->get<bool>();
    }
    if (failed) {
        return _messageFromPayload(payload).value_or(QStringLiteral("Request failed."));
    }
    const Json* error = memberOf(payload, "error");
    if (!nonEmptyText(error)) {
        return std::nullopt;
    }
    return panelWords(error).value_or(QStringLiteral("Request failed."));
}

std::optional<QString> AuthService::_extractAuthToken(const std::optional<Json>& payload) {
    if (!payload || !payload->is_object()) {
        return std::nullopt;
    }
    for (const char* key : {"auth_data", "token", "access_token"}) {
        if (auto token = nonEmptyText(memberOf(payload, key))) {
            return token;
        }
    }
    const Json* dataValue = memberOf(payload, "data");
    if (auto token = nonEmptyText(dataValue)) {
        // A text that is itself a JSON object is read as the object below.
        if (!_asMap(*dataValue)) {
            return token;
        }
    }
    const std::optional<Json> data = dataValue ? _asMap(*dataValue) : std::nullopt;
    for (const char* key : {"auth_data", "token", "access_token", "authorization"}) {
        if (auto token = nonEmptyText(memberOf(data, key))) {
            return token;
        }
    }
    return std::nullopt;
}

void AuthService::_ensureSuccess(std::optional<int> status, const std::optional<Json>& payload) {
    // A redirect is no answer of the panel: it fails like a refusal.
    if (!status || *status >= 300) {
        throw AuthError(
            _messageFromPayload(payload).value_or(QString::fromLatin1(auth::kLoginFailedText)).toStdString());
    }
    if (const auto failure = _payloadFailureMessage(payload)) {
        throw AuthError(failure->toStdString());
    }
}

// ---- requests ------------------------------------------------------------------------------------

QCoro::Task<AuthHttpResponse> AuthService::_login(AuthHttpClient& client, QString email, QString password) {
    const QString path = QString::fromLatin1(auth::kLoginPath);
    std::optional<AuthHttpError> lastError;
    // What the panel answered outlasts a later request of the same route that got no answer.
    auto keep = [&lastError](AuthHttpError error) {
        if (!lastError || !carriesAnswer(*lastError) || carriesAnswer(error)) {
            lastError = std::move(error);
        }
    };
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool form = attempt == 1;
        std::optional<AuthHttpResponse> response;
        try {
            if (!form) {
                Json body = Json::object();
                body["email"] = email.toStdString();
                body["password"] = password.toStdString();
                response = co_await client.postJson(path, std::move(body));
            } else {
                QList<QPair<QString, QString>> fields;
                fields.append({QStringLiteral("email"), email});
                fields.append({QStringLiteral("password"), password});
                response = co_await client.postForm(path, std::move(fields));
            }
        } catch (const AuthHttpError& error) {
            keep(withoutSecret(error, password));
            continue;
        }
        const int status = response->statusCode > 0 ? response->statusCode : 500;
        // Only the panel's JSON object signs in: a captive portal's page, an empty body or a reply
        // nested past what is read is no answer of the panel, whatever its status.
        if (status < 300) {
            const std::optional<Json> payload = _asMap(response->data);
            if (payload && !_payloadFailureMessage(payload)) {
                co_return std::move(*response);
            }
        }
        // A refusal, read with the password masked.
        response = withoutSecret(std::move(*response), password);
        const std::optional<Json> payload = _asMap(response->data);
        const std::optional<QString> failure = _payloadFailureMessage(payload);
        QString text;
        if (failure) {
            text = *failure;
        } else if (const auto message = _messageFromPayload(payload)) {
            text = *message;
        } else if (status < 300) {
            text = notPanelDataText(status);
        } else {
            text = status < 400 ? redirectText(status) : QString::fromLatin1(auth::kLoginFailedText);
        }
        const QUrl url = response->url;
        if (status < 300 && !payload) {
            // The reply holds no panel text: this error's own text is what describes the failure.
            keep(AuthHttpError(AuthHttpErrorType::unknown, text, url, std::move(*response)));
        } else {
            keep(AuthHttpError::refused(text, url, std::move(*response)));
        }
    }
    if (lastError) {
        throw std::move(*lastError);
    }
    throw AuthHttpError::refused(QString::fromLatin1(auth::kLoginFailedText), client.resolve(path));
}

QCoro::Task<std::optional<Json>> AuthService::_fetchAuthorizedData(QString token, AuthHttpClient& client,
                                                                   QString path, bool throwOnAuthFailure) {
    bool expired = false;
    for (const std::optional<QString>& value : auth::authAuthorizationValues(token)) {
        AuthHttpRequest request;
        if (value) {
            request.headers.append({QByteArrayLiteral("authorization"), value->toUtf8()});
        }
        std::optional<AuthHttpResponse> response;
        try {
            response = co_await client.get(path, std::move(request));
        } catch (const AuthHttpError&) {
            continue;
        }
        if (response->statusCode < 400) {
            if (response->data.is_null()) {
                co_return std::nullopt;
            }
            co_return std::move(response->data);
        }
        if (throwOnAuthFailure && value && (response->statusCode == 401 || response->statusCode == 403)) {
            expired = true;
        }
    }
    if (expired) {
        throw AuthSessionExpiredException();
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> AuthService::_refreshSessionAuthToken(AuthHttpClient& client,
                                                                          AuthDraft draft) {
    if (draft.password.trimmed().isEmpty()) {
        co_return std::nullopt;
    }
    std::optional<QString> token;
    try {
        const AuthHttpResponse response = co_await _login(client, draft.email.trimmed(), draft.password);
        const std::optional<Json> payload = _asMap(response.data);
        _ensureSuccess(response.statusCode, payload);
        token = _extractAuthToken(payload);
    } catch (...) {
        token.reset();
    }
    if (!token || token->trimmed().isEmpty()) {
        co_return std::nullopt;
    }
    m_storage.saveSessionAuthToken(*token);
    co_return token;
}

QCoro::Task<std::optional<Json>> AuthService::_fetchDataWithSessionAuth(AuthHttpClient& client,
                                                                        AuthDraft draft, QString path) {
    const QString token = m_storage.loadSessionAuthToken();
    if (!token.isEmpty()) {
        std::optional<Json> data = co_await _fetchAuthorizedData(token, client, path, false);
        if (data) {
            co_return data;
        }
    }
    const std::optional<QString> fresh = co_await _refreshSessionAuthToken(client, draft);
    if (!fresh || fresh->isEmpty()) {
        co_return std::nullopt;
    }
    co_return co_await _fetchAuthorizedData(*fresh, client, path, false);
}

QCoro::Task<std::optional<Json>> AuthService::_fetchPayloadWithSessionAuth(AuthHttpClient& client,
                                                                           AuthDraft draft, QString path,
                                                                           bool expireSessionOnAuthFailure) {
    const QString token = m_storage.loadSessionAuthToken();
    bool expired = false;
    if (!token.isEmpty()) {
        std::optional<Json> payload;
        try {
            payload = co_await _fetchAuthorizedPayload(token, client, path, expireSessionOnAuthFailure);
        } catch (const AuthSessionExpiredException&) {
            expired = true;
        }
        if (payload) {
            co_return payload;
        }
    }
    const std::optional<QString> fresh = co_await _refreshSessionAuthToken(client, draft);
    if (!fresh || fresh->isEmpty()) {
        if (expired && expireSessionOnAuthFailure) {
            _expireSession();
            throw AuthSessionExpiredException();
        }
        co_return std::nullopt;
    }
    bool expiredAgain = false;
    std::optional<Json> payload;
    try {
        payload = co_await _fetchAuthorizedPayload(*fresh, client, path, expireSessionOnAuthFailure);
    } catch (const AuthSessionExpiredException&) {
        expiredAgain = true;
    }
    if (expiredAgain) {
        if (expireSessionOnAuthFailure) {
            _expireSession();
        }
        throw AuthSessionExpiredException();
    }
    co_return payload;
}

void AuthService::signOut() {
    m_storage.setAuthenticated(false);
    m_storage.clearSessionAuthToken();
}

void AuthService::_startPostLoginSubscriptionSync(QString email, AuthEndpointCandidate preferred,
                                                  AuthSite site) {
    auto sync = authAppHooks().postLoginSync;
    if (!sync) {
        auth::logLine(QStringLiteral("[AUTH] post-login subscription sync skipped: nothing to import into"));
        return;
    }
    QTimer::singleShot(
        timings().authPostLoginSyncDelay, QCoreApplication::instance(),
        [sync = std::move(sync), email = std::move(email), preferred = std::move(preferred), site]() {
            runPostLoginSync(sync, email, preferred, site); // not awaited
        });
}

// ---- sign-in -------------------------------------------------------------------------------------------

struct AuthService::LoginRun {
    QString email; // trimmed
    QString password;
    bool rememberPassword = false;
    AuthSite site = AuthSite::zone1;
    std::exception_ptr lastError;
    std::optional<auth::ProfileSyncResult> result;
    bool terminal = false;
    QList<AuthEndpointAttemptSummary> attempts;
    // Set when the sign-in's deadline passed: the walk tries nothing more and stores nothing.
    bool expired = false;
    // The session is stored: the sign-in stands, even when the deadline passes while the route is
    // being closed.
    bool signedIn = false;
    // The route being tried and the client of its request in flight (closed at the deadline).
    std::optional<AuthEndpointCandidate> current;
    AuthHttpClient* activeClient = nullptr;
};

QCoro::Task<auth::ProfileSyncResult> AuthService::loginAndImport(QString email, QString password,
                                                                 bool rememberPassword, AuthSite site) {
    const QString trimmed = email.trimmed();
    const AuthAppHooks& hooks = authAppHooks();
    const bool attached = !hooks.isAttached || hooks.isAttached();
    const bool ready = hooks.isReady ? hooks.isReady() : attached;
    auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    // Whether a password was given is all a log line may say of it.
    auth::logLine(QStringLiteral("[AUTH] loginAndImport start site=") + enumNameQ(site) +
                  QStringLiteral(" attach=") + flag(attached) + QStringLiteral(" ready=") + flag(ready) +
                  QStringLiteral(" emailLength=") + QString::number(trimmed.size()) +
                  QStringLiteral(" passwordEmpty=") + flag(password.isEmpty()));
    if (trimmed.isEmpty() || password.isEmpty()) {
        throw AuthError("Email and password are required.");
    }
    if (!attached) {
        throw AuthStartupPendingException();
    }
    auto run = std::make_shared<LoginRun>();
    run->email = trimmed;
    run->password = password;
    run->rememberPassword = rememberPassword;
    run->site = site;
    // The routes are walked by a service of the same stores that the walk itself keeps alive: at the
    // deadline this call answers at once, while a step that cannot be cut short (a bootstrap run
    // starting, a configuration fetch) ends on its own in the background and then stops.
    auto worker = std::make_shared<AuthService>(sharedOptions());
    const Millis limit = timings().authSignInDeadline;
    TimeoutOptions<bool> bound;
    bound.duration = limit;
    bound.onTimeout = [run] {
        run->expired = true;
        run->terminal = true;
        if (AuthHttpClient* client = std::exchange(run->activeClient, nullptr)) {
            client->close(true);
        }
        return false;
    };
    const bool done = co_await withTimeout<bool>(_walkLoginRoutes(worker, site, run), std::move(bound));
    if (run->signedIn) {
        co_return run->result.value_or(auth::ProfileSyncResult{});
    }
    if (done && run->result) {
        co_return *run->result;
    }
    QList<AuthEndpointAttemptSummary> attempts = run->attempts;
    std::exception_ptr lastError = run->lastError;
    if (run->expired) {
        lastError = std::make_exception_ptr(AuthHttpError(
            AuthHttpErrorType::receiveTimeout,
            QStringLiteral("The sign-in did not complete within %1 ms").arg(limit.count()), QUrl()));
        if (run->current) {
            const AuthEndpointAttemptSummary cut = _summarizeEndpointAttempt(*run->current, lastError);
            attempts.append(cut);
            try {
                _rememberEndpointFailure(site, *run->current, cut);
            } catch (const std::exception& e) {
                auth::logLine(QStringLiteral("[AUTH] cannot record the endpoint: ") +
                                  QString::fromUtf8(e.what()),
                              LogLevel::warning);
            }
        }
    }
    auth::logLine(QStringLiteral("[AUTH] loginAndImport failed lastError=") +
                      auth::errorExcerpt(lastError, password),
                  LogLevel::warning);
    // A panel may echo the password in its refusal: the user and the diagnostics never see it. Its
    // words are shown as any text from outside is: no control characters, no reversed text after them.
    const AuthLoginFailure failure = _buildLoginFailure(attempts, lastError);
    throw AuthLoginFailure(shownText(auth::withoutSecret(failure.message(), password), true), failure.kind(),
                           shownText(auth::withoutSecret(failure.diagnostic(), password), true),
                           failure.attempts());
}

QCoro::Task<bool> AuthService::_walkLoginRoutes(std::shared_ptr<AuthService> worker, AuthSite site,
                                                std::shared_ptr<LoginRun> run) {
    AuthService* service = worker.get();
    ZoneVisitor visitor = [service, run](AuthZoneConfig config) {
        return service->loginZoneVisit(std::move(config), run);
    };
    AbortCheck abort = [run] { return run->terminal; };
    co_return co_await service->_visitZoneConfigs(site, visitor, abort);
}

QCoro::Task<bool> AuthService::loginZoneVisit(AuthZoneConfig config, std::shared_ptr<LoginRun> run) {
    auth::logLine(QStringLiteral("[AUTH] zone config backend=") + enumNameQ(config.backendType) +
                  QStringLiteral(" primary=") + config.effectiveBackendApiBaseUrl());
    for (const AuthEndpointCandidate& candidate : _orderedEndpointCandidates(run->site, config)) {
        if (run->expired) {
            co_return false;
        }
        const QString key = auth::loggablePreferenceKey(candidate.preferenceKey());
        auth::logLine(QStringLiteral("[AUTH] trying endpoint ") + key + QStringLiteral(" base=") +
                      candidate.baseUrl + QStringLiteral(" bootstrap=") +
                      (candidate.bootstrapProxy ? QStringLiteral("true") : QStringLiteral("false")));
        AuthHttpAction<auth::ProfileSyncResult> action = [this, candidate, run](AuthHttpClient& client) {
            return loginAttempt(client, candidate, run);
        };
        std::optional<auth::ProfileSyncResult> result;
        std::exception_ptr error;
        run->current = candidate;
        try {
            result = co_await _withEndpointHttpClient<auth::ProfileSyncResult>(candidate, action);
        } catch (...) {
            error = std::current_exception();
        }
        if (run->expired) {
            // The sign-in has already failed as timed out; it records the route that was cut.
            co_return false;
        }
        run->current.reset();
        if (!error) {
            try {
                _rememberSuccessfulEndpoint(run->site, candidate);
            } catch (const std::exception& e) {
                // The sign-in stands; only the route bookkeeping is lost.
                auth::logLine(QStringLiteral("[AUTH] cannot record the endpoint: ") +
                                  QString::fromUtf8(e.what()),
                              LogLevel::warning);
            }
            auth::logLine(QStringLiteral("[AUTH] loginAndImport succeeded via ") + key);
            run->result = std::move(result);
            co_return true;
        }
        AuthEndpointAttemptSummary summary = _summarizeEndpointAttempt(candidate, error);
        summary.summary = auth::withoutSecret(summary.summary, run->password);
        run->attempts.append(summary);
        try {
            _rememberEndpointFailure(run->site, candidate, summary);
        } catch (const std::exception& e) {
            auth::logLine(QStringLiteral("[AUTH] cannot record the endpoint: ") + QString::fromUtf8(e.what()),
                          LogLevel::warning);
        }
        const QString text = auth::exceptionText(error);
        auth::logLine(QStringLiteral("[AUTH] endpoint failed ") + key + QStringLiteral(": ") +
                          auth::errorExcerpt(error, run->password),
                      LogLevel::warning);
        try {
            std::rethrow_exception(error);
        } catch (const AuthHttpError& httpError) {
            const auto& response = httpError.response();
            auth::logLine(
                QStringLiteral("[AUTH] endpoint ") + key + QStringLiteral(" status=") +
                    (response ? QString::number(response->statusCode) : QStringLiteral("none")) +
                    QStringLiteral(" body=") +
                    (response ? auth::bodyExcerpt(*response, run->password) : QStringLiteral("none")),
                LogLevel::warning);
        } catch (...) {
        }
        run->lastError = error;
        const bool authTerminal = _isTerminalAuthFailure(error);
        const bool subscriptionTerminal = auth::_isTerminalSubscriptionImportFailure(text);
        // The panel answered: asking it again elsewhere would only repeat the question (and a
        // refused password would be sent to every route).
        bool answered = false;
        try {
            std::rethrow_exception(error);
        } catch (const AuthHttpError& httpError) {
            answered = carriesAnswer(httpError);
        } catch (...) {
        }
        if (authTerminal || subscriptionTerminal || answered) {
            run->terminal = true;
            auth::logLine(
                authTerminal ? QStringLiteral("[AUTH] terminal auth failure; skip remote refresh retry")
                : subscriptionTerminal
                    ? QStringLiteral("[AUTH] terminal subscription import failure; skip remote refresh retry")
                    : QStringLiteral("[AUTH] the panel answered; no other route is tried"));
            break;
        }
    }
    co_return false;
}

QCoro::Task<auth::ProfileSyncResult> AuthService::loginAttempt(AuthHttpClient& client,
                                                               AuthEndpointCandidate candidate,
                                                               std::shared_ptr<LoginRun> run) {
    if (run->expired) {
        throw AuthHttpError(AuthHttpErrorType::cancel, QStringLiteral("The sign-in ran out of time."),
                            client.resolve(QString::fromLatin1(auth::kLoginPath)));
    }
    auth::logLine(QStringLiteral("[AUTH] login request -> ") + candidate.baseUrl);
    run->activeClient = &client;
    std::optional<AuthHttpResponse> reply;
    std::exception_ptr failure;
    try {
        reply = co_await _login(client, run->email, run->password);
    } catch (...) {
        failure = std::current_exception();
    }
    if (run->activeClient == &client) {
        run->activeClient = nullptr;
    }
    if (run->expired) {
        // Told the user it failed: a late answer signs nobody in.
        throw AuthHttpError(AuthHttpErrorType::cancel, QStringLiteral("The sign-in ran out of time."),
                            client.resolve(QString::fromLatin1(auth::kLoginPath)));
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    const AuthHttpResponse response = std::move(*reply);
    const std::optional<Json> payload = _asMap(response.data);
    _ensureSuccess(response.statusCode, payload);
    auth::logLine(QStringLiteral("[AUTH] login response ok status=") + QString::number(response.statusCode));
    // A reply without a token still signs in; an earlier token then stays.
    const std::optional<QString> token = _extractAuthToken(payload);
    bool sessionKept = true;
    if (token && !token->trimmed().isEmpty()) {
        sessionKept = m_storage.saveSessionAuthToken(*token);
    }
    m_storage.saveDraft(AuthDraft{.site = run->site,
                                  .email = run->email,
                                  .password = run->password,
                                  .rememberPassword = run->rememberPassword});
    // Only a session whose token is kept is stored as signed in: one held for this run alone would
    // come back at the next launch as an account signed in with nothing to reach its panel with.
    m_storage.setAuthenticated(sessionKept);
    run->signedIn = true;
    auth::logLine(sessionKept
                      ? QStringLiteral("[AUTH] login session saved; scheduling post-login subscription sync")
                      : QStringLiteral("[AUTH] login session held for this run only (its token could not be "
                                       "protected); scheduling post-login subscription sync"));
    _startPostLoginSubscriptionSync(run->email, candidate, run->site);
    co_return auth::ProfileSyncResult{};
}

} // namespace varnel
