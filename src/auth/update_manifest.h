#pragma once
// Which client version the provider publishes: the Windows manifest of the remote configuration, or
// the client-version endpoint of the panel the user last signed in to (AuthService::
// loadAppUpdateManifest chooses, update_manifest.cpp), and whether a manifest names a newer version
// than the running one.

#include <QString>

#include <optional>

#include "auth/auth_enums.h"
#include "auth/remote_config.h"
#include "models/json.h"

namespace varnel {

namespace auth {
inline constexpr auto kAppVersionPath = "/api/v1/client/app/getVersion";
} // namespace auth

// The platform of this client: windows.
AuthUpdatePlatform authCurrentUpdatePlatform();
// True on every platform the provider publishes for; without an argument the current one.
bool authSupportsAppUpdate(std::optional<AuthUpdatePlatform> platform = std::nullopt);
// The latest version and the current one are non-blank and the latest compares greater. A version
// that is no dotted number raises FormatError (the update check treats that as no update).
bool authHasNewerAppVersion(const AuthUpdateManifest& manifest, const QString& currentVersion);
// Exists, with a non-blank latest version and download URL.
bool _authUpdateManifestIsUsable(const std::optional<AuthUpdateManifest>& manifest);
// The backend's when usable, else the remote one when usable, else none.
std::optional<AuthUpdateManifest>
authResolvePreferredUpdateManifest(const std::optional<AuthUpdateManifest>& backend,
                                   const std::optional<AuthUpdateManifest>& remote);
// The Windows manifest of a client-version reply: a "windows" object, the flat "windows_*" keys, or
// the generic keys, in the reply, its "data" and that one's "data"; the empty manifest when none.
// Download URLs are taken only when url_policy.h accepts them.
AuthUpdateManifest authUpdateManifestFromClientPayload(const Json& payload);

} // namespace varnel
