#pragma once
// `ConfigField { field: "dns.listen" }`: the value of exactly one settings field (names in
// config_fields.h), told to QML only when that field changes, so a settings row redraws for its own
// field and for no other. Read-only: rows write through `App.config.setField(field, value)`.

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariant>

#include "state/framework/container.h"

namespace varnel::ui {

class ConfigField : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString field READ field WRITE setField NOTIFY fieldChanged)
    Q_PROPERTY(QVariant value READ value NOTIFY valueChanged)
public:
    explicit ConfigField(QObject* parent = nullptr);

    QString field() const { return m_field; }
    void setField(const QString& field);
    QVariant value() const { return m_value; }

    // Binds to a root of the caller's (tests); QML binds to the process root.
    void bind(state::Root& root);

    void classBegin() override { m_constructing = true; }
    void componentComplete() override;

signals:
    void fieldChanged();
    void valueChanged();

private:
    void rebind();
    void accept(const QVariant& v);

    QString m_field;
    QVariant m_value;
    state::Subscription m_subscription;
    state::Root* m_root = nullptr;
    bool m_constructing = false;
};

} // namespace varnel::ui
