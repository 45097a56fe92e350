#include "ui/logic/charts.h"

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
    if (!(sum > 0) || !std::isfinite(sum))
        return g;
    const double r = std::min(size.width() / 2, size.height() / 2);
    // asin(k / d) needs k / d <= 1, that is a smaller side above twice the stroke; at or below that
    // the ring has no inside and is not drawn.
    if (!(stroke > 0) || !(2 * r > 2 * stroke))
        return g;
    g.diameter = (r - stroke / 2) * 2;
    g.gap = 2 * std::asin(stroke / g.diameter) * 1.2;
    const double available = 2 * std::numbers::pi - double(entries.size()) * g.gap;
    if (!(available > 0))
        return g;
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
