/*
 * Gives configuration setup and the update check their way into the account, and points the
 * process-wide site resolver at a controller. Each coroutine here builds its service inside its
 * own frame, so the service lives until the awaited call has ended. The update manifest crosses to
 * the request layer as JSON and is parsed again for the version comparison.
 */
#include "app/account_hooks.h"

#include "app/app_controller.h"
#include "auth/auth_service.h"
#include "auth/update_manifest.h"
#include "bridge/http/request.h"

namespace varnel {

namespace {

QCoro::Task<Json> applyRuleOverride(AuthRuleOverrideOptions options, Profile profile, Json config) {
    AuthRuleOverrideService service(std::move(options));
    co_return co_await service.applyManagedRuleOverride(std::move(profile), std::move(config));
}

QCoro::Task<std::optional<Json>> loadUpdateManifest(bool allowBackendLookup) {
    AuthService service;
    const std::optional<AuthUpdateManifest> manifest =
        co_await service.loadAppUpdateManifest(allowBackendLookup);
    co_return manifest ? std::optional<Json>(manifest->toJson()) : std::nullopt;
}

} // namespace

std::function<QCoro::Task<Json>(Profile, Json)> managedRuleOverrideHook(AuthRuleOverrideOptions options) {
    // The options are copied for each call, since one hook serves many builds.
    return [options](Profile profile, Json config) {
        return applyRuleOverride(options, std::move(profile), std::move(config));
    };
}

void installManagedSiteResolver(AppController& controller) {
    // The resolver keeps this bare pointer, so uninstallManagedSiteResolver must run before the
    // controller is destroyed.
    AppController* c = &controller;
    auth::managedSiteResolver() = [c](const Profile& profile) -> std::optional<AuthSite> {
        const std::optional<QString> zone = c->managedZoneForProfile(profile);
        return zone ? enumFromName<AuthSite>(*zone) : std::nullopt;
    };
}

void uninstallManagedSiteResolver() {
    // Restores the default function rather than an empty one, which would throw when called.
    auth::managedSiteResolver() = auth::defaultManagedSite;
}

void installUpdateCheckHooks() {
    request().setUpdateHooks(Request::UpdateHooks{
        .supportsAppUpdate = [] { return authSupportsAppUpdate(); },
        .loadManifest = [](bool allowBackendLookup) { return loadUpdateManifest(allowBackendLookup); },
        .hasNewerVersion =
            [](const Json& manifest, const QString& fullVersion) {
                return authHasNewerAppVersion(AuthUpdateManifest::fromJson(&manifest), fullVersion);
            },
    });
}

} // namespace varnel
