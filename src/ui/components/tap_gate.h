#pragma once
// One press, one action. Qt Quick offers a press to the pointer handlers of every item under it, even
// after an item above took it, so two tappers stacked at one spot (a button over a row or a card, a
// button over a strip of tabs) would both act on one tap. The gate settles who owns a press: items are
// offered a press from the top down, so the first tapper to claim it when it is pressed is the topmost;
// a mouse area above that took the press owns it instead. A tapper acts only when it owns its press.
//
// QML uses it through TopmostTapHandler (claim on press, act on tap). `acted` tells every action, so a
// test can count what one tap set off.

#include <QObject>
#include <QPointer>
#include <QPointF>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace varnel::ui {

class TapGate : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static TapGate& instance();
    static TapGate* create(QQmlEngine*, QJSEngine*);

    // Called when `tapper` (a pointer handler) is pressed: true when it now owns the current press.
    Q_INVOKABLE bool claim(QObject* tapper);
    // Called when `tapper` was tapped at that point of the scene: true (and `acted` is emitted) when
    // it owns the press.
    Q_INVOKABLE bool act(QObject* tapper, QPointF scenePosition);

signals:
    void acted(QObject* tapper);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TapGate(QObject* parent = nullptr);

    bool m_claimed = false;
    bool m_ownerActed = false;
    QPointer<QObject> m_owner;
};

} // namespace varnel::ui
