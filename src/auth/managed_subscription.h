#pragma once
// The readers behind the managed subscription: whether the account has an active plan (from the
// panel's user information and subscription payloads, or from the wording of a failed import), the
// subscription token and the managed flag of a subscription URL, the origin a URL is remembered by,
// which URLs count as subscription URLs at all, and whether a downloaded body is plainly no
// subscription. Pure functions; the syncs that use them are members of AuthService.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

#include "auth/auth_errors.h"
#include "auth/auth_results.h"
#include "common/enums.h"
#include "models/json.h"

namespace varnel {

// A light sync that found no working download: the profile's file and record stay exactly as they
// were, and the text says so after the last import error (reason(): its English words, or the
// sign-in sentence when the sync had no URL to try).
// The user is told the reason's sentence and the kept profile's in the interface language; a reason
// that is not the client's own (a panel's words) follows them as data. what() stays English.
class AuthManagedSyncFailure : public AuthError {
public:
    AuthManagedSyncFailure(const std::exception_ptr& reason, qint64 keptProfileId);
    QString reason() const { return m_reason; }
    qint64 keptProfileId() const { return m_keptProfileId; }

private:
    AuthManagedSyncFailure(const QString& reason, auth::ToldFailure told, qint64 keptProfileId);

    QString m_reason;
    qint64 m_keptProfileId;
};

// The account was signed out, or signed in as someone else, while a sync of its subscription ran:
// the sync stores nothing more (neither the old account's profile nor a placeholder over the new
// one's) and ends.
class AuthManagedSyncSessionChanged : public AuthError {
public:
    AuthManagedSyncSessionChanged();
};

// A subscription download cut at the size bound. The body is the panel's whatever the route, so no
// other URL, route or configuration of the sync is tried after it; the user is told the client's
// own sentence for a cut download.
class AuthSubscriptionTooLarge : public AuthError {
public:
    AuthSubscriptionTooLarge();
};

// Called right before a sync stores anything (an import, a purge, the placeholder); raises
// AuthManagedSyncSessionChanged when the session the sync runs for has ended. Empty: no check.
using ManagedStoreGuard = std::function<void()>;

// How the download routes of an import are ordered: through bootstrap proxies first (after
// sign-in, when the provider's hosts may be blocked) or the direct route first (a refresh while the
// client is already connected).
VARNEL_ENUM(SubscriptionDownloadRoutePreference, bootstrapFirst, directFirst)

namespace auth {
inline constexpr auto kManagedFlagName = "flag";
inline constexpr auto kManagedFlagValue = "orvane";
inline constexpr auto kClientSubscribePath = "/api/v1/client/subscribe";

// The sync's own failures: English words for the log and for the rules that read failures, and the
// catalogue key of the sentence the user is shown.
inline constexpr KeyedText kNoSubscriptionUrl{"Unable to resolve the subscription URL after login.",
                                              "failureSubscriptionNoUrl"};
inline constexpr KeyedText kNoSessionToken{"Unable to refresh subscription without a session token.",
                                           "failureSubscriptionNoSessionToken"};
inline constexpr KeyedText kImportFailed{"Unable to import the subscription.", "failureSubscriptionImport"};
inline constexpr KeyedText kDownloadFailed{"Unable to download the subscription after login.",
                                           "failureSubscriptionDownload"};
inline constexpr KeyedText kEmptyResponse{"The subscription server returned an empty response.",
                                          "failureSubscriptionEmpty"};
inline constexpr KeyedText kWebpageResponse{
    "The subscription server returned a webpage instead of a subscription.", "failureSubscriptionWebpage"};
inline constexpr KeyedText kActiveProxyNotRunning{"Active proxy is not running.",
                                                  "failureActiveProxyNotRunning"};
inline constexpr KeyedText kSignInToRefresh{
    "Unable to update the subscription. Sign in to refresh the subscription link.", "failureSignInToSync"};
inline constexpr KeyedText kImportAfterSyncFailed{"Unable to import the subscription after sync.",
                                                  "failureSubscriptionImportAfterSync"};
inline constexpr KeyedText kKeptProfile{"The last working profile was kept.",
                                        "failureSubscriptionKeptProfile"};
// The words of a cut download (the catalogue's sentence for it, which names the limit).
inline constexpr KeyedText kSubscriptionTooLarge{"The download was stopped because it is larger than 32 MB.",
                                                 "downloadTooLarge"};
inline constexpr KeyedText kSessionChanged{"The session ended while the subscription was syncing.",
                                           "failureSubscriptionSessionChanged"};
// Before the kept profile's sentence when the reason is not the client's own (a panel's words, a
// network failure): those words follow both sentences as data.
inline constexpr auto kUpdateFailedKey = "failureSubscriptionUpdate";
// How often a managed import looks for the core (Timings::authCoreReadyPoll apart).
inline constexpr int kCoreReadyPolls = 50;

// A date of a payload value: a number (seconds up to 1e12, milliseconds above; 0 or less none), a
// text holding a number, or an ISO-8601 text; none for anything else.
std::optional<QDateTime> _readSubscriptionDate(const Json& value);
// A number as it is, a non-blank text that parses as one; none otherwise.
std::optional<double> _readSubscriptionNumber(const Json& value);
// An http or https URL with a host: the only kind of address a subscription is fetched from (a
// file, a share or any other scheme from a panel's reply would make the client read local or
// network paths).
bool _isSubscriptionUrl(const QString& url);
// The failure is a download cut at the size bound (AuthSubscriptionTooLarge).
bool isSubscriptionTooLarge(const std::exception_ptr& error);
// The failure is the client's own: a file of its home it could not write (a FileError naming it: the
// profile's text), on a full disk say. No route, zone configuration or new sign-in writes it, and the
// panel is not at fault: the sync ends with it, raised as it was, so that the user is told which file
// and why rather than read it as the panel's answer (its name ending in ".yaml:" once made it "the
// subscription data format was invalid").
bool isClientFileFailure(const std::exception_ptr& error);
// The failure is a subscription answer that is no profile at all (AnswerNotAProfile): the panel was
// reached and answered, so it is told as that answer and the kept profile, not as a failed sign-in.
bool isAnswerNotAProfile(const std::exception_ptr& error);
} // namespace auth

// The plan's state from the payloads (either may be none): a plan id or traffic above 0 is a plan,
// an expiry not later than now makes it expired, other plan indicators without a plan make it
// missing, payloads without any indicator count as active.
AuthManagedSubscriptionStatus
authResolveManagedSubscriptionStatus(const std::optional<Json>& subscribePayload,
                                     const std::optional<Json>& userInfoPayload,
                                     const QDateTime& now = QDateTime::currentDateTime());
// An import failure that reads as an expired or missing plan becomes that state (with the expiry);
// no error, or any other error, is active without expiry.
AuthManagedSubscriptionStatus
authResolveManagedSubscriptionStatusFromImportError(const std::exception_ptr& error,
                                                    const std::optional<QDateTime>& expiresAt);
// The subscription token of a payload (the first non-blank token key, at the top level, then in its
// "data" object), without a "Bearer " prefix; none when there is none.
std::optional<QString> authSubscriptionTokenFromPayload(const std::optional<Json>& payload);
// A ".../client/subscribe" URL gets the managed flag unless it carries a non-blank one; any other
// URL, and one that does not parse, is returned as it is.
QString authSubscriptionUrlWithManagedFlag(const QString& url);
// The lower-cased origin of an http or https URL with a host; empty for anything else.
QString authSubscriptionSourceKeyForUrl(const QString& url);
// The failure of a body that is plainly not a subscription (empty, or a web page); none otherwise.
std::optional<auth::KeyedText> authSubscriptionPayloadIssue(const QByteArray& bytes,
                                                            const std::optional<QString>& contentType);

} // namespace varnel
