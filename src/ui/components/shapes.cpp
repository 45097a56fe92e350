/*
 * Draws three kinds of rounded shape with QPainter: a filled box with an optional border, an
 * outline with a gap in its top edge, and a blurred shadow. Property setters ignore an unchanged
 * value; otherwise they store it, announce it through shapeChanged and request a repaint, and
 * paint() works from the fields as they then stand. continuousRect() supplies the geometry for the
 * box, its hit test and the shadow. Only the shadow keeps its result between paints, so its
 * setters must also invalidate that image.
 */
#include "ui/components/shapes.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace varnel::ui {

namespace {

// A corner starts easing this many radii away from the corner point...
constexpr double kReach = 1.28;
// ...with its control points this share of the reach from the corner point.
constexpr double kControl = 0.32;

// With r = 10 the curve leaves the edge 12.8 from the corner and its control points sit 4.096 from
// it. With r = 0 all points fall on the corner, which stays sharp.
void corner(QPainterPath& p, QPointF c, QPointF along1, QPointF along2, double r) {
    // `along1` points from the corner back along the incoming edge, `along2` along the outgoing one.
    p.lineTo(c + along1 * r * kReach);
    // Both control points lie on the edges themselves, so the curve joins each straight side along
    // its own direction, without a kink.
    p.cubicTo(c + along1 * r * kReach * kControl, c + along2 * r * kReach * kControl,
              c + along2 * r * kReach);
}

// The field is written before the signal goes out, so a listener that reads the property back gets
// the new value.
void setIfChanged(QQuickPaintedItem* item, double& field, double v, auto emitChanged) {
    if (field == v)
        return;
    field = v;
    emitChanged();
    item->update();
}

} // namespace

QPainterPath continuousRect(const QRectF& r, double tl, double tr, double br, double bl) {
    // Limits the reach, not just the radius, to half the shorter side, so neighbouring curves
    // cannot overlap: a 100 by 40 box allows 40 / 2 / 1.28 = 15.625, which reaches exactly 20. The
    // outer max keeps the upper bound from going below 0 for a rectangle of negative size, as
    // std::clamp requires.
    const double limit = std::max(0.0, std::min(r.width(), r.height()) / 2.0 / kReach);
    tl = std::clamp(tl, 0.0, limit);
    tr = std::clamp(tr, 0.0, limit);
    br = std::clamp(br, 0.0, limit);
    bl = std::clamp(bl, 0.0, limit);
    QPainterPath p;
    // Runs clockwise from the end of the top-left curve. Each corner() call draws the straight
    // edge leading to it first, and the last one ends back at this point.
    p.moveTo(r.left() + tl * kReach, r.top());
    corner(p, r.topRight(), {-1, 0}, {0, 1}, tr);
    corner(p, r.bottomRight(), {0, -1}, {-1, 0}, br);
    corner(p, r.bottomLeft(), {1, 0}, {0, -1}, bl);
    corner(p, r.topLeft(), {0, 1}, {1, 0}, tl);
    p.closeSubpath();
    return p;
}

