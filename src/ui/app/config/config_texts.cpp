/*
 * Checks typed text and builds display texts in the interface language. Each validator looks for
 * an empty text first, so that case gets its own tip and only a filled text goes on to the number
 * or address check. Texts are looked up at every call and nothing is cached, so an answer follows
 * the language in force when it is asked for.
 */
#include "ui/app/config/config_texts.h"

#include "common/text.h"
#include "l10n/app_localizations.h"
#include "models/config.h"
#include "models/kestrix_config.h"
#include "ui/app/config/config_fields.h"

namespace varnel::ui {

namespace config {

namespace {

const AppLocalizations& l10n() {
    return AppLocalizations::instance();
}

} // namespace

QStringList userAgentPresets() {
    return {QStringLiteral("KestrixDesk/1.4.2"), QStringLiteral("KestrixPocket/2.0.3")};
}

QString keepAliveError(const QString& text) {
    const QString label = l10n().text(QStringLiteral("interval"));
    if (text.isEmpty()) {
        return l10n().emptyTip(label);
    }
    // Any whole number is taken, zero and negative ones included.
    return parseWholeNumber(text) ? QString() : l10n().numberTip(label);
}

QString testUrlError(const QString& text) {
    const QString label = l10n().text(QStringLiteral("testUrl"));
    if (text.isEmpty()) {
        return l10n().emptyTip(label);
    }
    return isUrl(text) ? QString() : l10n().urlTip(label);
}

QString geoIntervalError(const QString& text) {
    const QString label = l10n().text(QStringLiteral("interval"));
    if (text.isEmpty()) {
        return l10n().emptyTip(label);
    }
    // "24" parses and passes. "0" and "-3" parse but are not above zero, and "1.5" does not parse,
    // so these three get the same number tip.
    const std::optional<qint64> hours = parseWholeNumber(text);
    return hours && *hours > 0 ? QString() : l10n().numberTip(label);
}

} // namespace config

ConfigTexts::ConfigTexts(QObject* parent) : QObject(parent) {
    // QML does not track what an invokable reads, so a binding has to read localeName as well if
    // its text is to be built again after a language switch.
    connect(&AppLocalizations::instance(), &AppLocalizations::languageChanged, this,
            &ConfigTexts::languageChanged);
}

QString ConfigTexts::localeName() const {
    return AppLocalizations::instance().localeName();
}

QString ConfigTexts::requiredError(const QString& text, const QString& label) const {
    return text.isEmpty() ? AppLocalizations::instance().emptyTip(label) : QString();
}

QString ConfigTexts::withUnit(const QVariant& value, const QString& unitKey) const {
    return value.toString() + QLatin1Char(' ') + AppLocalizations::instance().text(unitKey);
}

QVariantList ConfigTexts::userAgentOptions() const {
    // A variant holding nullptr reaches QML as null, while a default QVariant would arrive as
    // undefined.
    QVariantList out{QVariant::fromValue(nullptr)};
    for (const QString& preset : config::userAgentPresets()) {
        out << preset;
    }
    return out;
}

QString ConfigTexts::userAgentText(const QVariant& value) const {
    // Null, undefined and an empty text all end as the default text, which also covers the first
    // entry of userAgentOptions().
    const QString text = value.isNull() || !value.isValid() ? QString() : value.toString();
    return text.isEmpty() ? AppLocalizations::instance().text(QStringLiteral("defaultText")) : text;
}

QString ConfigTexts::defaultTestUrl() const {
    // The namespace is spelled out because the bare name would find this method and call it
    // without end.
    return varnel::defaultTestUrl();
}

QString ConfigTexts::defaultGeoUrl(const QString& key) const {
    return config::geoUrl(GeoXUrl(), key).value_or(QString());
}

} // namespace varnel::ui
