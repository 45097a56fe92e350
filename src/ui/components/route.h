#pragma once
// What QML lacks for overlays and pages: a route that hands back one result, the lookup of the nearest
// navigator and route from any item, and the back-block flag the shell's back-or-exit action obeys.
//
// Route: every dialog, sheet, popup, pushed page and container transform is one Route. It resolves
// exactly once, with the value its presentation was closed with, or with `undefined` ("none") when it
// was dismissed (barrier tap, back, removal). Callers either connect to `finished(result)` or call
// `then(callback)`; a later resolve is ignored and reported as false.
//
// Navigation.of(item) / Navigation.routeOf(item) / Navigation.hostOf(item): the nearest Navigator, the
// Route the item is shown in (null for base content), and the item that presents that route.
//
// BackBlock: `blocked` is true while at least one SystemBackBlock holds it. Holding and releasing take
// effect after the next frame of the holder's window, so a block that lives for a single frame still
// shows for one frame, and a block removed mid-frame is released once that frame is out.

#include <QJSValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>

#include <functional>
#include <QtQml/qqmlregistration.h>

namespace varnel::ui {

class Route : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(bool resolved READ resolved NOTIFY finished)
    Q_PROPERTY(QJSValue result READ result NOTIFY finished)
    // True once the route resolved without a value.
    Q_PROPERTY(bool none READ none NOTIFY finished)
    // True while a presentation listens to closeRequested (set by the navigator).
    Q_PROPERTY(bool presented READ presented WRITE setPresented NOTIFY presentedChanged)
public:
    explicit Route(QObject* parent = nullptr);

    QString kind() const { return m_kind; }
    void setKind(const QString& kind);
    bool resolved() const { return m_resolved; }
    QJSValue result() const { return m_result; }
    bool none() const { return m_resolved && m_result.isUndefined(); }
    bool presented() const { return m_presented; }
    void setPresented(bool on);

    // Settles the route: the first call wins and answers true; every later call is ignored (false).
    Q_INVOKABLE bool resolve(const QJSValue& value = QJSValue());
    // Settles it with no value.
    Q_INVOKABLE bool dismiss() { return resolve(QJSValue()); }
    // Asks the presentation to close with `value` (it animates out and resolves); a route that is not
    // presented resolves at once.
    Q_INVOKABLE void close(const QJSValue& value = QJSValue());
    // Calls `callback(result)` once: when the route resolves, or at once when it already has.
    Q_INVOKABLE QObject* then(const QJSValue& callback);

    int finishedCount() const { return m_finishedCount; }

signals:
    void kindChanged();
    void presentedChanged();
    void finished(const QJSValue& result);
    void closeRequested(const QJSValue& result);

private:
    QString m_kind;
    bool m_resolved = false;
    bool m_presented = false;
    int m_finishedCount = 0;
    QJSValue m_result;
    QList<QJSValue> m_callbacks;
};

class Navigation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit Navigation(QObject* parent = nullptr) : QObject(parent) {}

    // The nearest ancestor (or the item itself) that is a Navigator, or the navigator of the nearest
    // route host above it (content of a route belongs to the route's navigator, wherever that draws
    // its routes); null when there is none.
    Q_INVOKABLE QQuickItem* of(QQuickItem* item) const;
    // The nearest ancestor that presents a route (a route host); null for base content.
    Q_INVOKABLE QQuickItem* hostOf(QQuickItem* item) const;
    // The Route of hostOf(item), or null.
    Q_INVOKABLE QObject* routeOf(QQuickItem* item) const;
    // Closes the route the item is shown in with `value`; false when the item is in no route.
    Q_INVOKABLE bool close(QQuickItem* item, const QJSValue& value = QJSValue()) const;
    // Number of ancestors, so guards can be ordered from the innermost outwards.
    Q_INVOKABLE int depth(QQuickItem* item) const;
};

class BackBlock : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool blocked READ blocked NOTIFY blockedChanged)
    Q_PROPERTY(int holders READ holders NOTIFY blockedChanged)
public:
    explicit BackBlock(QObject* parent = nullptr) : QObject(parent) {}

    bool blocked() const { return !m_held.isEmpty(); }
    int holders() const { return int(m_held.size()); }

    // Takes a token that holds the block from after the window's next frame.
    Q_INVOKABLE int holdAfterNextFrame(QQuickWindow* window);
    // Gives the token back after the window's next frame (at once when it never took effect).
    Q_INVOKABLE void releaseAfterNextFrame(int token, QQuickWindow* window);

signals:
    void blockedChanged();

private:
    void afterNextFrame(QQuickWindow* window, std::function<void()> fn);
    void setHeld(int token, bool on);

    int m_next = 1;
    QSet<int> m_held;
    QSet<int> m_pending; // taken, waiting for their first frame
};

} // namespace varnel::ui
