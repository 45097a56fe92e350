#include "ui/components/blurred_snapshot.h"

#include <QCoreApplication>
#include <QPainter>
#include <QThreadPool>

#include <algorithm>

#include "theme/blur.h"
#include "theme/theme.h"

namespace varnel::ui {

BlurredSnapshot::BlurredSnapshot(QQuickItem* parent)
    : QQuickPaintedItem(parent)
    , m_sigmaX(theme::commonFilter().sigmaX)
    , m_sigmaY(theme::commonFilter().sigmaY) {
    // New colours repaint what the picture shows (a theme switched on the sign-in stage, or the
    // system's dark mode changing under a dialog): a picture of the old colours would stay.
    connect(Theme::instance(), &Theme::colorsChanged, this, [this] {
        if (isComponentComplete())
            refresh();
    });
}

namespace {

// A grab still under way belongs to the scene graph until it reports ready: dropping the last
// reference then deletes it under the renderer's feet. It is kept until then and let go afterwards.
// `ready` says the grab has reported already (its signal may still be running): then it goes with
// the next turn of the event loop.
void releaseWhenDone(QSharedPointer<QQuickItemGrabResult> grab, bool ready = false) {
    if (!grab)
        return;
    QQuickItemGrabResult* result = grab.data();
    auto* holder = new QSharedPointer<QQuickItemGrabResult>(std::move(grab));
    if (ready) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [holder] { delete holder; }, Qt::QueuedConnection);
        return;
    }
    QObject::connect(
        result, &QQuickItemGrabResult::ready, QCoreApplication::instance(), [holder] { delete holder; },
        Qt::QueuedConnection);
}

} // namespace

BlurredSnapshot::~BlurredSnapshot() {
    releaseWhenDone(std::move(m_grab));
}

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

void BlurredSnapshot::setMaskStart(double v) {
    if (qFuzzyCompare(v + 1, m_maskStart + 1))
        return;
    m_maskStart = v;
    emit filterChanged();
    if (isComponentComplete())
        refresh();
}

void BlurredSnapshot::setMaskEnd(double v) {
    if (qFuzzyCompare(v + 1, m_maskEnd + 1))
        return;
    m_maskEnd = v;
    emit filterChanged();
    if (isComponentComplete())
        refresh();
}

void BlurredSnapshot::setRadius(double v) {
    if (qFuzzyCompare(v + 1, m_radius + 1))
        return;
    m_radius = v;
    emit filterChanged();
    update();
}

void BlurredSnapshot::applyVerticalMask(QImage& image, double start, double end) {
    if (image.isNull() || qFuzzyCompare(start + 1, end + 1))
        return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int h = image.height();
    for (int y = 0; y < h; ++y) {
        const double f = (y + 0.5) / h;
        const double a = std::clamp((f - start) / (end - start), 0.0, 1.0);
        if (a >= 1)
            continue;
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            // Premultiplied: every channel scales with the alpha.
            line[x] = qRgba(int(qRed(p) * a), int(qGreen(p) * a), int(qBlue(p) * a), int(qAlpha(p) * a));
        }
    }
}

void BlurredSnapshot::componentComplete() {
    QQuickPaintedItem::componentComplete();
    refresh();
}

namespace {
// Pictures taken at most after a change of size, one a frame (each grab draws one): enough for the
// shell, which publishes its size after the frame that measured it and changes its layout then.
constexpr int kFollowPictures = 8;
// The source rests once this many pictures in a row came out alike.
constexpr int kRestingPictures = 2;
} // namespace

void BlurredSnapshot::geometryChange(const QRectF& next, const QRectF& old) {
    QQuickPaintedItem::geometryChange(next, old);
    if (isComponentComplete() && next.size() != old.size()) {
        // What the picture shows may change its layout some frames after its size: until it rests,
        // each frame's picture replaces the last.
        m_follow = kFollowPictures;
        m_restingFor = 0;
        refresh();
    }
}

void BlurredSnapshot::refresh() {
    ++m_generation;
    m_lastPicture = QImage();
    takePicture();
}

void BlurredSnapshot::takePicture() {
    const quint64 generation = m_generation;
    if (!m_source || !m_source->window() || m_source->width() <= 0 || m_source->height() <= 0)
        return;
    releaseWhenDone(std::move(m_grab));
    m_grab = m_source->grabToImage();
    if (!m_grab)
        return;
    const quint64 pictureNumber = ++m_pictures;
    connect(m_grab.data(), &QQuickItemGrabResult::ready, this, [this, generation, pictureNumber] {
        if (!m_grab || generation != m_generation)
            return;
        QImage picture = m_grab->image();
        // Let go once this signal has returned: it must not delete its own sender.
        releaseWhenDone(std::move(m_grab), true);
        const bool alike = !m_lastPicture.isNull() && picture == m_lastPicture;
        m_lastPicture = picture;
        if (m_follow > 0) {
            m_restingFor = alike ? m_restingFor + 1 : 0;
            if (--m_follow > 0 && m_restingFor < kRestingPictures) {
                QMetaObject::invokeMethod(
                    this,
                    [this, generation] {
                        if (generation == m_generation)
                            takePicture();
                    },
                    Qt::QueuedConnection);
            } else {
                m_follow = 0;
                m_restingFor = 0;
            }
        }
        // Kept only to compare the pictures that follow a change of size.
        if (m_follow == 0)
            m_lastPicture = QImage();
        // The same picture again: the one already blurred (or on its way) stands.
        if (alike)
            return;
        const double sx = m_sigmaX;
        const double sy = m_sigmaY;
        const double maskStart = m_maskStart;
        const double maskEnd = m_maskEnd;
        QPointer<BlurredSnapshot> self(this);
        // A full-window picture takes tens of milliseconds to blur: not on the UI thread.
        QThreadPool::globalInstance()->start([self, picture = std::move(picture), sx, sy, maskStart, maskEnd,
                                              generation, pictureNumber] {
            // A wide blur of a picture at half its size, drawn back at full size, looks the same and
            // costs a fraction: the dialog's backdrop is ready within a frame or two.
            const bool halve = std::min(sx, sy) >= 4 && picture.width() >= 64 && picture.height() >= 64;
            const QImage input =
                halve ? picture.scaled(picture.size() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                      : picture;
            QImage blurred = theme::blurImage(input, halve ? sx / 2 : sx, halve ? sy / 2 : sy);
            applyVerticalMask(blurred, maskStart, maskEnd);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, blurred = std::move(blurred), generation, pictureNumber]() mutable {
                    if (self)
                        self->accept(std::move(blurred), generation, pictureNumber);
                },
                Qt::QueuedConnection);
        });
    });
}

void BlurredSnapshot::accept(QImage image, quint64 generation, quint64 picture) {
    // Blurs finish in any order: an older picture never replaces a newer one.
    if (generation != m_generation || picture < m_shownPicture)
        return;
    m_shownPicture = picture;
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
    if (m_radius > 0) {
        // Filled through a brush rather than clipped: a clip path has hard edges, a filled path is
        // anti-aliased.
        QBrush brush(m_image);
        brush.setTransform(QTransform::fromScale(width() / m_image.width(), height() / m_image.height()));
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(brush);
        painter->drawRoundedRect(QRectF(0, 0, width(), height()), m_radius, m_radius);
        return;
    }
    painter->drawImage(QRectF(0, 0, width(), height()), m_image);
}

} // namespace varnel::ui
