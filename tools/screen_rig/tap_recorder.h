#pragma once
// What one tap sets off, for tests that press every control of a screen: `targets(root)` lists the
// shown controls under root that act on a tap (tap handlers and mouse areas with a tap action), each
// with the point a user would press; `arm(root)` starts counting the tap actions of everything under
// root (a handler's tap, a mouse area's click), `count()` and `acted()` tell what the taps since did.
// QML: the singleton `TapRecorder` of Varnel.ScreenTest.

#include <QList>
#include <QMetaMethod>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

#include <QQuickItem>

namespace varnel::screens {

class TapRecorder : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit TapRecorder(QObject* parent = nullptr) : QObject(parent) {}
    ~TapRecorder() override { disarm(); }

    // [{x, y (scene), name}] of the shown controls under root whose middle lies in the window and in
    // every clipping item around them.
    Q_INVOKABLE QVariantList targets(QQuickItem* root) const;
    Q_INVOKABLE void arm(QQuickItem* root);
    Q_INVOKABLE void disarm();
    Q_INVOKABLE int count() const { return int(m_acted.size()); }
    Q_INVOKABLE QStringList acted() const { return m_acted; }

private slots:
    void hit();

private:
    struct Tapper {
        QObject* sender;
        QMetaMethod signal;
    };
    // The tap action of `object` (a handler or a mouse area) when it has one connected.
    static bool tapSignal(QObject* object, QMetaMethod* signal);
    static QList<Tapper> tappersOf(QQuickItem* item);
    static QString describe(QObject* object);

    QList<QMetaObject::Connection> m_connections;
    QStringList m_acted;
};

} // namespace varnel::screens
