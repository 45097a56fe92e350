/*
 * Reads an account's balance and commission out of backend payloads and keeps them as a snapshot
 * per site and email. loadAccountSnapshot starts from the stored snapshot and, given a password,
 * visits the site's zones; snapshotZoneVisit tries a zone's endpoints in order, and
 * snapshotAttempt logs in and fetches user info and subscription over one of them. The adapter for
 * the backend type turns those payloads into figures, with amounts in cents scaled down. The first
 * attempt with figures is stored and returned, and when there is none the stored snapshot is the
 * answer.
 */
#include "auth/account_snapshot.h"

#include <QUrl>

#include <cmath>
#include <exception>

#include "auth/auth_log.h"
#include "auth/auth_service.h"
#include "models/record_impl.h"

namespace varnel {

VARNEL_RECORD_IMPL(AuthAccountSnapshot)

namespace {

// The order is the order of preference within one object: "money" is looked at when "balance" is
// absent or cannot be read as an amount.
const std::initializer_list<std::string_view> kBalanceKeys{"balance", "money", "credit", "transfer_balance",
                                                           "balance_amount"};
const std::initializer_list<std::string_view> kCommissionKeys{
    "commission", "commission_balance", "commissionBalance", "invite_balance", "inviteBalance"};

// Reads back a figure from the stored form, so no unit conversion takes place here, unlike in
// _parseMoney. A numeric string is accepted too, but nothing may surround the number except
// blanks: " 12.5 " gives 12.5.
std::optional<double> snapshotNumber(const Json* value) {
    if (!value) {
        return std::nullopt;
    }
    if (value->is_number()) {
        return value->get<double>();
    }
    if (value->is_string()) {
        const QString text = QString::fromStdString(value->get<std::string>()).trimmed();
        if (text.isEmpty()) {
            return std::nullopt;
        }
        bool ok = false;
        const double number = text.toDouble(&ok);
        return ok ? std::optional<double>(number) : std::nullopt;
    }
    return std::nullopt;
}

const Json* snapshotMember(const Json& map, const char* key) {
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &*it;
}

// The objects the figures are read from, in order of precedence.
QList<const Json*> figureSources(const std::optional<Json>& userInfo,
                                 const std::optional<Json>& subscription) {
    // The list holds pointers into the caller's payloads, so these must outlive it. With both
    // payloads present the order is user info, its "data" object, subscription, its "data" object.
    QList<const Json*> sources;
    auto add = [&sources](const std::optional<Json>& payload) {
        if (!payload || !payload->is_object()) {
            return;
        }
        sources.append(&*payload);
        const auto data = payload->find("data");
        if (data != payload->end() && data->is_object()) {
            sources.append(&*data);
        }
    };
    add(userInfo);
    add(subscription);
    return sources;
}

} // namespace

Json AuthAccountSnapshot::toJson() const {
    Json out = Json::object();
    // A missing figure is written as null, which fromJson reads back as missing, so it stays
    // distinct from a balance of 0.
    out["balance"] = balance ? Json(*balance) : Json(nullptr);
    out["commission"] = commission ? Json(*commission) : Json(nullptr);
    out["updatedAt"] =
        updatedAt ? Json(updatedAt->toLocalTime().toString(Qt::ISODateWithMs).toStdString()) : Json(nullptr);
    return out;
}

AuthAccountSnapshot AuthAccountSnapshot::fromJson(const Json& map) {
    AuthAccountSnapshot out;
    if (!map.is_object()) {
        return out;
    }
    out.balance = snapshotNumber(snapshotMember(map, "balance"));
    out.commission = snapshotNumber(snapshotMember(map, "commission"));
    if (const Json* when = snapshotMember(map, "updatedAt"); when && when->is_string()) {
        const QString text = QString::fromStdString(when->get<std::string>()).trimmed();
        QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!parsed.isValid()) {
            parsed = QDateTime::fromString(text, Qt::ISODate);
        }
        // A time that cannot be parsed leaves updatedAt empty, while the figures read above are
        // kept.
        if (!text.isEmpty() && parsed.isValid()) {
            out.updatedAt = parsed.toLocalTime();
        }
    }
    return out;
}

