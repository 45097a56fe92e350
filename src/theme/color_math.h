#pragma once
// Colour arithmetic shared by the colour-science code: sRGB transfer functions, CIE XYZ and L*a*b*,
// luminance <-> L* and small angle helpers. Colours are 32-bit ARGB values.

#include <array>
#include <cstdint>

namespace varnel::theme {

using Argb = std::uint32_t;
using Vec3 = std::array<double, 3>;

constexpr Argb argbFromRgb(int r, int g, int b) {
    return 0xFF000000u | (Argb(r & 255) << 16) | (Argb(g & 255) << 8) | Argb(b & 255);
}
constexpr int redOf(Argb c) {
    return int((c >> 16) & 255);
}
constexpr int greenOf(Argb c) {
    return int((c >> 8) & 255);
}
constexpr int blueOf(Argb c) {
    return int(c & 255);
}
constexpr int alphaOf(Argb c) {
    return int((c >> 24) & 255);
}

// 8-bit sRGB component -> linear light scaled to 0..100.
double linearized(int component);
// Linear light 0..100 -> 8-bit sRGB component (rounded and clamped).
int delinearized(double linear);
// Same, without rounding: the exact (fractional) 8-bit position.
double trueDelinearized(double linear);

Argb argbFromLinrgb(const Vec3& linrgb);
Vec3 linrgbFromArgb(Argb argb);

Vec3 xyzFromArgb(Argb argb);
Argb argbFromXyz(double x, double y, double z);

// L* (0..100) <-> relative luminance Y (0..100).
double yFromLstar(double lstar);
double lstarFromY(double y);
double lstarFromArgb(Argb argb);
Argb argbFromLstar(double lstar);

Vec3 labFromArgb(Argb argb);

double sanitizeDegrees(double degrees);
int sanitizeDegreesInt(int degrees);
double differenceDegrees(double a, double b);
double rotationDirection(double from, double to);
double clampDouble(double lo, double hi, double v);
double lerp(double a, double b, double t);

// The D65 white point in XYZ, Y = 100.
constexpr Vec3 kWhitePointD65{95.047, 100.0, 108.883};

} // namespace varnel::theme
