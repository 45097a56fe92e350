#pragma once
// What the configuration screens and their controller operations share: the four geo-data files and
// the screens' own two-language texts (Chinese when the interface language is Chinese, else English).

#include <QList>
#include <QString>

#include <optional>

namespace varnel::config_screens {

// One geo file: its label (the geo type the core is asked for), the key of its download address and
// its file name in the home directory.
struct GeoItem {
    QString label;
    QString key;
    QString fileName;
};
// In the order they are read and updated: GEOIP, GEOSITE, MMDB, ASN.
const QList<GeoItem>& geoItems();
std::optional<GeoItem> geoItem(const QString& label);

// The interface language is Chinese.
bool isChinese();
// "If the update fails, enable the proxy first and try again." in the interface language.
QString geoUpdateHint();
// The refusal text when no core answered an update.
QString noCoreAnswer();
// The resources page's own texts by name (installAction, useBundledAction, sourceBundled,
// sourceInstalled, compatibilityHint, pathLabel, versionLabel, buildTimeLabel, versionPending,
// installedMessage, restoredMessage, and confirmUseBundled, the question before the user's core is
// deleted); the name itself when unknown.
QString resourcesText(const QString& name);

// Busy flags (isUpdatingProvider keys) of the screens' long operations.
inline QString geoUpdateAllKey() {
    return QStringLiteral("geo_update_all");
}
inline QString geoFileKey(const QString& label) {
    return QStringLiteral("geo_") + label;
}
inline QString coreRuntimeKey() {
    return QStringLiteral("core_runtime");
}

} // namespace varnel::config_screens