// Turns an amount in the adapter's unit into whole currency units. With cents, the number 1250
// gives 12.5, while 12.5 has a fraction, counts as converted already and stays 12.5. Anything but
// a number or a string gives none.
std::optional<double> CommonAuthBackendAdapter::_parseMoney(const Json& value) const {
    const bool cents = moneyUnit() == MoneyUnit::cents;
    if (value.is_number()) {
        const double number = value.get<double>();
        const bool whole =
            value.is_number_integer() || (std::isfinite(number) && std::trunc(number) == number);
        return cents && whole ? number / 100.0 : number;
    }
    if (!value.is_string()) {
        return std::nullopt;
    }
    const QString text = QString::fromStdString(value.get<std::string>());
    if (text.trimmed().isEmpty()) {
        return std::nullopt;
    }
    // Currency signs, group separators and words go; what is left must be one number.
    QString cleaned;
    // "¥1,250.00" is reduced to "1250.00". Points and minus signs are kept wherever they stand, so
    // "1.2.3" or "5-10" fails the conversion below and gives none rather than a wrong amount.
    for (const QChar c : text) {
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') ||
            c == QLatin1Char('-')) {
            cleaned.append(c);
        }
    }
    if (cleaned.isEmpty()) {
        return std::nullopt;
    }
    bool ok = false;
    const double number = cleaned.toDouble(&ok);
    if (!ok || !std::isfinite(number)) {
        return std::nullopt;
    }
    // In a string the decimal point decides: with cents, "1250" gives 12.5, but "12.50" is taken
    // as whole units and is not divided.
    return cents && !cleaned.contains(QLatin1Char('.')) ? number / 100.0 : number;
}

AuthAccountSnapshot
CommonAuthBackendAdapter::parseAccountSnapshot(const std::optional<Json>& subscriptionPayload,
                                               const std::optional<Json>& userInfoPayload) const {
    // figureSources takes user info first, the reverse of this method's parameters. Both have the
    // same type, so the compiler would not notice a swap, which would change the precedence.
    const QList<const Json*> sources = figureSources(userInfoPayload, subscriptionPayload);
    auto read = [&](const std::initializer_list<std::string_view>& keys) -> std::optional<double> {
        // Sources form the outer loop, so any usable key in user info beats a better key in the
        // subscription: "money" in the former wins over "balance" in the latter. A value that
        // cannot be read, such as null, does not end the search, but 0 does.
        for (const Json* source : sources) {
            for (std::string_view key : keys) {
                const auto it = source->find(std::string(key));
                if (it == source->end()) {
                    continue;
                }
                if (const auto money = _parseMoney(*it)) {
                    return money;
                }
            }
        }
        return std::nullopt;
    };
    return AuthAccountSnapshot{.balance = read(kBalanceKeys),
                               .commission = read(kCommissionKeys),
                               .updatedAt = QDateTime::currentDateTime()};
}

// The adapters are function statics, so the returned reference stays valid after the call and
// callers share the objects. An unknown type gets the common adapter.
const CommonAuthBackendAdapter& authBackendAdapterFor(AuthBackendType type) {
    static const CommonAuthBackendAdapter common;
    static const V2BoardAuthBackendAdapter v2board;
    static const XBoardAuthBackendAdapter xboard;
    switch (type) {
    case AuthBackendType::v2board:
        return v2board;
    case AuthBackendType::xboard:
        return xboard;
    case AuthBackendType::unknown:
        break;
    }
    return common;
}

QString auth::accountSnapshotKey(AuthSite site, const QString& email) {
    // The same escaping as a URI component: unreserved characters and !*'() stay as they are.
    const QByteArray encoded = QUrl::toPercentEncoding(email.trimmed().toLower(), "!*'()");
    return QStringLiteral("auth.account.snapshot.") + enumNameQ(site) + QLatin1Char('.') +
           QString::fromLatin1(encoded);
}

// ---- AuthService ---------------------------------------------------------------------------------------

QCoro::Task<std::optional<Json>> AuthService::_fetchAuthorizedPayload(QString token, AuthHttpClient& client,
                                                                      QString path, bool throwOnAuthFailure) {
    const std::optional<Json> data =
        co_await _fetchAuthorizedData(std::move(token), client, std::move(path), throwOnAuthFailure);
    if (!data) {
        co_return std::nullopt;
    }
    co_return _asMap(*data);
}

void AuthService::_saveSnapshot(const CommonAuthBackendAdapter& adapter, const QString& email, AuthSite site,
                                const std::optional<Json>& subscriptionPayload,
                                const std::optional<Json>& userInfoPayload) {
    if (email.trimmed().isEmpty()) {
        return;
    }
    const AuthAccountSnapshot snapshot = adapter.parseAccountSnapshot(subscriptionPayload, userInfoPayload);
    if (!snapshot.hasFigures()) {
        // A payload without figures says nothing new: the previous snapshot stays.
        return;
    }
    // The adapter stamped the snapshot with the system clock; the time of the local state service
    // replaces it before saving.
    m_localStateService.saveAccountSnapshot(
        site, email, snapshot.withUpdatedAt(QDateTime::fromMSecsSinceEpoch(m_localStateService.nowMs())));
}

