#pragma once
// `App.config`: the configuration screens' writes and actions. A row writes its one field with
// setField (the whole record replaced by a copy in which only that field differs, config_fields.h);
// the ports dialog writes its five ports together. Asynchronous actions (geo updates, the core
// executable, the DNS reset) return at once; their busy flags are `isUpdatingProvider` keys
// (app/config_screens.h) and their failures are shown by the controller.

#include <QtQml/qqmlregistration.h>
#include <QVariant>
#include <QVariantList>

#include "ui/app/facade.h"

namespace varnel::ui {

class ConfigFacade : public Facade {
    Q_OBJECT
    QML_ANONYMOUS
public:
    using Facade::Facade;

    // Writes one field (names in config_fields.h); a value that does not fit writes nothing.
    Q_INVOKABLE void setField(const QString& field, const QVariant& value);
    // The five ports in one replacement: mixed, port, SOCKS, redirect, transparent proxy.
    Q_INVOKABLE void setPorts(const QVariantList& ports);
    // Mixed port 7890, the other four off.
    Q_INVOKABLE void resetPorts();
    // The five ports now, in the same order (a dialog fills its fields once, when it opens).
    Q_INVOKABLE QVariantList ports() const;
    // Asks, then puts the DNS section back to its defaults.
    Q_INVOKABLE void resetDns();

    Q_INVOKABLE void updateAllGeoData();
    // One geo file by its label ("GEOIP", ...).
    Q_INVOKABLE void updateGeoFile(const QString& label);
    // The download address of the geo file of that label, as the address dialog gave it back.
    Q_INVOKABLE void changeGeoUrl(const QString& label, const QString& url);
    // The current download address of the geo file of that label.
    Q_INVOKABLE QString geoUrl(const QString& label) const;

    Q_INVOKABLE void installCore();
    Q_INVOKABLE void restartCore();
    Q_INVOKABLE void useBundledCore();
};

} // namespace varnel::ui
