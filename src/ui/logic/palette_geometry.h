#pragma once
// The colour palette: a hue ring 20 wide around a saturation/value square inscribed 8 inside the
// ring's inner edge. Positions are vectors from the centre, y growing downwards.

#include <QColor>
#include <QPointF>
#include <QSizeF>

namespace varnel::ui::palette {

inline constexpr double kRingWidth = 20;
inline constexpr double kSquareRadius = 4;
inline constexpr double kRingGap = 8;

struct Hsv {
    double hue = 0;        // degrees, [0, 360)
    double saturation = 0; // [0, 1]
    double value = 0;      // [0, 1]
    bool operator==(const Hsv&) const = default;
};

struct Geometry {
    explicit Geometry(const QSizeF& size);
    QPointF centre;
    double outerRadius = 0;  // m / 2
    double middleRadius = 0; // where the ring's thumb runs
    double innerRadius = 0;  // R
    double half = 0;         // q: half the side of the square

    enum class Region { none, square, ring };
    // Square edges are outside; both ring edges are inside.
    Region regionAt(const QPointF& fromCentre) const;
    // Saturation and value of a position, held to the square's sides.
    void shadeAt(const QPointF& fromCentre, double& saturation, double& value) const;
    QPointF shadeThumb(double saturation, double value) const;
    QPointF ringThumb(double hue) const;
};

QPointF hueToVector(const QPointF& centre, double angle, double radius);
// The angle of an offset as a hue in [0, 360).
double vectorToHue(const QPointF& offset);

// The standard conversions; a grey has hue 0 and saturation 0.
Hsv toHsv(const QColor& c);
QColor fromHsv(const Hsv& hsv, int alpha = 255);

} // namespace varnel::ui::palette