QCoro::Task<std::optional<AuthAccountSnapshot>>
AuthService::snapshotAttempt(AuthHttpClient& client, AuthBackendType backend, AuthDraft draft) {
    const AuthHttpResponse response = co_await _login(client, draft.email.trimmed(), draft.password);
    const std::optional<Json> payload = _asMap(response.data);
    _ensureSuccess(response.statusCode, payload);
    auth::logLine(QStringLiteral("[AUTH] login response ok status=") + QString::number(response.statusCode));
    const QString token = _extractAuthToken(payload).value_or(QString());
    if (!token.trimmed().isEmpty()) {
        // Stored before the two requests below, so the new token is kept even if they fail. A
        // blank token does not replace the stored one.
        m_storage.saveSessionAuthToken(token);
    }
    const std::optional<Json> userInfo =
        co_await _fetchAuthorizedPayload(token, client, QString::fromLatin1(auth::kUserInfoPath));
    const std::optional<Json> subscription =
        co_await _fetchAuthorizedPayload(token, client, QString::fromLatin1(auth::kGetSubscribePath));
    const AuthAccountSnapshot snapshot =
        authBackendAdapterFor(backend).parseAccountSnapshot(subscription, userInfo);
    co_return snapshot.hasFigures() ? std::optional<AuthAccountSnapshot>(snapshot) : std::nullopt;
}

QCoro::Task<bool> AuthService::snapshotZoneVisit(AuthZoneConfig config, AuthDraft draft,
                                                 std::shared_ptr<std::optional<AuthAccountSnapshot>> found) {
    const AuthBackendType backend = config.backendType;
    for (const AuthEndpointCandidate& candidate : _orderedEndpointCandidates(draft.site, config)) {
        // The lambda is no coroutine itself: it calls snapshotAttempt, whose frame takes its own
        // copy of the draft. The client is passed by reference and must live until that task ends.
        AuthHttpAction<std::optional<AuthAccountSnapshot>> action = [this, backend,
                                                                     draft](AuthHttpClient& client) {
            return snapshotAttempt(client, backend, draft);
        };
        std::optional<AuthAccountSnapshot> figures;
        bool failed = false;
        try {
            figures = co_await _withEndpointHttpClient<std::optional<AuthAccountSnapshot>>(candidate, action);
        } catch (...) {
            // A refresh on request tries the next route quietly and leaves the routes' health alone.
            failed = true;
        }
        if (failed) {
            continue;
        }
        // Comes before the check for figures: an endpoint that completed the login and requests is
        // remembered as working even when its payloads hold no amounts.
        _rememberSuccessfulEndpoint(draft.site, candidate);
        if (!figures) {
            continue;
        }
        const AuthAccountSnapshot snapshot =
            figures->withUpdatedAt(QDateTime::fromMSecsSinceEpoch(m_localStateService.nowMs()));
        // A failed save is only logged, so the caller still gets the fresh figures through found.
        try {
            m_localStateService.saveAccountSnapshot(draft.site, draft.email, snapshot);
        } catch (const std::exception& e) {
            auth::logLine(QStringLiteral("[AUTH] cannot keep the account snapshot: ") +
                              QString::fromUtf8(e.what()),
                          LogLevel::warning);
        }
        *found = snapshot;
        co_return true;
    }
    co_return false;
}

QCoro::Task<AuthAccountSnapshot> AuthService::loadAccountSnapshot(AuthDraft draft, bool force) {
    Q_UNUSED(force); // a refresh needs the password, and runs whenever there is one
    const AuthAccountSnapshot cached = m_localStateService.loadAccountSnapshot(draft.site, draft.email);
    if (draft.password.trimmed().isEmpty()) {
        co_return cached;
    }
    // Shared with the visitor and the visits it starts, which answer just true or false; the
    // snapshot itself comes back through this pointer. It stays empty until a visit finds figures,
    // so value_or below then falls back to the cached snapshot, also after an exception.
    auto found = std::make_shared<std::optional<AuthAccountSnapshot>>();
    ZoneVisitor visitor = [this, draft, found](AuthZoneConfig config) {
        return snapshotZoneVisit(std::move(config), draft, found);
    };
    try {
        co_await _visitZoneConfigs(draft.site, visitor);
    } catch (...) {
        // Never fails: the cached snapshot stands in.
    }
    co_return found->value_or(cached);
}

} // namespace varnel
