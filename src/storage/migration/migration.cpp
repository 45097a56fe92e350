/*
 * Decides at start-up whether the stored settings are parsed as they are or reworked first.
 * Current or newer data that parses is answered at once. Older data passes through the converter
 * (version 0 only), the caller's handler and the clearing of stale caches, with the version
 * written last. The preferences are held by reference and must outlive the object.
 */
#include "storage/migration/migration.h"

#include "common/print.h"
#include "storage/managed/managed_profiles.h"
#include "storage/migration/old_to_now.h"
#include "storage/prefs/preferences.h"

namespace varnel {

Migration::Migration(Preferences& preferences, Converter converter)
    : m_preferences(preferences), m_converter(std::move(converter)) {
    if (!m_converter) {
        m_converter = [](Json document) { return oldToNowTask(std::move(document)); };
    }
}

QCoro::Task<Config> Migration::migrationIfNeeded(std::optional<Json> configMap, Handler handler) {
    int version = m_preferences.getVersion();
    m_oldVersion = version;

    if (version >= kCurrentVersion) {
        try {
            // The parse gets a copy, so configMap is still whole for the shape check and the
            // conversion after a failure.
            co_return Config::realFromJson(configMap ? *configMap : Json(nullptr));
        } catch (const std::exception&) {
            // A document still in the version-0 shape (its proxies-page section under the old name)
            // is converted; anything else is damage the user has to reset.
            const bool legacyShape = version == kCurrentVersion && configMap && configMap->is_object() &&
                                     configMap->contains("proxiesStyle") &&
                                     !(*configMap)["proxiesStyle"].is_null();
            if (!legacyShape) {
                throw FormatError(kLocalDataDamagedText);
            }
            // A catch block cannot co_await, so only the local version drops to 0 and the code
            // below converts; m_oldVersion stays 2.
            version = 0;
        }
    }

    MigrationData data;
    if (version == 0 && configMap) {
        // Moved, not copied: an old document holds every rule of the user.
        Json document = std::move(*configMap);
        if (auto patch = m_preferences.getKestrixConfigMap(); patch && document.is_object()) {
            document["patchKestrixConfig"] = *patch;
            m_preferences.clearKestrixConfig();
        }
        data = co_await m_converter(std::move(document));
    } else if (configMap) {
        // Version 1 goes on unconverted; with no document at all, the handler still runs, on empty
        // data.
        data.configMap = JsonValue(std::move(*configMap));
    }

    Config result = co_await handler(std::move(data));

    // A version-2 document converted above counts as 0 here, so its caches go too.
    if (version < kCurrentVersion) {
        const int removed = managed::ManagedProfileState(m_preferences.store()).clearUpgradeSensitiveCaches();
        if (removed > 0) {
            commonPrint().log(QStringLiteral("[MIGRATION] cleared auth upgrade-sensitive caches count=") +
                              QString::number(removed));
        }
    }
    m_preferences.setVersion();
    co_return result;
}

Migration& migration() {
    static Migration instance(preferences());
    return instance;
}

} // namespace varnel
