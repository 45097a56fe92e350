/*
 * Recolours SVG text by plain string replacement, and separately builds a rounded star outline.
 * The star is laid out as a ring of alternating tips and valleys, and each vertex is then cut back
 * and bridged with a quadratic curve.
 */
#include "ui/logic/svg_recolor.h"

namespace varnel::ui {

QString hexRgb(const QColor& c) {
    // rgb() reports full alpha in its top byte, so the mask is what keeps six digits; (0, 0, 10)
    // gives "#00000a" through the zero padding.
    const QRgb rgb = c.rgb();
    return QStringLiteral("#%1").arg(rgb & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

QString recolorSvg(const QString& svg, const IllustrationColors& colors) {
    // The passes run over each other's output. Inserted colours are lower case and every
    // placeholder contains upper-case letters, so a theme colour equal to a later placeholder is
    // not replaced a second time.
    QString out = svg;
    out.replace(QStringLiteral("#E8DEF8"), hexRgb(colors.secondaryContainer), Qt::CaseSensitive);
    out.replace(QStringLiteral("#6750A4"), hexRgb(colors.primary), Qt::CaseSensitive);
    out.replace(QStringLiteral("#FDF7FF"), hexRgb(colors.surface), Qt::CaseSensitive);
    out.replace(QStringLiteral("#C4C7C5"), hexRgb(colors.outlineVariant), Qt::CaseSensitive);
    return out;
}

} // namespace varnel::ui

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace varnel::ui {

QPainterPath roundedStarPath(const QSizeF& box, const StarShape& shape) {
    QPainterPath path;
    const int n = std::max(2, shape.points);
    const double side = std::min(box.width(), box.height());
    // Written as a negation so that a NaN side also returns the empty path.
    if (!(side > 0))
        return path;
    // For a 200 by 100 box the side is 100: squash 0 gives radii 50 and 50, squash 0.5 gives 75
    // and 50, squash 1 gives 100 and 50.
    const double rx = (side + (box.width() - side) * shape.squash) / 2.0;
    const double ry = (side + (box.height() - side) * shape.squash) / 2.0;
    const QPointF c(box.width() / 2.0, box.height() / 2.0);
    const double step = 2.0 * std::numbers::pi / n;
    struct Vertex {
        QPointF p;
        double rounding;
    };
    std::vector<Vertex> vs;
    for (int i = 0; i < n; ++i) {
        // y grows downwards, so minus a quarter turn points up. With 5 points the tips are 72
        // degrees apart and each valley lies 36 degrees after its tip.
        const double tip = -std::numbers::pi / 2.0 + shape.rotation + i * step;
        const double valley = tip + step / 2.0;
        vs.push_back({c + QPointF(rx * std::cos(tip), ry * std::sin(tip)), shape.pointRounding});
        vs.push_back(
            {c + QPointF(shape.innerRatio * rx * std::cos(valley), shape.innerRatio * ry * std::sin(valley)),
             shape.valleyRounding});
    }
    // Each corner is cut back toward its neighbours by half its rounding and bridged with a curve
    // through the corner, so rounding 1 makes the side between two round corners all curve.
    const size_t count = vs.size();
    for (size_t i = 0; i < count; ++i) {
        // Adding count before subtracting keeps the unsigned index from wrapping below zero;
        // vertex 0 gets the last valley as its predecessor.
        const QPointF a = vs[(i + count - 1) % count].p, v = vs[i].p, b = vs[(i + 1) % count].p;
        // At most half of a side is cut from each end, so neighbouring curves can meet at the
        // midpoint but not overlap. Rounding 0 puts p1 and p2 on the corner itself, which leaves
        // it sharp.
        const double k = std::clamp(vs[i].rounding, 0.0, 1.0) * 0.5;
        const QPointF p1 = v + (a - v) * k, p2 = v + (b - v) * k;
        if (i == 0)
            path.moveTo(p1);
        else
            path.lineTo(p1);
        path.quadTo(v, p2);
    }
    // Draws the remaining side, from the end of the last valley's curve back to the start of the
    // first tip's.
    path.closeSubpath();
    return path;
}

} // namespace varnel::ui
