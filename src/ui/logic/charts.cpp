/*
 * Computes the geometry of a line chart and a donut chart without drawing anything. For the line,
 * a series is normalised, may be blended with another, and becomes either a painter path or a
 * polyline; the polyline then feeds fillStrip and strokeBand, which produce coloured vertices. For
 * the donut, values become weights, may be blended on a logarithmic scale, and end as arcs from
 * donutGeometry. The functions share no state, so each result depends on its arguments alone.
 */
#include "ui/logic/charts.h"

#include <QLineF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace varnel::ui::charts {

std::vector<QPointF> normalize(const std::vector<QPointF>& points) {
    if (points.empty())
        return {};
    double minX = points.front().x(), maxX = minX, minY = points.front().y(), maxY = minY;
    for (const QPointF& p : points) {
        // Plain comparisons: a NaN never wins one, so it never becomes a bound.
        if (p.x() < minX)
            minX = p.x();
        if (p.x() > maxX)
            maxX = p.x();
        if (p.y() < minY)
            minY = p.y();
        if (p.y() > maxY)
            maxY = p.y();
    }
    std::vector<QPointF> out;
    out.reserve(points.size());
    for (const QPointF& p : points) {
        double x = (p.x() - minX) / (maxX - minX);
        double y = (p.y() - minY) / (maxY - minY);
        out.emplace_back(std::isnan(x) ? 0.0 : x, std::isnan(y) ? 0.0 : y);
    }
    return out;
}

// The result has the length of `to`: surplus entries of `from` are dropped at once, and new ones
// appear at their target without moving.
std::vector<QPointF> interpolate(const std::vector<QPointF>& from, const std::vector<QPointF>& to, double t) {
    std::vector<QPointF> out;
    out.reserve(to.size());
    for (size_t i = 0; i < to.size(); ++i) {
        if (i < from.size())
            out.emplace_back(from[i].x() * (1 - t) + to[i].x() * t, from[i].y() * (1 - t) + to[i].y() * t);
        else
            out.push_back(to[i]);
    }
    return out;
}

// Inner points serve as control points and the curves meet at the midpoints between them, so the
// line passes near an inner point rather than through it. Each midpoint lies on the straight line
// between two control points, which keeps the joins free of corners. Two points give a plain
// straight line. y is flipped because screen coordinates grow downward.
QPainterPath linePath(const std::vector<QPointF>& p, double w, double h) {
    QPainterPath path;
    if (p.empty())
        return path;
    auto at = [&](double x, double y) { return QPointF(x * w, (1 - y) * h); };
    path.moveTo(at(p[0].x(), p[0].y()));
    for (size_t i = 1; i + 1 < p.size(); ++i) {
        const QPointF& a = p[i];
        const QPointF& b = p[i + 1];
        path.quadTo(at(a.x(), a.y()), at((a.x() + b.x()) / 2, (a.y() + b.y()) / 2));
    }
    const QPointF& last = p.back();
    path.lineTo(at(last.x(), last.y()));
    return path;
}

std::vector<QPointF> linePolyline(const std::vector<QPointF>& p, double w, double h, double step) {
    std::vector<QPointF> out;
    if (p.empty())
        return out;
    auto at = [&](double x, double y) { return QPointF(x * w, (1 - y) * h); };
    out.reserve(p.size() * 2);
    QPointF current = at(p[0].x(), p[0].y());
    out.push_back(current);
    for (size_t i = 1; i + 1 < p.size(); ++i) {
        const QPointF control = at(p[i].x(), p[i].y());
        const QPointF end = at((p[i].x() + p[i + 1].x()) / 2, (p[i].y() + p[i + 1].y()) / 2);
        // The way over the control point is never shorter than the curve, so it serves as a cheap
        // upper estimate: 30 pixels at a step of 3 make 10 pieces. The cap of 64 bounds the vertex
        // count for very long curves.
        const double length = QLineF(current, control).length() + QLineF(control, end).length();
        const int pieces = std::clamp(int(std::ceil(length / step)), 1, 64);
        // Starts at 1 because the curve's first point is already in the list as the end of the
        // piece before.
        for (int k = 1; k <= pieces; ++k) {
            const double t = double(k) / pieces, m = 1 - t;
            out.push_back(current * (m * m) + control * (2 * m * t) + end * (t * t));
        }
        current = end;
    }
    out.push_back(at(p.back().x(), p.back().y()));
    return out;
}

