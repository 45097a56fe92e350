#pragma once
// Maths of the two charts. The line chart shows only the shape of a series: it is rescaled to the full
// width and the upper 70 % of the height and drawn as one smoothed line with a fading fill. The donut
// chart shares a ring among weights, clockwise from the top, with a gap between neighbours.

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>

#include <vector>

namespace varnel::ui::charts {

// ---- line chart

// Each axis mapped onto [0, 1] by its minimum and maximum; NaN results (a flat axis, a NaN coordinate)
// become 0.
std::vector<QPointF> normalize(const std::vector<QPointF>& points);
// Entry by entry from `from` to `to`; entries without a counterpart stand at their target.
std::vector<QPointF> interpolate(const std::vector<QPointF>& from, const std::vector<QPointF>& to, double t);
// The smoothed line through normalised points in a box w wide, with y = 1 at the top and y = 0 at
// drawHeight.
QPainterPath linePath(const std::vector<QPointF>& points, double w, double drawHeight);
// The same line as a polyline: each curve cut into straight pieces about `step` pixels long, which is
// what the painter would draw anyway, without building and flattening a curve path every frame.
std::vector<QPointF> linePolyline(const std::vector<QPointF>& points, double w, double drawHeight,
                                  double step = 3);
// Triangles for the scene graph, colours premultiplied. The fill is a strip from the line down to 4
// below the chart with the gradient from alpha 97 at the top to 15 at the bottom; the stroke is a band
// `width` wide around the polyline with a one-pixel fringe fading out on each side (antialiasing).
struct ColoredVertex {
    float x, y;
    unsigned char r, g, b, a;
};
void fillStrip(const std::vector<QPointF>& line, double h, const QColor& color,
               std::vector<ColoredVertex>& out);
void strokeBand(const std::vector<QPointF>& line, double width, const QColor& color,
                std::vector<ColoredVertex>& vertices, std::vector<quint32>& indices);
// The line closed below the chart's lower edge (4 under a chart h high).
QPainterPath fillPath(const QPainterPath& line, double w, double h);
inline constexpr double kLineDrawShare = 0.7;
inline constexpr double kFillOverhang = 4;

// ---- donut chart

struct DonutEntry {
    double weight = 0; // the value plus one: a value of 0 still takes a share
    QColor color;
    bool operator==(const DonutEntry&) const = default;
};
DonutEntry donutEntry(double value, const QColor& color);

// log10(v) + 1, and 0 below 0.1.
double logTransform(double v);
// Weights moved on the logarithmic scale; lists of different lengths (or an empty target) do not move.
std::vector<DonutEntry> interpolateDonut(const std::vector<DonutEntry>& from,
                                         const std::vector<DonutEntry>& to, double t);

struct DonutArc {
    double start = 0; // radians, 0 pointing right, clockwise on screen
    double sweep = 0;
    QColor color;
};
struct DonutGeometry {
    QPointF centre;
    double diameter = 0; // of the circle the middle of the ring runs on
    double stroke = 0;
    double gap = 0;
    std::vector<DonutArc> arcs; // empty: nothing to draw
};
// The arcs of the entries in a box of `size` with the given stroke width. Nothing is drawn (no arcs)
// when there is nothing to share, when the smaller side is not larger than twice the stroke (the gap
// would be undefined) or when the gaps leave no room for the segments.
DonutGeometry donutGeometry(const std::vector<DonutEntry>& entries, const QSizeF& size, double stroke);

} // namespace varnel::ui::charts
