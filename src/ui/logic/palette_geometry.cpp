/*
 * Turns a palette's size into ring and square measurements, reads pointer positions against them,
 * and converts between QColor and hue, saturation and value. Region and shade tests take offsets
 * from the centre, while the thumb functions add the centre back and return positions in the
 * palette's own coordinates. Inside the square shadeThumb undoes shadeAt, so a picked shade puts
 * its thumb back under the pointer.
 */
#include "ui/logic/palette_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace varnel::ui::palette {

Geometry::Geometry(const QSizeF& size) {
    const double m = std::min(size.width(), size.height());
    centre = QPointF(size.width() / 2, size.height() / 2);
    outerRadius = m / 2;
    middleRadius = m / 2 - kRingWidth / 2;
    innerRadius = m / 2 - kRingWidth;
    // Half the diagonal is innerRadius less the gap, which keeps the corners off the ring. For 200
    // by 300, m is 200, innerRadius 80 and half 72 / sqrt2, about 50.9; with m below 56 it turns
    // negative and no position counts as square.
    half = (innerRadius - kRingGap) / std::numbers::sqrt2;
}

Geometry::Region Geometry::regionAt(const QPointF& p) const {
    if (std::abs(p.x()) < half && std::abs(p.y()) < half)
        return Region::square;
    const double d = std::hypot(p.x(), p.y());
    if (innerRadius <= d && d <= innerRadius + kRingWidth)
        return Region::ring;
    return Region::none;
}

void Geometry::shadeAt(const QPointF& p, double& saturation, double& value) const {
    // Dividing by a zero or negative half would give infinite or mirrored shades.
    if (!(half > 0)) {
        saturation = value = 0;
        return;
    }
    saturation = std::clamp(p.x() * 0.5 / half + 0.5, 0.0, 1.0);
    value = std::clamp(0.5 - p.y() * 0.5 / half, 0.0, 1.0);
}

QPointF Geometry::shadeThumb(double saturation, double value) const {
    return QPointF(centre.x() + (saturation - 0.5) * half / 0.5, centre.y() + (0.5 - value) * half / 0.5);
}

QPointF Geometry::ringThumb(double hue) const {
    return hueToVector(centre, (hue + 360) * std::numbers::pi / 180, middleRadius);
}

QPointF hueToVector(const QPointF& centre, double angle, double radius) {
    return centre + QPointF(std::cos(angle) * radius, std::sin(angle) * radius);
}

double vectorToHue(const QPointF& offset) {
    // atan2 can answer below zero, so a turn is added before the remainder: straight up, (0, -1),
    // gives -90 and ends as 270.
    const double h = std::fmod(std::atan2(offset.y(), offset.x()) * 180 / std::numbers::pi + 360, 360.0);
    return h >= 360 ? 0 : h;
}

Hsv toHsv(const QColor& c) {
    const double r = c.redF(), g = c.greenF(), b = c.blueF();
    const double max = std::max({r, g, b}), min = std::min({r, g, b});
    const double delta = max - min;
    double hue = 0;
    if (delta > 0) {
        if (max == r)
            hue = 60 * std::fmod((g - b) / delta, 6.0);
        else if (max == g)
            hue = 60 * ((b - r) / delta + 2);
        else
            hue = 60 * ((r - g) / delta + 4);
    }
    // Red highest with blue above green makes the hue negative: (1, 0, 0.5) gives -30, returned as
    // 330.
    if (hue < 0)
        hue += 360;
    return Hsv{hue, max > 0 ? delta / max : 0.0, max};
}

QColor fromHsv(const Hsv& hsv, int alpha) {
    const double h = std::fmod(std::fmod(hsv.hue, 360.0) + 360.0, 360.0);
    const double chroma = hsv.saturation * hsv.value;
    // Peaks at odd multiples of 60 and falls to zero at even ones; hue 330 at full saturation and
    // value gives 0.5, used as blue below.
    const double secondary = chroma * (1 - std::abs(std::fmod(h / 60, 2.0) - 1));
    const double match = hsv.value - chroma;
    double r = 0, g = 0, b = 0;
    if (h < 60) {
        r = chroma, g = secondary;
    } else if (h < 120) {
        r = secondary, g = chroma;
    } else if (h < 180) {
        g = chroma, b = secondary;
    } else if (h < 240) {
        g = secondary, b = chroma;
    } else if (h < 300) {
        r = secondary, b = chroma;
    } else {
        r = chroma, b = secondary;
    }
    auto channel = [match](double v) { return int(std::lround((v + match) * 255)); };
    return QColor(channel(r), channel(g), channel(b), alpha);
}

} // namespace varnel::ui::palette