namespace {
// The alpha argument (0 to 255) replaces the colour's own alpha, and the channels are scaled by
// it: a red of 200 at alpha 97 is stored as 76.
ColoredVertex vertex(const QPointF& p, const QColor& c, double alpha) {
    const double a = alpha / 255.0;
    return ColoredVertex{float(p.x()),
                         float(p.y()),
                         static_cast<unsigned char>(std::lround(c.red() * a)),
                         static_cast<unsigned char>(std::lround(c.green() * a)),
                         static_cast<unsigned char>(std::lround(c.blue() * a)),
                         static_cast<unsigned char>(std::lround(alpha))};
}
} // namespace

void fillStrip(const std::vector<QPointF>& line, double h, const QColor& color,
               std::vector<ColoredVertex>& out) {
    out.clear();
    out.reserve(line.size() * 2);
    const double bottom = h + kFillOverhang;
    // The gradient runs from the top of the chart to 4 below it; each vertex takes its height's colour.
    auto alphaAt = [&](double y) { return 97.0 + (15.0 - 97.0) * std::clamp(y / bottom, 0.0, 1.0); };
    // Each point adds a vertex on the line and one straight below it, in the order a triangle
    // strip needs. With h = 96 the bottom is at 100, so a point at y = 50 gets alpha 56.
    for (const QPointF& p : line) {
        out.push_back(vertex(p, color, alphaAt(p.y())));
        out.push_back(vertex(QPointF(p.x(), bottom), color, 15.0));
    }
}

void strokeBand(const std::vector<QPointF>& line, double width, const QColor& color,
                std::vector<ColoredVertex>& vertices, std::vector<quint32>& indices) {
    vertices.clear();
    indices.clear();
    if (line.size() < 2)
        return;
    // Full colour reaches `core` from the middle and fades to nothing at `outer`: a width of 4
    // gives 1.5 and 2.5. Up to a width of 1 the core shrinks to zero and the fringes meet in the
    // middle.
    const double core = std::max(0.0, width / 2 - 0.5), outer = width / 2 + 0.5;
    const double alpha = color.alpha();
    vertices.reserve(line.size() * 4);
    indices.reserve((line.size() - 1) * 18);
    auto normalOf = [](const QPointF& a, const QPointF& b) {
        const QPointF d = b - a;
        const double len = std::hypot(d.x(), d.y());
        return len > 0 ? QPointF(-d.y() / len, d.x() / len) : QPointF(0, 0);
    };
    QPointF lastNormal(0, -1);
    for (size_t i = 0; i < line.size(); ++i) {
        const QPointF in = i > 0 ? normalOf(line[i - 1], line[i]) : QPointF();
        const QPointF out = i + 1 < line.size() ? normalOf(line[i], line[i + 1]) : QPointF();
        QPointF n = in + out;
        double len = std::hypot(n.x(), n.y());
        // The normals cancel when the line turns straight back, and both are zero among repeated
        // points. The incoming normal is used in the first case and the previous point's normal in
        // the second, which avoids a division by zero.
        if (len < 1e-9) {
            n = (i > 0 && (in.x() != 0 || in.y() != 0)) ? in
                                                        : (out.x() != 0 || out.y() != 0 ? out : lastNormal);
            len = 1;
        } else {
            n /= len;
            // Miter: lengthen toward the corner, at most twice, so sharp turns do not spike.
            const QPointF ref = (in.x() != 0 || in.y() != 0) ? in : out;
            // Dividing by this cosine keeps the band's width through a corner: at a right angle it
            // is 0.707, so the offset grows to 1.414 times. The floor of 0.5 sets the limit of
            // two.
            const double cosHalf = std::max(0.5, n.x() * ref.x() + n.y() * ref.y());
            n /= cosHalf;
        }
        lastNormal = n;
        const QPointF p = line[i];
        vertices.push_back(vertex(p + n * outer, color, 0));
        vertices.push_back(vertex(p + n * core, color, alpha));
        vertices.push_back(vertex(p - n * core, color, alpha));
        vertices.push_back(vertex(p - n * outer, color, 0));
    }
    // Neighbouring points have four vertices each, which span three bands (fringe, core, fringe)
    // of two triangles, hence the 18 indices reserved for each segment.
    for (quint32 i = 0; i + 1 < quint32(line.size()); ++i) {
        const quint32 a = i * 4, b = (i + 1) * 4;
        for (quint32 band = 0; band < 3; ++band) {
            indices.insert(indices.end(),
                           {a + band, b + band, a + band + 1, a + band + 1, b + band, b + band + 1});
        }
    }
}

