#pragma once
// The eleven settings containers (one per section of the settings document), the assembled document
// `configProvider`, their start-up seeds, and the debounced save that follows the document.

#include <QList>

#include <functional>
#include <optional>
#include <vector>

#include "models/config.h"
#include "state/framework/container.h"

namespace varnel::state {

extern const Provider<AppSettingProps> appSettingProvider;
extern const Provider<WindowProps> windowSettingProvider;
extern const Provider<VpnProps> vpnSettingProvider;
extern const Provider<NetworkProps> networkSettingProvider;
extern const Provider<ThemeProps> themeSettingProvider;
extern const Provider<std::optional<qint64>> currentProfileIdProvider;
extern const Provider<std::optional<DAVProps>> davSettingProvider;
extern const Provider<bool> overrideDnsProvider;
extern const Provider<QList<HotKeyAction>> hotKeyActionsProvider;
extern const Provider<ProxiesStyleProps> proxiesStyleSettingProvider;
extern const Provider<KestrixConfig> patchKestrixConfigProvider;

// The settings document put together from the eleven containers.
extern const Provider<Config> configProvider;

// The seeds of the eleven settings containers from a stored document, in the document's order.
std::vector<Override> buildConfigOverrides(const Config& config);

// Saves the document `debounceDefault` after the last change that made it differ (tag
// savePreferences). The returned subscription keeps the document container alive.
Subscription watchConfigForSave(Root& root, std::function<void(const Config&)> save);

} // namespace varnel::state
