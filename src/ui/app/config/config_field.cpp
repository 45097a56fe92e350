/*
 * Keeps one QVariant in step with one settings field. A change of name, a bind or the end of QML
 * construction leads to rebind(), which drops the old subscription, finds the record that holds
 * the field, subscribes to that field alone and reads its present value. Both the first value and
 * later changes pass through accept(), the one place that stores the value and signals it.
 */
#include "ui/app/config/config_field.h"

#include <QPointer>
#include <QtQml/qqmlinfo.h>

#include "state/containers/settings.h"
#include "state/qml/state_value.h"
#include "ui/app/config/config_fields.h"

namespace varnel::ui {

using namespace varnel::ui::config;

ConfigField::ConfigField(QObject* parent) : QObject(parent) {}

void ConfigField::setField(const QString& field) {
    if (field == m_field) {
        return;
    }
    m_field = field;
    emit fieldChanged();
    rebind();
}

void ConfigField::bind(state::Root& root) {
    // Only the address is kept, so the root must outlive its use here.
    m_root = &root;
    rebind();
}

void ConfigField::componentComplete() {
    // Names set during QML construction are only stored; binding here subscribes once, with the
    // final name.
    m_constructing = false;
    rebind();
}

void ConfigField::rebind() {
    if (m_constructing) {
        return;
    }
    // Closed before the checks below, so a field renamed to an unknown name stops receiving the
    // old field's values.
    m_subscription.close();
    state::Root* root = m_root ? m_root : state::processRoot();
    const std::optional<FieldSection> section = fieldSection(m_field);
    if (!root || !section) {
        accept(QVariant());
        // An empty name just means no field is chosen yet, so it clears the value without a
        // warning.
        if (!m_field.isEmpty()) {
            qmlWarning(this).noquote() << (section ? QStringLiteral("no state root for the field \"")
                                                   : QStringLiteral("no settings field is named \""))
                                       << m_field << "\"";
        }
        return;
    }
    // The listener may be called after this object is gone; the guarded pointer is then null and
    // the call does nothing.
    QPointer<ConfigField> self(this);
    const QString name = m_field;
    std::function<void(const QVariant*, const QVariant&)> tell = [self](const QVariant*,
                                                                        const QVariant& next) {
        if (self) {
            self->accept(next);
        }
    };
    switch (*section) {
    case FieldSection::patch: {
        auto select = [name](const KestrixConfig& c) { return readPatchField(c, name); };
        m_subscription = root->listenSelect<KestrixConfig>(state::patchKestrixConfigProvider, select, tell);
        // Read after subscribing, so no change can fall between the two; a value already told is
        // dropped by accept().
        accept(select(root->read(state::patchKestrixConfigProvider)));
        break;
    }
    case FieldSection::appSetting: {
        auto select = [name](const AppSettingProps& s) { return readAppSettingField(s, name); };
        m_subscription = root->listenSelect<AppSettingProps>(state::appSettingProvider, select, tell);
        accept(select(root->read(state::appSettingProvider)));
        break;
    }
    case FieldSection::network: {
        auto select = [name](const NetworkProps& s) { return readNetworkField(s, name); };
        m_subscription = root->listenSelect<NetworkProps>(state::networkSettingProvider, select, tell);
        accept(select(root->read(state::networkSettingProvider)));
        break;
    }
    case FieldSection::overrideDns: {
        auto select = [](const bool& flag) { return QVariant(flag); };
        m_subscription = root->listenSelect<bool>(state::overrideDnsProvider, select, tell);
        accept(select(root->read(state::overrideDnsProvider)));
        break;
    }
    }
}

void ConfigField::accept(const QVariant& v) {
    // Equality alone is not enough, as Qt compares numbers across types: an int 1 equals a double
    // 1.0, yet QML should hear of the new type.
    if (v == m_value && v.isValid() == m_value.isValid() && v.metaType() == m_value.metaType()) {
        return;
    }
    m_value = v;
    emit valueChanged();
}

} // namespace varnel::ui
