#include "ui/components/greyed_snapshot.h"

#include <QPainter>
#include <QQuickWindow>

#include "ui/logic/disabled_mask.h"

namespace varnel::ui {

GreyedSnapshot::GreyedSnapshot(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void GreyedSnapshot::setSource(QQuickItem* source) {
    if (source == m_source)
        return;
    m_source = source;
    emit sourceChanged();
    refresh();
}

void GreyedSnapshot::setActive(bool on) {
    if (on == m_active)
        return;
    m_active = on;
    emit activeChanged();
    watchWindow();
    if (m_active) {
        refresh();
        return;
    }
    stopRun();
    m_image = QImage();
    setReady(false);
    update();
}

void GreyedSnapshot::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemSceneChange) {
        stopRun();
        watchWindow();
        refresh();
    }
}

void GreyedSnapshot::watchWindow() {
    disconnect(m_syncs);
    disconnect(m_frames);
    QQuickWindow* w = window();
    if (!m_active || !w)
        return;
    // Direct: the scene graph synchronises with the UI thread waiting, before the frame is rendered.
    m_syncs = connect(w, &QQuickWindow::beforeSynchronizing, this, &GreyedSnapshot::synchronizing,
                      Qt::DirectConnection);
    m_frames = connect(w, &QQuickWindow::frameSwapped, this, &GreyedSnapshot::frameShown);
}

void GreyedSnapshot::synchronizing() {
    // Also window grabs synchronise (and render pictures asked for) without showing a frame, so the
    // mark is set anew for every frame.
    m_ownFrame = m_asked;
    m_asked = false;
}

void GreyedSnapshot::frameShown() {
    if (m_ownFrame)
        return;
    // A frame of someone else's while pictures are being taken may show content they missed: the run
    // goes once more when it ends (refresh marks that).
    refresh();
}

void GreyedSnapshot::refresh() {
    if (!m_active)
        return;
    if (m_pass != Pass::Idle) {
        m_again = true;
        return;
    }
    take(Pass::OverBlack);
}

void GreyedSnapshot::take(Pass pass) {
    if (!m_source || !m_source->window() || m_source->width() <= 0 || m_source->height() <= 0) {
        stopRun();
        return;
    }
    // The ground is set first, so it is part of the frame that renders the picture.
    setGround(pass == Pass::OverBlack ? QColor(Qt::black) : QColor(Qt::white));
    m_grab = m_source->grabToImage();
    if (!m_grab) {
        stopRun();
        return;
    }
    m_pass = pass;
    m_asked = true;
    const QQuickItemGrabResult* grab = m_grab.data();
    connect(grab, &QQuickItemGrabResult::ready, this, [this, grab] {
        if (!m_grab || m_grab.data() != grab)
            return;
        const QImage picture = m_grab->image();
        m_grab.reset();
        taken(picture);
    });
}

void GreyedSnapshot::taken(const QImage& picture) {
    if (m_pass == Pass::OverBlack) {
        m_overBlack = picture;
        take(Pass::OverWhite);
        return;
    }
    const QImage content = pictureFromGrounds(m_overBlack, picture);
    m_overBlack = QImage();
    m_pass = Pass::Idle;
    if (!content.isNull()) {
        QImage greyed = disabledMaskImage(content);
        if (greyed != m_image) {
            m_image = std::move(greyed);
            // The repaint's frame is not the item's own: after it the pictures are taken once more,
            // which finds them unchanged unless the source moved on meanwhile.
            update();
        }
        setReady(true);
    }
    if (m_again || content.isNull()) {
        m_again = false;
        refresh();
    }
}

void GreyedSnapshot::stopRun() {
    m_grab.reset();
    m_pass = Pass::Idle;
    m_again = false;
    m_asked = false;
    m_overBlack = QImage();
}

void GreyedSnapshot::setGround(const QColor& colour) {
    if (colour == m_ground)
        return;
    m_ground = colour;
    emit groundColorChanged();
}

void GreyedSnapshot::setReady(bool on) {
    if (on == m_ready)
        return;
    m_ready = on;
    emit readyChanged();
}

void GreyedSnapshot::paint(QPainter* painter) {
    if (m_image.isNull())
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QRectF(0, 0, width(), height()), m_image);
}

} // namespace varnel::ui
