/*
 * Converts between packed ARGB values and QColor, and derives the darker, blended and pure-black
 * variants from them.
 */
#include "theme/color_ext.h"

#include <algorithm>

namespace varnel::theme {

QColor toQColor(Argb argb) {
    return QColor::fromRgba(argb);
}
Argb toArgb(const QColor& c) {
    return c.rgba();
}

QString hex(const QColor& c) {
    return QStringLiteral("#%1%2%3")
        .arg(c.red(), 2, 16, QLatin1Char('0'))
        .arg(c.green(), 2, 16, QLatin1Char('0'))
        .arg(c.blue(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

QColor darken(const QColor& c, int amount) {
    if (amount < 1)
        return c;
    if (amount > 100)
        return QColor(0, 0, 0);
    QColor hsl = c.toHsl();
    // Lightness 0.05 darkened by 10 would come to -0.05, outside what fromHslF accepts, so it
    // stops at 0.
    const double l = std::clamp(hsl.lightnessF() - amount / 100.0, 0.0, 1.0);
    QColor out = QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), float(l), c.alphaF());
    return out.toRgb();
}

QColor blendDarken(const QColor& c, bool darkTheme, double t) {
    const QColor target = darkTheme ? QColor(255, 255, 255) : QColor(0, 0, 0);
    // Each channel moves the fraction t of its distance: 200 towards 0 at t = 0.3 gives 140. Alpha
    // moves as well, towards 255, because both targets are opaque.
    auto mix = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
    return QColor(mix(c.red(), target.red()), mix(c.green(), target.green()), mix(c.blue(), target.blue()),
                  mix(c.alpha(), target.alpha()));
}

ColorScheme toPureBlack(const ColorScheme& s, bool on) {
    if (!on)
        return s;
    ColorScheme out = s;
    out.surface = 0xFF000000u;
    // The fixed 5 percent keeps the container tied to the scheme's own colour, while the surface
    // ignores it.
    out.surfaceContainer = toArgb(darken(toQColor(s.surfaceContainer), 5));
    return out;
}

} // namespace varnel::theme
