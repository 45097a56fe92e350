#pragma once
// The links document a zone's panel serves at "/api/v1/client/app-links" (home, sign-in,
// registration, password reset, invite, store, support and chat pages, and an announcement), read
// with every alias the panels use. AuthService::loadLinks composes what screens show from the remote
// configuration, this document, the zone's built-in defaults and the live announcement.
//
// One object per AuthService: the document of each zone is fetched once and kept (the defaults too,
// so a failed fetch is not repeated). UI thread only.

#include <QMap>

#include <QCoro/QCoroTask>

#include <optional>

#include "auth/auth_enums.h"
#include "auth/remote_config.h"
#include "models/json.h"

namespace varnel {

namespace auth {
inline constexpr auto kAppLinksPath = "/api/v1/client/app-links";
// The first trimmed text that is non-empty, else "".
QString _takeFirstString(const QString& first, const QString& second);
} // namespace auth

class AuthLinksService {
public:
    // The stored links of the zone, else the document's, else the zone's built-in defaults. Never
    // fails.
    QCoro::Task<AuthLinks> loadLinks(AuthSite site);

    // The document of the zone's built-in panel (no authorization); none for a failed request, a
    // status of 400 or more, or a body that is no object or holds no links.
    QCoro::Task<std::optional<AuthLinks>> _fetchRemote(AuthSite site);
    // The zone section, then its platform section, then the root (after "data"): the first that
    // gives links.
    static std::optional<AuthLinks> _parseLinks(const Json& body, AuthSite site);
    // The first object among the zone's name, its digit and its flavour word; else the root.
    static const Json& _resolveSiteMap(const Json& root, AuthSite site);
    // The first object among "android", "windows", "macos", "linux"; else the zone section.
    static const Json& _resolvePlatformMap(const Json& zone);
    // The links of one object of the document; none when it names no link and no announcement.
    static std::optional<AuthLinks> _toLinks(const Json& object, AuthSite site);

private:
    QMap<AuthSite, AuthLinks> m_links;
};

} // namespace varnel
