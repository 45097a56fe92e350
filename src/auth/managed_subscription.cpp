/*
 * Interprets what the panel says about a managed subscription and what goes wrong while it is
 * refreshed. The payload readers turn loosely typed JSON into numbers, dates, a status and a
 * token; the URL helpers check an address and add the managed flag; the payload check spots an
 * empty or web page answer from its first bytes. The failure classes carry a plain text together
 * with the keys of its sentences, and the predicates on exception_ptr tell failures apart by type.
 * Nothing is kept between calls.
 */
#include "auth/managed_subscription.h"

#include <QUrl>
#include <QUrlQuery>

#include <cmath>

#include "auth/auth_log.h"
#include "auth/auth_service.h"
#include "auth/json_values.h"
#include "auth/login_failure.h"
#include "bridge/profile/profile_files.h"
#include "common/file.h"
#include "storage/managed/managed_profiles.h"

namespace varnel {

namespace {

// Beyond this a number counts as milliseconds: 1e12 seconds lie some 30,000 years ahead.
constexpr double kSecondsLimit = 1'000'000'000'000.0;

std::optional<QDateTime> dateFromNumber(double number) {
    // NaN has to be stopped here: it compares false with everything, so it would pass the range
    // test below and reach the integer cast, which is undefined for it.
    if (!std::isfinite(number)) {
        return std::nullopt;
    }
    const double whole = std::trunc(number);
    // Past any date QDateTime can hold in milliseconds: no date at all rather than an overflow.
    if (whole <= 0 || whole > 8.0e15) {
        return std::nullopt;
    }
    const qint64 value = static_cast<qint64>(whole);
    // 1700000000 is taken as seconds and becomes 1700000000000 ms; 1700000000000 is above the
    // limit and is used as it stands.
    const qint64 ms = whole <= kSecondsLimit ? value * 1000 : value;
    return QDateTime::fromMSecsSinceEpoch(ms);
}

// The payload and its "data" object, when each is an object.
void addSources(QList<const Json*>& sources, const std::optional<Json>& payload) {
    if (!payload || !payload->is_object()) {
        return;
    }
    // The list holds pointers into the caller's payload, which must outlive it. The outer object
    // goes in before "data", so its values are met first.
    sources.append(&*payload);
    if (const Json* data = auth::_asMap(auth::member(&*payload, "data"))) {
        sources.append(data);
    }
}

} // namespace

namespace {

// Falls back to the sign-in sentence for a null reason or a blank text, so the message never
// starts with an empty sentence.
QString reasonText(const std::exception_ptr& reason) {
    const QString text = reason ? auth::exceptionText(reason).trimmed() : QString();
    return text.isEmpty() ? QString::fromLatin1(auth::kSignInToRefresh.text) : text;
}

// The reason's sentences and the kept profile's, then the data. A sentence that introduces data
// ("…could not be read:") stays right before it, so the kept profile's sentence goes first then.
auth::ToldFailure toldWithKeptProfile(const std::exception_ptr& reason) {
    const QString kept = QString::fromLatin1(auth::kKeptProfile.key);
    auth::ToldFailure told = reason ? auth::toldFailure(reason) : auth::ToldFailure{};
    // With no reason, or one that tells neither keys nor detail, the user is asked to sign in, in
    // line with the fallback of reasonText.
    if (!reason || (told.keys.isEmpty() && told.detail.trimmed().isEmpty())) {
        return {{QString::fromLatin1(auth::kSignInToRefresh.key), kept}, {}};
    }
    // A detail without a sentence of its own gets the general update-failed one in front.
    if (told.keys.isEmpty()) {
        return {{QString::fromLatin1(auth::kUpdateFailedKey), kept}, told.detail.trimmed()};
    }
    if (told.detail.trimmed().isEmpty()) {
        return {told.keys + QStringList{kept}, {}};
    }
    // For keys [A] and detail "x" the result is [kept, A] with "x"; with a blank detail it is [A,
    // kept].
    return {QStringList{kept} + told.keys, told.detail.trimmed()};
}

} // namespace

// Text and keys are both derived from the same reason, so the plain message and the keyed one
// describe the same failure.
AuthManagedSyncFailure::AuthManagedSyncFailure(const std::exception_ptr& reason, qint64 keptProfileId)
    : AuthManagedSyncFailure(reasonText(reason), toldWithKeptProfile(reason), keptProfileId) {}

// The base class gets the reason with the kept-profile sentence appended, while m_reason holds the
// reason alone.
AuthManagedSyncFailure::AuthManagedSyncFailure(const QString& reason, auth::ToldFailure told,
                                               qint64 keptProfileId)
    : AuthError(reason + QLatin1Char(' ') + QString::fromLatin1(auth::kKeptProfile.text),
                std::move(told.keys), std::move(told.detail))
    , m_reason(reason)
    , m_keptProfileId(keptProfileId) {}

AuthManagedSyncSessionChanged::AuthManagedSyncSessionChanged() : AuthError(auth::kSessionChanged) {}

AuthSubscriptionTooLarge::AuthSubscriptionTooLarge() : AuthError(auth::kSubscriptionTooLarge) {}

// An exception_ptr shows its type only when rethrown, so the error is thrown and caught on the
// spot. Other types end in the catch-all and give false; nothing leaves the function.
bool auth::isSubscriptionTooLarge(const std::exception_ptr& error) {
    if (!error) {
        return false;
    }
    try {
        std::rethrow_exception(error);
    } catch (const AuthSubscriptionTooLarge&) {
        return true;
    } catch (...) {
    }
    return false;
}

bool auth::isClientFileFailure(const std::exception_ptr& error) {
    if (!error) {
        return false;
    }
    try {
        std::rethrow_exception(error);
    } catch (const FileError& file) {
        // The type alone is not enough: a FileError that reports nothing unwritten is not counted
        // as a client file failure.
        return !file.unwritten().isEmpty();
    } catch (...) {
    }
    return false;
}

bool auth::isAnswerNotAProfile(const std::exception_ptr& error) {
    if (!error) {
        return false;
    }
    try {
        std::rethrow_exception(error);
    } catch (const AnswerNotAProfile&) {
        return true;
    } catch (...) {
    }
    return false;
}

// Accepts a JSON number or a text holding one, so 5 and " 5 " both give 5. Booleans, null, objects
// and blank text give none, which callers must keep apart from 0.
std::optional<double> auth::_readSubscriptionNumber(const Json& value) {
    if (value.is_number()) {
        return value.get<double>();
    }
    if (value.is_string()) {
        const QString text = QString::fromStdString(value.get<std::string>()).trimmed();
        if (text.isEmpty()) {
            return std::nullopt;
        }
        bool ok = false;
        const double number = text.toDouble(&ok);
        return ok && std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<QDateTime> auth::_readSubscriptionDate(const Json& value) {
    if (value.is_number()) {
        return dateFromNumber(value.get<double>());
    }
    if (!value.is_string()) {
        return std::nullopt;
    }
    const QString text = QString::fromStdString(value.get<std::string>()).trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    bool ok = false;
    const double number = text.toDouble(&ok);
    // Numeric text is settled here, even when it gives no date: "0" returns none and is not tried
    // as an ISO date.
    if (ok) {
        return dateFromNumber(number);
    }
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        parsed = QDateTime::fromString(text, Qt::ISODate);
    }
    if (!parsed.isValid()) {
        return std::nullopt;
    }
    // Local time changes the representation, not the moment, so comparing it with another
    // QDateTime is unaffected.
    return parsed.toLocalTime();
}

bool auth::_isSubscriptionUrl(const QString& url) {
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    // A relative address such as "/client/subscribe" is valid to QUrl, so the host has to be
    // checked separately.
    if (!parsed.isValid() || parsed.host().trimmed().isEmpty()) {
        return false;
    }
    const QString scheme = parsed.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

AuthManagedSubscriptionStatus
authResolveManagedSubscriptionStatus(const std::optional<Json>& subscribePayload,
                                     const std::optional<Json>& userInfoPayload, const QDateTime& now) {
    QList<const Json*> sources;
    // The order sets precedence: user info, its "data", then the subscribe payload and its "data".
    addSources(sources, userInfoPayload);
    addSources(sources, subscribePayload);
    if (sources.isEmpty()) {
        return {};
    }
    std::optional<QDateTime> expiry;
    bool indicator = false;
    bool planFound = false;
    for (const Json* source : sources) {
        if (const Json* value =
                auth::aliasValue(source, {"expired_at", "expiredAt", "expire_at", "expireAt", "expire"})) {
            if (const auto date = auth::_readSubscriptionDate(*value)) {
                indicator = true;
                // The first readable expiry wins; later ones only confirm that the payload speaks
                // of a subscription.
                if (!expiry) {
                    expiry = date;
                }
            }
        }
        // A positive plan or quota proves a plan and ends the search, so later sources are not
        // read, their expiry included. A 0 or negative number only sets the indicator, which later
        // separates a missing plan from a payload that says nothing.
        for (auto keys : {auth::Keys{"plan_id", "planId"}, auth::Keys{"transfer_enable", "transferEnable"}}) {
            const Json* value = auth::aliasValue(source, keys);
            const std::optional<double> number = value ? auth::_readSubscriptionNumber(*value) : std::nullopt;
            if (!number) {
                continue;
            }
            if (*number > 0) {
                planFound = true;
                break;
            }
            indicator = true;
        }
        if (planFound) {
            break;
        }
    }
    // Expiry outranks a plan: plan_id 3 with a past expiry is expired, and an expiry equal to now
    // counts as past. An expired_at of 0 gives no date, so that plan stays active.
    const bool lapsed = expiry && *expiry <= now;
    if (lapsed) {
        return {AuthManagedSubscriptionState::expired, expiry};
    }
    if (planFound) {
        return {AuthManagedSubscriptionState::active, expiry};
    }
    // No date and no plan number were found, so the default status is returned instead of claiming
    // that the plan is missing.
    if (!indicator) {
        return {};
    }
    return {AuthManagedSubscriptionState::missing, expiry};
}

AuthManagedSubscriptionStatus
authResolveManagedSubscriptionStatusFromImportError(const std::exception_ptr& error,
                                                    const std::optional<QDateTime>& expiresAt) {
    const QString text = error ? auth::exceptionText(error).trimmed() : QString();
    if (text.isEmpty()) {
        return {};
    }
    // Expiry is tested first, so a text matching both rules is reported as expired. The given date
    // is passed on unchanged and takes no part in the decision.
    if (auth::authLooksLikeExpiredManagedSubscriptionFailure(text)) {
        return {AuthManagedSubscriptionState::expired, expiresAt};
    }
    if (auth::authLooksLikeMissingManagedSubscriptionFailure(text)) {
        return {AuthManagedSubscriptionState::missing, expiresAt};
    }
    return {};
}

std::optional<QString> authSubscriptionTokenFromPayload(const std::optional<Json>& payload) {
    if (!payload || !payload->is_object()) {
        return std::nullopt;
    }
    auto tokenIn = [](const Json* object) -> std::optional<QString> {
        for (const char* key :
             {"token", "subscribe_token", "subscribeToken", "subscription_token", "subscriptionToken"}) {
            const std::optional<QString> text = auth::_stringValue(auth::member(object, key));
            if (!text) {
                continue;
            }
            // A value that reduces to nothing does not end the search; the next key is tried, and
            // after the outer object the same keys in "data".
            const std::optional<QString> raw = auth::_authRawTokenValue(*text);
            if (raw && !raw->isEmpty()) {
                return raw;
            }
        }
        return std::nullopt;
    };
    if (auto token = tokenIn(&*payload)) {
        return token;
    }
    return tokenIn(auth::_asMap(auth::member(&*payload, "data")));
}

QString authSubscriptionUrlWithManagedFlag(const QString& url) {
    QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid()) {
        return url;
    }
    // "/api/v1/client/subscribe" qualifies in any letter case, but a trailing slash does not; any
    // other path returns the URL untouched.
    if (!parsed.path().toLower().endsWith(QLatin1String("/client/subscribe"))) {
        return url;
    }
    QUrlQuery query(parsed);
    const QString flag = QString::fromLatin1(auth::kManagedFlagName);
    const QStringList flags = query.allQueryItemValues(flag, QUrl::FullyDecoded);
    // A flag that already has a value is respected and the URL returned exactly as given. Blank
    // flags are dropped below, so the result holds the flag once, at the end.
    for (const QString& value : flags) {
        if (!value.trimmed().isEmpty()) {
            return url;
        }
    }
    QList<QPair<QString, QString>> items;
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (key != flag) {
            items.append({key, value});
        }
    }
    items.append({flag, QString::fromLatin1(auth::kManagedFlagValue)});
    QUrlQuery rebuilt;
    for (const auto& [key, value] : items) {
        // Encoded here so that a "&", "=" or "+" inside a decoded value stays part of it.
        rebuilt.addQueryItem(QString::fromUtf8(QUrl::toPercentEncoding(key)),
                             QString::fromUtf8(QUrl::toPercentEncoding(value)));
    }
    parsed.setQuery(rebuilt);
    return parsed.toString(QUrl::FullyEncoded);
}

// Shares the key function that the zone mapping compares origins with, so keys from both places
// stay comparable.
QString authSubscriptionSourceKeyForUrl(const QString& url) {
    return managed::subscriptionSourceKeyForUrl(url);
}

std::optional<auth::KeyedText> authSubscriptionPayloadIssue(const QByteArray& bytes,
                                                            const std::optional<QString>& contentType) {
    // Only the first 256 bytes are judged, so a body opening with that many blanks counts as
    // empty. A character cut at the end does no harm, since only the start is compared.
    const QString head = QString::fromUtf8(bytes.left(256)).trimmed();
    if (bytes.isEmpty() || head.isEmpty()) {
        return auth::kEmptyResponse;
    }
    const QString lower = head.toLower();
    for (const char* start : {"<!doctype html", "<html", "<head", "<body"}) {
        if (lower.startsWith(QLatin1String(start))) {
            return auth::kWebpageResponse;
        }
    }
    const QString type = contentType.value_or(QString()).trimmed().toLower();
    // The content type alone does not condemn the body: "proxies:" served as text/html passes,
    // while "<div>" with the same type is reported as a web page.
    if ((type.contains(QLatin1String("text/html")) || type.contains(QLatin1String("application/xhtml"))) &&
        head.startsWith(QLatin1Char('<'))) {
        return auth::kWebpageResponse;
    }
    return std::nullopt;
}

} // namespace varnel
