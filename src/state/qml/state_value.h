#pragma once
// The thin adapter through which QML binds to a container: a read-only `value` whose change signal
// fires only when the container tells its watchers (a value that differs). Writes never go through
// it: screens call controller operations.
//
// In C++: `auto* v = bindState(root, isStartProvider, parent);`
// In QML (import Varnel.App): `StateValue { name: "isStartProvider" }` for a plain container, and
// `StateValue { name: "getDelayProvider"; key: ({ proxyName: "a", testUrl: null }) }` for a member of a
// family, the key given as a QML value (see from_variant.h). Both read the process root set with
// setProcessRoot(). A name that no container has, a missing key or a key of the wrong shape is reported
// as a QML warning, and the value stays undefined.

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

#include "state/framework/container.h"
#include "state/qml/from_variant.h"
#include "state/qml/to_variant.h"

namespace varnel::state {

// The one root of the process, set by the composition root.
void setProcessRoot(Root* root);
Root* processRoot();

class StateValue : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QVariant key READ key WRITE setKey NOTIFY keyChanged)
    Q_PROPERTY(QVariant value READ value NOTIFY valueChanged)
public:
    using Sink = std::function<void(QVariant)>;
    // Subscribes to a container of the root; the value follows it.
    using Binder = std::function<Subscription(Root&, Sink)>;
    // Subscribes to the family member of the key; none when the key does not fit the family.
    using FamilyBinder = std::function<std::optional<Subscription>(Root&, const QVariant& key, Sink)>;

    explicit StateValue(QObject* parent = nullptr);

    QString name() const { return m_name; }
    // Binds to the named container of the process root (with `key` for a family).
    void setName(const QString& name);
    QVariant key() const { return m_key; }
    void setKey(const QVariant& key);
    QVariant value() const { return m_value; }

    void bind(Root& root, const Binder& binder);

    void classBegin() override { m_constructing = true; }
    void componentComplete() override;

    // Registers a container under its name for QML binding (the client's containers are known
    // without registration).
    static void registerBinder(const QString& name, Binder binder);
    static void registerFamilyBinder(const QString& name, FamilyBinder binder);
    template <typename V> static void registerProvider(const Provider<V>& p) {
        registerBinder(p.name(), binderOf(p));
    }
    template <typename K, typename V> static void registerFamily(const Family<K, V>& f) {
        registerFamilyBinder(f.name(), familyBinderOf(f));
    }
    static bool isKnownName(const QString& name);

    template <typename V> static Binder binderOf(const Provider<V>& p) {
        return [p](Root& root, Sink sink) {
            // Listening first: a value that settles during the first read (an asynchronous container
            // whose work finished at once) is then told to the binding instead of being missed.
            Subscription subscription =
                root.listen<V>(p, [sink](const V*, const V& next) { sink(toVariant(next)); });
            sink(toVariant(root.read(p)));
            return subscription;
        };
    }
    template <typename K, typename V> static FamilyBinder familyBinderOf(const Family<K, V>& f) {
        return [f](Root& root, const QVariant& key, Sink sink) -> std::optional<Subscription> {
            std::optional<K> k = fromVariant<K>(key);
            if (!k) {
                return std::nullopt;
            }
            return binderOf(f(std::move(*k)))(root, std::move(sink));
        };
    }

signals:
    void nameChanged();
    void keyChanged();
    void valueChanged();

private:
    void rebind();
    void unbind();
    void accept(QVariant v);

    QString m_name;
    QVariant m_key;
    QVariant m_value;
    Subscription m_subscription;
    bool m_constructing = false;
};

template <typename V> StateValue* bindState(Root& root, const Provider<V>& p, QObject* parent = nullptr) {
    auto* out = new StateValue(parent);
    out->bind(root, StateValue::binderOf(p));
    return out;
}

} // namespace varnel::state
