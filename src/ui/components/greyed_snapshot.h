#pragma once
// GreyedSnapshot: the disabled look of another item drawn on the CPU, for the scene graph's software
// backend, which runs no shaders. While `active` it shows a picture of `source` through the disabled
// colour matrix (ui/logic/disabled_mask.h) and keeps it current.
//
// Pictures the software scene graph takes carry no alpha, so each picture is taken twice, once over an
// opaque black and once over an opaque white ground (`groundColor`, which the source puts behind its
// content while the snapshot is active and the source itself is not shown), and the alpha is read from
// the difference. After every frame of the window that did not just render one of its own pictures it
// takes new ones, and it repaints only when the result differs, so a change of the source shows a few
// frames later and a still window costs nothing.

#include <QColor>
#include <QImage>
#include <QMetaObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace varnel::ui {

class GreyedSnapshot : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    // The ground the source draws behind its content for the picture being taken.
    Q_PROPERTY(QColor groundColor READ groundColor NOTIFY groundColorChanged)
    // True while a picture of the current activation is shown.
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
public:
    explicit GreyedSnapshot(QQuickItem* parent = nullptr);

    QQuickItem* source() const { return m_source; }
    void setSource(QQuickItem* source);
    bool active() const { return m_active; }
    void setActive(bool on);
    QColor groundColor() const { return m_ground; }
    bool ready() const { return m_ready; }

    // Takes new pictures now (while active); during a run, once more after it.
    Q_INVOKABLE void refresh();
    void paint(QPainter* painter) override;

signals:
    void sourceChanged();
    void activeChanged();
    void groundColorChanged();
    void readyChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    enum class Pass { Idle, OverBlack, OverWhite };

    void watchWindow();
    void synchronizing();
    void frameShown();
    void take(Pass pass);
    void taken(const QImage& picture);
    void setGround(const QColor& colour);
    void setReady(bool on);
    void stopRun();

    QPointer<QQuickItem> m_source;
    bool m_active = false;
    bool m_ready = false;
    QColor m_ground = Qt::black;
    QImage m_image;
    QImage m_overBlack;
    Pass m_pass = Pass::Idle;
    bool m_again = false;
    QSharedPointer<QQuickItemGrabResult> m_grab;
    // A picture was asked for and no frame has synchronised since: the next frame renders it.
    bool m_asked = false;
    // The frame being shown rendered one of this item's pictures (its state is in that picture).
    bool m_ownFrame = false;
    QMetaObject::Connection m_syncs;
    QMetaObject::Connection m_frames;
};

} // namespace varnel::ui