SuperellipseBox::SuperellipseBox(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void SuperellipseBox::set(double& field, double v) {
    setIfChanged(this, field, v, [this] { emit shapeChanged(); });
}

void SuperellipseBox::setRadius(double r) {
    // Compares all four corners because radius() reports only the top-left one: after setTl(8) on
    // a square-cornered box it reads 8, yet setRadius(8) still has three corners to change.
    if (m_tl == r && m_tr == r && m_br == r && m_bl == r)
        return;
    m_tl = m_tr = m_br = m_bl = r;
    emit shapeChanged();
    update();
}
void SuperellipseBox::setTl(double r) {
    set(m_tl, r);
}
void SuperellipseBox::setTr(double r) {
    set(m_tr, r);
}
void SuperellipseBox::setBr(double r) {
    set(m_br, r);
}
void SuperellipseBox::setBl(double r) {
    set(m_bl, r);
}
void SuperellipseBox::setBorderWidth(double w) {
    set(m_borderWidth, w);
}

void SuperellipseBox::setColor(const QColor& c) {
    if (c == m_color)
        return;
    m_color = c;
    emit shapeChanged();
    update();
}

void SuperellipseBox::setBorderColor(const QColor& c) {
    if (c == m_borderColor)
        return;
    m_borderColor = c;
    emit shapeChanged();
    update();
}

void SuperellipseBox::paint(QPainter* painter) {
    painter->setRenderHint(QPainter::Antialiasing);
    // A stroke is centred on its path, so the path moves in by half the border to keep the stroke
    // within the item: a border of 2 gives an inset of 1 and covers 0 to 2. A fully transparent
    // border takes no room.
    const double inset = m_borderWidth > 0 && m_borderColor.alpha() > 0 ? m_borderWidth / 2 : 0;
    const QRectF r = QRectF(0, 0, width(), height()).adjusted(inset, inset, -inset, -inset);
    const QPainterPath path = continuousRect(r, m_tl, m_tr, m_br, m_bl);
    painter->setPen(inset > 0 ? QPen(m_borderColor, m_borderWidth) : QPen(Qt::NoPen));
    painter->setBrush(m_color);
    painter->drawPath(path);
}

// Tests the item's full outline without the border inset, so points on the border count as inside.
bool SuperellipseBox::inside(double x, double y) const {
    return continuousRect(QRectF(0, 0, width(), height()), m_tl, m_tr, m_br, m_bl).contains(QPointF(x, y));
}

OutlineBox::OutlineBox(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void OutlineBox::setRadius(double r) {
    setIfChanged(this, m_radius, r, [this] { emit shapeChanged(); });
}
void OutlineBox::setLineWidth(double w) {
    setIfChanged(this, m_lineWidth, w, [this] { emit shapeChanged(); });
}
void OutlineBox::setGapStart(double x) {
    setIfChanged(this, m_gapStart, x, [this] { emit shapeChanged(); });
}
void OutlineBox::setGapWidth(double w) {
    setIfChanged(this, m_gapWidth, w, [this] { emit shapeChanged(); });
}
void OutlineBox::setColor(const QColor& c) {
    if (c == m_color)
        return;
    m_color = c;
    emit shapeChanged();
    update();
}

void OutlineBox::paint(QPainter* painter) {
    painter->setRenderHint(QPainter::Antialiasing);
    const double half = m_lineWidth / 2;
    const QRectF r = QRectF(0, 0, width(), height()).adjusted(half, half, -half, -half);
    QPainterPath path;
    path.addRoundedRect(r, m_radius, m_radius);
    if (m_gapWidth > 0) {
        // Leave the top edge out where the label sits.
        QPainterPath all;
        // The clip is the item grown by 1 on each side, less a strip over the gap. For a line
        // width of 1 the strip runs from y = -1 to 2, covering the top line and its antialiased
        // fringe but not the bottom edge.
        all.addRect(QRectF(-1, -1, width() + 2, height() + 2));
        QPainterPath gap;
        gap.addRect(QRectF(m_gapStart, -1, m_gapWidth, m_lineWidth + 2));
        painter->setClipPath(all.subtracted(gap));
    }
    painter->setPen(QPen(m_color, m_lineWidth));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path);
}

ElevationShadow::ElevationShadow(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void ElevationShadow::setRadius(double r) {
    setIfChanged(this, m_radius, r, [this] {
        // A default QSize is invalid and paint() returns early on empty sizes, so this never
        // matches there and forces a rebuild.
        m_cacheSize = {};
        emit shapeChanged();
    });
}
void ElevationShadow::setBlur(double b) {
    setIfChanged(this, m_blur, b, [this] {
        m_cacheSize = {};
        emit shapeChanged();
    });
}
void ElevationShadow::setColor(const QColor& c) {
    if (c == m_color)
        return;
    m_color = c;
    // The colour is baked into the cached pixels, so changing it needs a rebuild too.
    m_cacheSize = {};
    emit shapeChanged();
    update();
}

namespace {

// Three box-blur passes in each direction approximate a Gaussian of about `radius`.
void blurAlpha(std::vector<float>& a, int w, int h, int radius) {
    if (radius <= 0)
        return;
    std::vector<float> tmp(a.size());
    auto pass = [&](bool horizontal) {
        const int n = horizontal ? w : h, lines = horizontal ? h : w;
        for (int line = 0; line < lines; ++line) {
            auto at = [&](int i) -> float& { return horizontal ? a[line * w + i] : a[i * w + line]; };
            auto out = [&](int i) -> float& { return horizontal ? tmp[line * w + i] : tmp[i * w + line]; };
            // Running sum of the 2 * radius + 1 samples around i. Indices past either end repeat
            // the edge sample, so the divisor stays the same throughout.
            double sum = 0;
            for (int i = -radius; i <= radius; ++i)
                sum += at(std::clamp(i, 0, n - 1));
            for (int i = 0; i < n; ++i) {
                out(i) = float(sum / (2 * radius + 1));
                sum += at(std::min(i + radius + 1, n - 1)) - at(std::max(i - radius, 0));
            }
        }
        // Results go to a second buffer because the window still needs unblurred samples behind i;
        // the swap hands them to the next pass.
        a.swap(tmp);
    };
    for (int k = 0; k < 3; ++k) {
        pass(true);
        pass(false);
    }
}

} // namespace

void ElevationShadow::paint(QPainter* painter) {
    const QSize size(int(std::ceil(width())), int(std::ceil(height())));
    if (size.isEmpty())
        return;
    if (size != m_cacheSize) {
        m_cacheSize = size;
        QImage mask(size, QImage::Format_Alpha8);
        mask.fill(0);
        {
            QPainter p(&mask);
            p.setRenderHint(QPainter::Antialiasing);
            // Leaves room for the blur and shifts the shape down by a quarter of it: a blur of 12
            // gives margins of 12 at the sides, 15 above and 9 below.
            const QRectF shape = QRectF(QPointF(0, 0), QSizeF(size))
                                     .adjusted(m_blur, m_blur + m_blur / 4, -m_blur, -m_blur + m_blur / 4);
            p.fillPath(continuousRect(shape, m_radius, m_radius, m_radius, m_radius), Qt::black);
        }
        std::vector<float> a(size_t(size.width()) * size.height());
        for (int y = 0; y < size.height(); ++y) {
            // Image rows can be padded to a 32-bit boundary, so each is fetched by itself and
            // packed tightly for blurAlpha().
            const uchar* line = mask.constScanLine(y);
            for (int x = 0; x < size.width(); ++x)
                a[size_t(y) * size.width() + x] = line[x] / 255.0f;
        }
        // A blur of 12 gives radius 4, which three passes spread over 12 pixels, the side margin.
        blurAlpha(a, size.width(), size.height(), std::max(1, int(m_blur / 3)));
        m_cache = QImage(size, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < size.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(m_cache.scanLine(y));
            for (int x = 0; x < size.width(); ++x) {
                const double alpha = a[size_t(y) * size.width() + x] * m_color.alphaF();
                // The image format expects colour channels already multiplied by alpha.
                line[x] =
                    qPremultiply(qRgba(m_color.red(), m_color.green(), m_color.blue(), int(alpha * 255)));
            }
        }
    }
    painter->drawImage(QPointF(0, 0), m_cache);
}

} // namespace varnel::ui
