/*
 * Turns mouse presses and drags into hue, saturation and value, and paints the square, the ring
 * and both thumbs from them. The press fixes which region a drag edits until release or loss of
 * the grab. Each position used updates m_hsv and goes through handleChange(), which signals,
 * repaints and passes the colour to the controller. The controller's colour seeds m_hsv a single
 * time, guarded by m_read.
 */
#include "ui/components/palette_item.h"

#include <QCursor>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

#include <numbers>

#include "ui/components/segmented_row_item.h"

namespace varnel::ui {

using namespace palette;

Palette::Palette(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setCursor(Qt::PointingHandCursor);
    setActiveFocusOnTab(true);
}

void Palette::setController(ColorController* c) {
    if (c == m_controller)
        return;
    // Without this, an old controller that lives on would keep triggering repaints here.
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = c;
    if (m_controller)
        connect(m_controller, &ColorController::colorChanged, this, [this] { update(); });
    // Before completion the read is left to componentComplete(). A first controller that arrives
    // later still seeds the pick, but a replacement does not.
    if (isComponentComplete() && !m_read)
        readController();
    emit controllerChanged();
}

void Palette::componentComplete() {
    QQuickPaintedItem::componentComplete();
    readController();
}

void Palette::readController() {
    if (!m_controller || m_read)
        return;
    m_read = true;
    m_hsv = toHsv(m_controller->color());
    emit pickChanged();
    update();
}

// Hit tests and the hue take positions relative to the item centre: in a 200x200 item, (150, 100)
// becomes (50, 0).
QPointF Palette::fromCentre(const QPointF& local) const {
    return local - QPointF(width() / 2, height() / 2);
}

void Palette::handleChange() {
    emit pickChanged();
    update();
    // Picking keeps the controller's current alpha. Since pickChanged went out first, handlers
    // connected directly to it still see the controller's old colour.
    if (m_controller)
        m_controller->setColor(fromHsv(m_hsv, m_controller->color().alpha()));
}

void Palette::mousePressEvent(QMouseEvent* e) {
    forceActiveFocus(Qt::MouseFocusReason);
    const Geometry g(size());
    const QPointF p = fromCentre(e->position());
    const Geometry::Region region = g.regionAt(p);
    m_inSquare = region == Geometry::Region::square;
    m_onRing = region == Geometry::Region::ring;
    if (m_inSquare) {
        g.shadeAt(p, m_hsv.saturation, m_hsv.value);
        handleChange();
    } else if (m_onRing) {
        m_hsv.hue = vectorToHue(p);
        handleChange();
    }
    // A drag that starts on the square or the ring is the palette's, whichever way it goes: a view
    // around it that scrolls must not take it over.
    setKeepMouseGrab(m_inSquare || m_onRing);
    e->accept();
}

void Palette::mouseMoveEvent(QMouseEvent* e) {
    const Geometry g(size());
    const QPointF p = fromCentre(e->position());
    // The flags from the press decide, not the current position, so a square drag that strays over
    // the ring leaves the hue alone.
    if (m_inSquare) {
        m_onRing = false;
        g.shadeAt(p, m_hsv.saturation, m_hsv.value);
        handleChange();
    } else if (m_onRing) {
        m_inSquare = false;
        m_hsv.hue = vectorToHue(p);
        handleChange();
    } else {
        m_inSquare = m_onRing = false;
    }
}

void Palette::mouseReleaseEvent(QMouseEvent*) {
    m_inSquare = m_onRing = false;
    setKeepMouseGrab(false);
}

// The grab can be lost without a release event, so the drag state is cleared here too.
void Palette::mouseUngrabEvent() {
    m_inSquare = m_onRing = false;
    setKeepMouseGrab(false);
}

void Palette::paint(QPainter* painter) {
    const Geometry g(size());
    if (g.innerRadius <= 0)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    const QPointF c = g.centre;

    // Square: white to the pure hue across, then transparent to black downwards.
    const QRectF square(c.x() - g.half, c.y() - g.half, 2 * g.half, 2 * g.half);
    const QPainterPath shape = continuousRect(square, kSquareRadius);
    QLinearGradient across(square.topLeft(), square.topRight());
    across.setColorAt(0, QColor(0xFF, 0xFF, 0xFF));
    across.setColorAt(1, fromHsv({m_hsv.hue, 1, 1}));
    painter->fillPath(shape, across);
    // Black with rising alpha darkens what is already painted: the top edge keeps the first
    // gradient and the bottom edge ends fully black.
    QLinearGradient down(square.topLeft(), square.bottomLeft());
    down.setColorAt(0, QColor::fromRgba(0x00000000));
    down.setColorAt(1, QColor::fromRgba(0xFF000000));
    painter->fillPath(shape, down);

    auto ringedCircle = [painter](const QPointF& at, double radius) {
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(Qt::black, 5));
        painter->drawEllipse(at, radius, radius);
        painter->setPen(QPen(Qt::white, 3));
        painter->drawEllipse(at, radius, radius);
    };
    ringedCircle(g.shadeThumb(m_hsv.saturation, m_hsv.value), 12);

    // Ring: 360 short arcs, each drawn over the one before. Kept as an image until the size changes.
    const double dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // A 200x200 item at ratio 2 needs a 400x400 image. Setting the ratio on the image lets the
    // arcs be drawn in item coordinates.
    const QSize pixels = (size() * dpr).toSize();
    if (m_ring.size() != pixels) {
        m_ring = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_ring.setDevicePixelRatio(dpr);
        m_ring.fill(Qt::transparent);
        QPainter rp(&m_ring);
        rp.setRenderHint(QPainter::Antialiasing);
        const double r = g.middleRadius;
        const QRectF arcBox(c.x() - r, c.y() - r, 2 * r, 2 * r);
        // Arcs advance by 1 degree but span 1.5, so neighbours overlap by half a degree and leave
        // no gaps. drawArc counts sixteenths of a degree, anticlockwise when positive: at i = 90
        // the start is -1432 and the span 24.
        for (int i = 0; i < 360; ++i) {
            QPen pen(fromHsv({double(i), 1, 1}), kRingWidth);
            pen.setCapStyle(Qt::FlatCap);
            rp.setPen(pen);
            // From (i - 0.5) degrees back by 1.5 degrees, clockwise angles on screen.
            rp.drawArc(arcBox, int(std::lround(-(i - 0.5) * 16)), int(std::lround(1.5 * 16)));
        }
    }
    painter->drawImage(QPointF(0, 0), m_ring);

    ringedCircle(g.ringThumb(m_hsv.hue), 14);
}

} // namespace varnel::ui
