#include "ui/components/blurred_snapshot.h"

#include <QCoreApplication>
#include <QPainter>
#include <QThreadPool>

#include "theme/blur.h"

namespace varnel::ui {

BlurredSnapshot::BlurredSnapshot(QQuickItem* parent)
    : QQuickPaintedItem(parent)
    , m_sigmaX(theme::commonFilter().sigmaX)
    , m_sigmaY(theme::commonFilter().sigmaY) {}

void BlurredSnapshot::setSource(QQuickItem* source) {
    if (source == m_source)
        return;
    m_source = source;
    emit sourceChanged();
    if (isComponentComplete())
        refresh();
}

void BlurredSnapshot::setSigmaX(double v) {
    if (qFuzzyCompare(v, m_sigmaX))
        return;
    m_sigmaX = v;
    emit filterChanged();
    if (isComponentComplete())
        refresh();
}

void BlurredSnapshot::setSigmaY(double v) {
    if (qFuzzyCompare(v, m_sigmaY))
        return;
    m_sigmaY = v;
    emit filterChanged();
    if (isComponentComplete())
        refresh();
}

void BlurredSnapshot::componentComplete() {
    QQuickPaintedItem::componentComplete();
    refresh();
}

void BlurredSnapshot::geometryChange(const QRectF& next, const QRectF& old) {
    QQuickPaintedItem::geometryChange(next, old);
    if (isComponentComplete() && next.size() != old.size())
        refresh();
}

void BlurredSnapshot::refresh() {
    const quint64 generation = ++m_generation;
    if (!m_source || !m_source->window() || m_source->width() <= 0 || m_source->height() <= 0)
        return;
    m_grab = m_source->grabToImage();
    if (!m_grab)
        return;
    connect(m_grab.data(), &QQuickItemGrabResult::ready, this, [this, generation] {
        if (!m_grab || generation != m_generation)
            return;
        QImage picture = m_grab->image();
        m_grab.reset();
        const double sx = m_sigmaX;
        const double sy = m_sigmaY;
        QPointer<BlurredSnapshot> self(this);
        // A full-window picture takes tens of milliseconds to blur: not on the UI thread.
        QThreadPool::globalInstance()->start([self, picture = std::move(picture), sx, sy, generation] {
            QImage blurred = theme::blurImage(picture, sx, sy);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, blurred = std::move(blurred), generation]() mutable {
                    if (self)
                        self->accept(std::move(blurred), generation);
                },
                Qt::QueuedConnection);
        });
    });
}

void BlurredSnapshot::accept(QImage image, quint64 generation) {
    if (generation != m_generation)
        return;
    m_image = std::move(image);
    if (!m_ready) {
        m_ready = true;
        emit readyChanged();
    }
    update();
}

void BlurredSnapshot::paint(QPainter* painter) {
    if (m_image.isNull())
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QRectF(0, 0, width(), height()), m_image);
}

} // namespace varnel::ui
