/*
 * Paints two resizable items with QPainter: a star outline built from a point count, and a picture
 * decoded from base64 text. Their setters ignore an unchanged value, store a new one, signal it
 * and ask for a repaint, so painting works from stored state. The star path is rebuilt from the
 * item size on each paint, while the picture is decoded once per source change and then only
 * rescaled.
 */
#include "ui/components/painted_items.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include <cmath>
#include <numbers>

namespace varnel::ui {

StarItem::StarItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void StarItem::setPoints(double p) {
    if (qFuzzyCompare(p, m_points))
        return;
    m_points = p;
    emit pointsChanged();
    update();
}

void StarItem::setColor(const QColor& c) {
    if (c == m_color)
        return;
    m_color = c;
    emit colorChanged();
    update();
}

QPainterPath StarItem::starPath(const QSizeF& size, double points) {
    // Below two tips the step would exceed half a turn, and a count of zero would divide by zero.
    points = std::max(2.0, points);
    const double side = std::min(size.width(), size.height());
    // Squash 0.5: half-way between a square star on the shorter side and one stretched to the box.
    const double rx = (side + (size.width() - side) * 0.5) / 2.0;
    const double ry = (side + (size.height() - side) * 0.5) / 2.0;
    const QPointF c(size.width() / 2.0, size.height() / 2.0);
    const double step = 2.0 * std::numbers::pi / points;
    // A partial tip counts as one more, so 3.5 gives 4. The small subtraction keeps a count a hair
    // above 3 from gaining a fourth tip.
    const int whole = int(std::ceil(points - 1e-9));
    struct V {
        QPointF p;
        double rounding;
    };
    std::vector<V> vs;
    for (int i = 0; i < whole; ++i) {
        const double tipAngle = -std::numbers::pi / 2.0 + i * step;
        // The valley after the last tip sits half-way to the first tip again, so a partial point is
        // a narrower tip and the count changes smoothly.
        const double nextTip =
            (i + 1 < whole) ? tipAngle + step : -std::numbers::pi / 2.0 + 2.0 * std::numbers::pi;
        // With 2.5 points the step is 144 degrees and the tips sit at -90, 54 and 198. The last
        // gap ends at 270, so its valley lands at 234.
        const double valleyAngle = (tipAngle + nextTip) / 2.0;
        vs.push_back({c + QPointF(rx * std::cos(tipAngle), ry * std::sin(tipAngle)), 0.5});
        vs.push_back({c + QPointF(0.8 * rx * std::cos(valleyAngle), 0.8 * ry * std::sin(valleyAngle)), 0.1});
    }
    QPainterPath path;
    const size_t n = vs.size();
    for (size_t i = 0; i < n; ++i) {
        const QPointF a = vs[(i + n - 1) % n].p, v = vs[i].p, b = vs[(i + 1) % n].p;
        // Tips cut 0.25 of each edge and valleys 0.05, so the two cuts on one edge cannot meet.
        const double k = vs[i].rounding * 0.5;
        const QPointF p1 = v + (a - v) * k, p2 = v + (b - v) * k;
        if (i == 0)
            path.moveTo(p1);
        else
            path.lineTo(p1);
        path.quadTo(v, p2);
    }
    path.closeSubpath();
    return path;
}

void StarItem::paint(QPainter* painter) {
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(m_color);
    painter->drawPath(starPath(QSizeF(width(), height()), m_points));
}

InlineImage::InlineImage(QQuickItem* parent) : QQuickPaintedItem(parent) {}

QByteArray InlineImage::base64Part(const QString& text) {
    static const QRegularExpression re(QStringLiteral("base64,(.*)"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return {};
    const QString part = m.captured(1);
    if (part.isEmpty())
        return {};
    const auto result =
        QByteArray::fromBase64Encoding(part.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return {};
    return *result;
}

void InlineImage::setSource(const QString& text) {
    if (text == m_source)
        return;
    m_source = text;
    // Decoded before the signal, so valid() is already current for its handlers. Text that does
    // not decode leaves a null image, which paint() skips.
    m_image = QImage::fromData(base64Part(text));
    emit sourceChanged();
    update();
}

void InlineImage::paint(QPainter* painter) {
    if (m_image.isNull())
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // A 200x100 image in a 100x100 item becomes 100x50, placed 25 down.
    const QSizeF s = m_image.size().scaled(QSizeF(width(), height()).toSize(), Qt::KeepAspectRatio);
    const QRectF target((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height());
    painter->drawImage(target, m_image);
}

} // namespace varnel::ui
