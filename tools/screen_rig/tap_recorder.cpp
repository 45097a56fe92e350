/*
 * Both targets() and arm() walk the tree of visual children under a root and ask tappersOf() at
 * each item, so they share one rule for what acts on a tap. That rule, in tapSignal(), takes an
 * enabled handler or mouse area whose tap signal already has a listener. targets() keeps only what
 * a press could reach and changes nothing, while arm() connects the signals found to hit(), which
 * adds a name to m_acted for each action until disarm() drops both lists.
 */
#include "tap_recorder.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <functional>

namespace varnel::screens {

namespace {
// Whether anything listens to a signal: QObject keeps that to itself and its subclasses; a member
// pointer named through a subclass reads it for any object.
struct SignalPeek : QObject {
    static bool connected(const QObject* object, const QMetaMethod& signal) {
        const auto isConnected = &SignalPeek::isSignalConnected;
        return (object->*isConnected)(signal);
    }
};

QMetaMethod signalNamed(const QMetaObject* meta, const QByteArray& name) {
    // Counts down because a subclass's methods have higher indexes than those it inherits, so the
    // most derived signal of that name wins. Without a match the answer is an invalid QMetaMethod,
    // which tapSignal() tests for.
    for (int i = meta->methodCount() - 1; i >= 0; --i) {
        const QMetaMethod m = meta->method(i);
        if (m.methodType() == QMetaMethod::Signal && m.name() == name)
            return m;
    }
    return {};
}
} // namespace

bool TapRecorder::tapSignal(QObject* object, QMetaMethod* signal) {
    const QMetaObject* meta = object->metaObject();
    if (object->inherits("QQuickTapHandler")) {
        // A handler that acts only on the presses it owns tells its action apart from its raw tap.
        const QMetaMethod activated = signalNamed(meta, "activated");
        *signal = activated.isValid() ? activated : signalNamed(meta, "tapped");
    } else if (object->inherits("QQuickMouseArea")) {
        *signal = signalNamed(meta, "clicked");
    } else {
        return false;
    }
    return signal->isValid() && object->property("enabled").toBool() &&
           SignalPeek::connected(object, *signal);
}

QList<TapRecorder::Tapper> TapRecorder::tappersOf(QQuickItem* item) {
    QList<Tapper> out;
    QMetaMethod signal;
    if (tapSignal(item, &signal))
        out.append(Tapper{item, signal});
    for (QObject* child : item->children()) {
        // Child items are left to the callers' walk over childItems(); taking them here too would
        // record one click twice.
        if (qobject_cast<QQuickItem*>(child))
            continue;
        if (child->property("parent").value<QQuickItem*>() != item)
            continue;
        if (tapSignal(child, &signal))
            out.append(Tapper{child, signal});
    }
    return out;
}

QString TapRecorder::describe(QObject* object) {
    // An unnamed QQuickTapHandler inside an item named "save" gives "save/QQuickTapHandler": the
    // name comes from the nearest named ancestor, the class from the object itself.
    for (QObject* o = object; o; o = o->parent()) {
        if (!o->objectName().isEmpty())
            return o->objectName() + QLatin1Char('/') +
                   QString::fromLatin1(object->metaObject()->className());
    }
    return QString::fromLatin1(object->metaObject()->className());
}

QVariantList TapRecorder::targets(QQuickItem* root) const {
    QVariantList out;
    if (!root || !root->window())
        return out;
    const QRectF windowRect(QPointF(0, 0), root->window()->size());
    // clip is passed by value, so an item narrows it for its own subtree and not for its siblings.
    std::function<void(QQuickItem*, QRectF)> walk = [&](QQuickItem* item, QRectF clip) {
        if (!item->isVisible() || !item->isEnabled() || item->opacity() <= 0.01)
            return;
        const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        if (item->clip())
            clip = clip.intersected(box);
        if (clip.isEmpty())
            return;
        // An item without a size is not listed, but its children are still walked.
        if (item->width() > 0 && item->height() > 0 && clip.contains(box.center()) &&
            !tappersOf(item).isEmpty())
            out.append(QVariantMap{{QStringLiteral("x"), box.center().x()},
                                   {QStringLiteral("y"), box.center().y()},
                                   {QStringLiteral("name"), describe(item)}});
        for (QQuickItem* child : item->childItems())
            walk(child, clip);
    };
    walk(root, windowRect);
    return out;
}

void TapRecorder::arm(QQuickItem* root) {
    // Arming again starts from zero and connects nothing twice; a null root leaves the recorder
    // disarmed.
    disarm();
    if (!root)
        return;
    static const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("hit()"));
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        for (const Tapper& t : tappersOf(item))
            m_connections.append(connect(t.sender, t.signal, this, slot));
        for (QQuickItem* child : item->childItems())
            walk(child);
    };
    walk(root);
}

void TapRecorder::disarm() {
    for (const auto& c : m_connections)
        disconnect(c);
    m_connections.clear();
    m_acted.clear();
}

void TapRecorder::hit() {
    // The name is stored as text, so the entry outlives a control that its own tap destroys.
    if (QObject* s = sender())
        m_acted.append(describe(s));
}

} // namespace varnel::screens
