#pragma once
// Links into the provider's web front end, a single-page application whose pages are hash routes
// ("<front end>/#/<route>?<parameters>") and which would ask the user to sign in again:
//   - quick access: the panel issues a one-time sign-in URL for a redirect path; it is rebuilt on the
//     zone's own front end with the redirect as a parameter (AuthService::resolveQuickAccessUrl);
//   - invite links: the user's invite code (generated on the panel when the account has none) put
//     into the zone's invite link (AuthService::resolveInviteUrl);
//   - support pages: marked so that they open with the chat (authBuildSupportPageUrl).
// The pure steps are here; the panel requests are members of AuthService (quick_access.cpp).

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

#include "models/json.h"

namespace varnel {

namespace auth {
inline constexpr auto kQuickLoginPath = "/api/v1/passport/auth/getQuickLoginUrl";
inline constexpr auto kInviteFetchPath = "/api/v1/user/invite/fetch";
inline constexpr auto kInviteSavePath = "/api/v1/user/invite/save";

// Ordered query parameters; setting a key that exists replaces its value in place.
using QueryParams = QList<QPair<QString, QString>>;

// A query component as a form would send it: unreserved characters as they are, a blank as "+",
// everything else percent-encoded.
QString _queryEncode(const QString& text);
// The parameters of a query text ("a=1&b=2"), decoded; a later repeat of a key wins.
QueryParams _splitQuery(const QString& query);

// --- quick access ---
// The redirect path of a link on the front end; none for a link on another host or a blank one.
std::optional<QString> _resolveFrontendRedirect(const QString& url, const QString& frontendBase);
std::optional<QString> _normalizeFragmentRedirect(const QString& fragment);
// "/", "#/" and "/#/" are the start page "/dashboard"; hash forms lose their "#"; a bare route gets
// a leading "/".
std::optional<QString> _normalizeRedirectPath(const QString& path);
// The URL a quick-login reply carries: a non-blank text, or "url"/"link"/"data" of an object, or
// "url"/"link" of its "data" object.
std::optional<QString> _extractQuickLoginUrl(const Json& body);
struct QuickLoginRoute {
    QString path;
    QueryParams params;
};
std::optional<QuickLoginRoute> _authParseQuickLoginRoute(const QString& text);
QString _authNormalizeQuickLoginRedirect(const QString& redirect);
// The base URL with its path ("/" when none) and query, and the fragment "/<route>?<query>".
QString _authBuildFrontendHashRoute(const QString& baseUrl, const QueryParams& params,
                                    const QString& routePath);

// --- invite links ---
// At least 4 characters of [A-Za-z0-9_-] after trimming, with a letter or at least 6 long.
bool _looksLikeInviteCode(const QString& text);
std::optional<QString> _readInviteCode(const Json* object, bool allowGenericCode = false);
std::optional<QString> _tryInviteUrlFromDirectValue(const Json* value, const QString& link,
                                                    const QString& base);
std::optional<QString> _extractInviteCodeFromUrl(const QString& url);
bool _inviteUrlHasCode(const QString& url);
// "<base>/#/register" ("" for an empty base).
QString _defaultInviteBaseUrl(const QString& base);
// The link (or the default invite page) with the code: in place of "{code}", else as its only "code"
// parameter.
QString _withInviteCode(const QString& link, const QString& base, const QString& code);
// Every object of the payload, depth first (an object before the objects inside it).
QList<const Json*> _collectInvitePayloadMaps(const Json* payload);
QString _extractInviteUrlFromPayloads(const QString& link, const QString& base,
                                      const std::optional<Json>& subscription,
                                      const std::optional<Json>& info,
                                      const std::optional<Json>& invitePayload);
} // namespace auth

// The quick-login URL rebuilt on the zone's front end with the redirect; unchanged when either URL
// does not parse, the front end has no host or the URL names no route. "" for a blank URL.
QString authNormalizeQuickLoginUrl(const QString& quickLoginUrl, const QString& frontendBaseUrl,
                                   const QString& redirect);
// The support page with "open_chat=1": in its query, or among the parameters of its hash route.
QString authBuildSupportPageUrl(const QString& url);

} // namespace varnel
