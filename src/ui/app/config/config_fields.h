#pragma once
// The settings fields the configuration screens edit, by name, and the one way they are written: the
// whole record replaced by a copy in which only the named field differs. A row of a screen names its
// field ("logLevel", "dns.listen", "dns.fallbackFilter.geoip", "app.testUrl",
// "network.appendSystemDns", "overrideDns"), shows `read...` of it and hands what its dialog or page
// returned to `write...`.
//
// Values cross as QML gives them: booleans, numbers (a decimal text also reads as a whole number),
// texts, enumerations by value name, lists of texts, and maps as a list of {key, value} in their
// order (what the map editing page takes and returns). A value of the wrong kind, or an unknown
// name, writes nothing (none).

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

#include "models/config.h"
#include "models/kestrix_config.h"

namespace varnel::ui::config {

// Which settings record holds a field.
enum class FieldSection { patch, appSetting, network, overrideDns };

// None for a name no row uses.
std::optional<FieldSection> fieldSection(const QString& field);
// Every field name, in the order of the table (tests and the field watcher's checks).
QStringList fieldNames();

// The field's value as QML reads it; an invalid QVariant for a name of another section.
QVariant readPatchField(const KestrixConfig& config, const QString& field);
QVariant readAppSettingField(const AppSettingProps& settings, const QString& field);
QVariant readNetworkField(const NetworkProps& settings, const QString& field);

// A copy in which only the field carries the value; none when the name or the value does not fit.
std::optional<KestrixConfig> writePatchField(const KestrixConfig& config, const QString& field,
                                             const QVariant& value);
std::optional<AppSettingProps> writeAppSettingField(const AppSettingProps& settings, const QString& field,
                                                    const QVariant& value);
std::optional<NetworkProps> writeNetworkField(const NetworkProps& settings, const QString& field,
                                              const QVariant& value);

// The five listening ports written together (mixed, port, SOCKS, redirect, transparent proxy).
KestrixConfig withPorts(const KestrixConfig& config, qint64 mixedPort, qint64 port, qint64 socksPort,
                        qint64 redirPort, qint64 tproxyPort);
// The DNS section back to its defaults; every other field keeps its value.
KestrixConfig withDefaultDns(const KestrixConfig& config);
// The download address of one geo file ("mmdb", "asn", "geoip", "geosite") replaced through the map
// form of the addresses; none for an unknown key.
std::optional<KestrixConfig> withGeoUrl(const KestrixConfig& config, const QString& key, const QString& url);
// The address of one geo file by its key; none for an unknown key.
std::optional<QString> geoUrl(const GeoXUrl& urls, const QString& key);

// A decimal whole number: optional blanks around, an optional sign, digits only, within 64 bits.
std::optional<qint64> parseWholeNumber(const QString& text);

} // namespace varnel::ui::config
