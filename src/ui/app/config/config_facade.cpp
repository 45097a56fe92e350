/*
 * Passes calls from the configuration screens on to the app controller and reads values back from
 * its store. A field write hands the controller a function from the current record to an optional
 * new one, so the change builds on the record that function receives and not on a copy QML read
 * earlier. The other actions start a controller task under the method's name. Without a
 * controller, writes and actions do nothing and reads come back empty.
 */
#include "ui/app/config/config_facade.h"

#include <QJSValue>

#include "app/app_controller.h"
#include "app/config_screens.h"
#include "state/containers/settings.h"
#include "ui/app/config/config_fields.h"
#include "ui/app/config/ports_form.h"

namespace varnel::ui {

using namespace varnel::ui::config;

namespace {

// JavaScript arrays and objects reach a QVariant parameter wrapped as script values: the field
// table reads them as lists and maps.
QVariant plainValue(const QVariant& value) {
    // The converters in config_fields.cpp go by the exact type, so an array left wrapped would
    // match none of their cases and the write would be dropped.
    if (value.metaType() == QMetaType::fromType<QJSValue>()) {
        return value.value<QJSValue>().toVariant();
    }
    return value;
}

} // namespace

void ConfigFacade::setField(const QString& field, const QVariant& given) {
    const QVariant value = plainValue(given);
    AppController* c = controller("setField");
    const std::optional<FieldSection> section = fieldSection(field);
    if (!c || !section) {
        return;
    }
    // The update functions capture the name and the value by copy, so they hold no reference to
    // this call's arguments.
    switch (*section) {
    case FieldSection::patch:
        c->updatePatchConfig(
            [field, value](const KestrixConfig& v) { return writePatchField(v, field, value); });
        break;
    case FieldSection::appSetting:
        c->updateAppSetting(
            [field, value](const AppSettingProps& v) { return writeAppSettingField(v, field, value); });
        break;
    case FieldSection::network:
        c->updateNetworkSetting(
            [field, value](const NetworkProps& v) { return writeNetworkField(v, field, value); });
        break;
    case FieldSection::overrideDns:
        // This flag has no record and no write function, so its type is checked here, as strictly
        // as asBool does: 1 or "true" changes nothing.
        if (value.typeId() == QMetaType::Bool) {
            c->setOverrideDns(value.toBool());
        }
        break;
    }
}

void ConfigFacade::setPorts(const QVariantList& ports) {
    AppController* c = controller("setPorts");
    if (!c || ports.size() != ports::kFieldCount) {
        return;
    }
    // All the values are converted before anything is written: with 7890, 0, "x", 0, 0 the third
    // fails and all five ports stay as they were.
    std::array<qint64, ports::kFieldCount> values{};
    for (int i = 0; i < ports::kFieldCount; ++i) {
        bool ok = false;
        values.at(static_cast<std::size_t>(i)) = ports.at(i).toLongLong(&ok);
        if (!ok) {
            return;
        }
    }
    // The indexes follow the order that ports() returns.
    c->updatePatchConfig([values](const KestrixConfig& v) {
        return std::optional<KestrixConfig>(
            withPorts(v, values[0], values[1], values[2], values[3], values[4]));
    });
}

void ConfigFacade::resetPorts() {
    // The list must keep kFieldCount entries, or setPorts ignores it.
    setPorts({ports::kDefaultMixedPort, 0, 0, 0, 0});
}

QVariantList ConfigFacade::ports() const {
    AppController* c = controller("ports");
    if (!c) {
        return {};
    }
    // One read supplies all five, so they come from the same record.
    const KestrixConfig v = c->store().root().read(state::patchKestrixConfigProvider);
    return {v.mixedPort, v.port, v.socksPort, v.redirPort, v.tproxyPort};
}

void ConfigFacade::resetDns() {
    if (AppController* c = controller("resetDns")) {
        start("resetDns", c->resetDns());
    }
}

void ConfigFacade::updateAllGeoData() {
    if (AppController* c = controller("updateAllGeoData")) {
        start("updateAllGeoData", c->updateAllGeoData());
    }
}

void ConfigFacade::updateGeoFile(const QString& label) {
    AppController* c = controller("updateGeoFile");
    // The screen passes only a label; the file name comes from the item found for it, and an
    // unknown label starts nothing.
    const std::optional<config_screens::GeoItem> item = config_screens::geoItem(label);
    if (c && item) {
        start("updateGeoFile", c->updateGeoFile(item->label, item->fileName));
    }
}

void ConfigFacade::changeGeoUrl(const QString& label, const QString& url) {
    AppController* c = controller("changeGeoUrl");
    const std::optional<config_screens::GeoItem> item = config_screens::geoItem(label);
    if (c && item) {
        start("changeGeoUrl", c->changeGeoUrl(item->label, item->key, url));
    }
}

QString ConfigFacade::geoUrl(const QString& label) const {
    AppController* c = controller("geoUrl");
    const std::optional<config_screens::GeoItem> item = config_screens::geoItem(label);
    if (!c || !item) {
        return QString();
    }
    // The qualifier is needed: inside this class a bare geoUrl would find the member function, not
    // the one in config_fields.
    return config::geoUrl(c->store().root().read(state::patchKestrixConfigProvider).geoXUrl, item->key)
        .value_or(QString());
}

void ConfigFacade::installCore() {
    if (AppController* c = controller("installCore")) {
        start("installCore", c->installCoreFromPicker());
    }
}

void ConfigFacade::restartCore() {
    if (AppController* c = controller("restartCore")) {
        start("restartCore", c->restartCoreFromResources());
    }
}

void ConfigFacade::useBundledCore() {
    if (AppController* c = controller("useBundledCore")) {
        start("useBundledCore", c->useBundledCore());
    }
}

} // namespace varnel::ui