// Goes from the line's end to the lower right, then the lower left, and closes to the start; the
// sides are vertical when the line runs from x = 0 to x = w.
QPainterPath fillPath(const QPainterPath& line, double w, double h) {
    QPainterPath fill = line;
    fill.lineTo(w, h + kFillOverhang);
    fill.lineTo(0, h + kFillOverhang);
    fill.closeSubpath();
    return fill;
}

DonutEntry donutEntry(double value, const QColor& color) {
    return DonutEntry{value + 1, color};
}

// Adding 1 makes the result reach 0 exactly at 0.1, so the cut-off joins without a jump and log
// never sees zero or a negative value.
double logTransform(double v) {
    if (v < 0.1)
        return 0;
    return std::log(v) / std::numbers::ln10 + 1;
}

std::vector<DonutEntry> interpolateDonut(const std::vector<DonutEntry>& from,
                                         const std::vector<DonutEntry>& to, double t) {
    if (to.empty() || to.size() != from.size())
        return to;
    std::vector<DonutEntry> out;
    out.reserve(to.size());
    for (size_t i = 0; i < to.size(); ++i) {
        const double a = logTransform(from[i].weight);
        const double b = logTransform(to[i].weight);
        // Halfway between weights 1 and 100 the logarithms 1 and 3 give s = 2, and the inverse
        // below yields 10 rather than the linear 50.5.
        const double s = a + (b - a) * t;
        const double w = s <= 0 ? 0 : std::pow(10.0, s - 1);
        out.push_back(donutEntry(w, to[i].color));
    }
    return out;
}

DonutGeometry donutGeometry(const std::vector<DonutEntry>& entries, const QSizeF& size, double stroke) {
    DonutGeometry g;
    g.centre = QPointF(size.width() / 2, size.height() / 2);
    g.stroke = stroke;
    if (entries.empty())
        return g;
    double sum = 0;
    for (const DonutEntry& e : entries)
        sum += e.weight;
    // Written as a negation so that a NaN sum is refused too.
    if (!(sum > 0) || !std::isfinite(sum))
        return g;
    const double r = std::min(size.width() / 2, size.height() / 2);
    // asin(k / d) needs k / d <= 1, that is a smaller side above twice the stroke; at or below that
    // the ring has no inside and is not drawn.
    if (!(stroke > 0) || !(2 * r > 2 * stroke))
        return g;
    // Half the stroke is taken off the radius so that the ring's outer edge touches the box
    // instead of crossing it.
    g.diameter = (r - stroke / 2) * 2;
    // The asin term is the angle whose chord on the ring is one stroke long, widened by a fifth. A
    // box of 100 with a stroke of 10 has a diameter of 90 and a gap of about 0.267 radians.
    g.gap = 2 * std::asin(stroke / g.diameter) * 1.2;
    const double available = 2 * std::numbers::pi - double(entries.size()) * g.gap;
    if (!(available > 0))
        return g;
    // Starts half a gap past the top, which centres the gap between the last and the first segment
    // there.
    double angle = -std::numbers::pi / 2 + g.gap / 2;
    for (const DonutEntry& e : entries) {
        const double sweep = e.weight / sum * available;
        if (!(sweep > 0))
            continue;
        g.arcs.push_back(DonutArc{angle, sweep, e.color});
        angle += sweep + g.gap;
    }
    return g;
}

} // namespace varnel::ui::charts
