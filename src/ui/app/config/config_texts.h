#pragma once
// `ConfigTexts` (QML singleton): the validators and the display texts of the configuration screens,
// in the current interface language, so that the pages format and check nothing themselves. Messages
// answer "" when the text is valid.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

#include "app/config_screens.h"

namespace varnel::ui {

namespace config {

// The preset user agents offered after "Default".
QStringList userAgentPresets();

QString keepAliveError(const QString& text);
QString testUrlError(const QString& text);
QString geoIntervalError(const QString& text);

} // namespace config

class ConfigTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString localeName READ localeName NOTIFY languageChanged)
public:
    explicit ConfigTexts(QObject* parent = nullptr);

    QString localeName() const;

    // Validators of the input rows.
    Q_INVOKABLE QString keepAliveError(const QString& text) const { return config::keepAliveError(text); }
    Q_INVOKABLE QString testUrlError(const QString& text) const { return config::testUrlError(text); }
    Q_INVOKABLE QString geoIntervalError(const QString& text) const { return config::geoIntervalError(text); }
    // `emptyTip` of the label for an empty text.
    Q_INVOKABLE QString requiredError(const QString& text, const QString& label) const;

    // A number, a space and the catalogue text of the unit key ("30 Seconds", "24 Hours").
    Q_INVOKABLE QString withUnit(const QVariant& value, const QString& unitKey) const;
    // The user-agent options: null ("Default") then the presets; and the text shown for one.
    Q_INVOKABLE QVariantList userAgentOptions() const;
    Q_INVOKABLE QString userAgentText(const QVariant& value) const;
    Q_INVOKABLE QString defaultTestUrl() const;
    Q_INVOKABLE QString geoUpdateHint() const { return config_screens::geoUpdateHint(); }
    // The resources page's own texts (app/config_screens.h).
    Q_INVOKABLE QString resources(const QString& name) const { return config_screens::resourcesText(name); }
    // The default download address of a geo file by its key ("geoip", ...).
    Q_INVOKABLE QString defaultGeoUrl(const QString& key) const;

signals:
    void languageChanged();
};

} // namespace varnel::ui
