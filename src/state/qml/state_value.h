#pragma once
// The thin adapter through which QML binds to a container: a read-only `value` whose change signal
// fires only when the container tells its watchers (a value that differs). Writes never go through
// it: screens call controller operations.
//
// In C++: `auto* v = bindState(root, isStartProvider, parent);`
// In QML (after registerStateTypes()): `StateValue { name: "isStartProvider" }`, reading the process
// root set with setProcessRoot().

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>

#include "state/framework/container.h"
#include "state/qml/to_variant.h"

namespace varnel::state {

// The one root of the process, set by the composition root.
void setProcessRoot(Root* root);
Root* processRoot();

class StateValue : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QVariant value READ value NOTIFY valueChanged)
public:
    // Subscribes to a container of the root; the value follows it.
    using Binder = std::function<Subscription(Root&, std::function<void(QVariant)>)>;

    explicit StateValue(QObject* parent = nullptr);

    QString name() const { return m_name; }
    // Binds to the named (non-family) container of the process root.
    void setName(const QString& name);
    QVariant value() const { return m_value; }

    void bind(Root& root, const Binder& binder);

    // Registers a container under its name for QML binding.
    static void registerBinder(const QString& name, Binder binder);
    template <typename V> static void registerProvider(const Provider<V>& p) {
        registerBinder(p.name(), binderOf(p));
    }
    template <typename V> static Binder binderOf(const Provider<V>& p) {
        return [p](Root& root, std::function<void(QVariant)> sink) {
            sink(toVariant(root.read(p)));
            return root.listen<V>(p, [sink](const V*, const V& next) { sink(toVariant(next)); });
        };
    }

signals:
    void nameChanged();
    void valueChanged();

private:
    void accept(QVariant v);

    QString m_name;
    QVariant m_value;
    Subscription m_subscription;
};

template <typename V> StateValue* bindState(Root& root, const Provider<V>& p, QObject* parent = nullptr) {
    auto* out = new StateValue(parent);
    out->bind(root, StateValue::binderOf(p));
    return out;
}

// Registers the StateValue QML type (module "Varnel.State") and every plain container by name.
void registerStateTypes();

} // namespace varnel::state
