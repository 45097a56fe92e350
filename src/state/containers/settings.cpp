/*
 * Holds each settings section in its own container and assembles them into one Config by watching
 * them. A write to a section marks the assembled document for recomputation; if the result
 * differs, the listener from watchConfigForSave schedules a save. Seeds from buildConfigOverrides
 * must be handed to the Root constructor, because a root takes its overrides there.
 */
#include "state/containers/settings.h"

#include "common/function.h"

namespace varnel::state {

namespace {
// The build returns the captured start value, so an auto-dispose setting that was dropped comes
// back with that value or its seed, not with the last one set. Being watched by configProvider,
// while that is itself listened to, is what keeps written values.
template <typename V> Provider<V> setting(const char* name, V initial, bool autoDispose = true) {
    return provider<V>(
        QString::fromLatin1(name), [initial](Ref&) { return initial; }, autoDispose);
}
} // namespace

const Provider<AppSettingProps> appSettingProvider = setting("appSettingProvider", AppSettingProps{});
// Not auto-disposed: the value last set survives even while nothing watches it.
const Provider<WindowProps> windowSettingProvider = setting("windowSettingProvider", WindowProps{}, false);
const Provider<VpnProps> vpnSettingProvider = setting("vpnSettingProvider", VpnProps{});
const Provider<NetworkProps> networkSettingProvider = setting("networkSettingProvider", NetworkProps{});
const Provider<ThemeProps> themeSettingProvider = setting("themeSettingProvider", defaultThemeProps());
const Provider<std::optional<qint64>> currentProfileIdProvider =
    setting("currentProfileIdProvider", std::optional<qint64>());
const Provider<std::optional<DAVProps>> davSettingProvider =
    setting("davSettingProvider", std::optional<DAVProps>());
const Provider<bool> overrideDnsProvider = setting("overrideDnsProvider", false);
// The hotkey list is replaced as a whole by its writers, and every replacement is told.
const Provider<QList<HotKeyAction>> hotKeyActionsProvider = provider<QList<HotKeyAction>>(
    QStringLiteral("hotKeyActionsProvider"), [](Ref&) { return QList<HotKeyAction>(); }, true,
    notifyAlways<QList<HotKeyAction>>());
const Provider<ProxiesStyleProps> proxiesStyleSettingProvider =
    setting("proxiesStyleSettingProvider", ProxiesStyleProps{});
// The default is computed inside the build, so it is not needed during static initialization, and
// an override skips it altogether.
const Provider<KestrixConfig> patchKestrixConfigProvider = provider<KestrixConfig>(
    QStringLiteral("patchKestrixConfigProvider"), [](Ref&) { return defaultKestrixConfig(); });

// A section missing here would keep its Config default in the saved document and its changes would
// trigger no save, so a new section needs a line here and one in buildConfigOverrides.
const Provider<Config> configProvider = provider<Config>(QStringLiteral("configProvider"), [](Ref& ref) {
    Config c;
    c.appSettingProps = ref.watch(appSettingProvider);
    c.windowProps = ref.watch(windowSettingProvider);
    c.vpnProps = ref.watch(vpnSettingProvider);
    c.networkProps = ref.watch(networkSettingProvider);
    c.themeProps = ref.watch(themeSettingProvider);
    c.currentProfileId = ref.watch(currentProfileIdProvider);
    c.davProps = ref.watch(davSettingProvider);
    c.overrideDns = ref.watch(overrideDnsProvider);
    c.hotKeyActions = ref.watch(hotKeyActionsProvider);
    c.proxiesStyleProps = ref.watch(proxiesStyleSettingProvider);
    c.patchKestrixConfig = ref.watch(patchKestrixConfigProvider);
    return c;
});

std::vector<Override> buildConfigOverrides(const Config& config) {
    return {
        appSettingProvider.overrideWithValue(config.appSettingProps),
        windowSettingProvider.overrideWithValue(config.windowProps),
        vpnSettingProvider.overrideWithValue(config.vpnProps),
        networkSettingProvider.overrideWithValue(config.networkProps),
        themeSettingProvider.overrideWithValue(config.themeProps),
        currentProfileIdProvider.overrideWithValue(config.currentProfileId),
        davSettingProvider.overrideWithValue(config.davProps),
        overrideDnsProvider.overrideWithValue(config.overrideDns),
        hotKeyActionsProvider.overrideWithValue(config.hotKeyActions),
        proxiesStyleSettingProvider.overrideWithValue(config.proxiesStyleProps),
        patchKestrixConfigProvider.overrideWithValue(config.patchKestrixConfig),
    };
}

// Listening builds the document at once, but the first value is not reported, so start-up alone
// saves nothing.
Subscription watchConfigForSave(Root& root, std::function<void(const Config&)> save) {
    QPointer<Root> weak(&root);
    return root.listen<Config>(configProvider, [weak, save](const Config* prev, const Config& next) {
        if (prev && *prev == next) {
            return;
        }
        debouncer().call(
            FunctionTag::savePreferences,
            [weak, save]() {
                // The root may be gone when the delay ends. The document is read now rather than
                // captured at the change, so the save gets the newest state.
                if (weak) {
                    save(weak->read(configProvider));
                }
            },
            functionTagPeriod(FunctionTag::savePreferences));
    });
}

} // namespace varnel::state
