/*
 * Carries colours between packed sRGB bytes, linear light, XYZ and L*a*b*. One way, the bytes are
 * linearized, multiplied by a matrix into XYZ and bent by labF; the way back goes through labInvF
 * or the inverse matrix and ends in delinearized, which rounds and clamps to bytes. Linear light,
 * Y and L* share a 0..100 scale, so factors of 100 appear wherever a formula wants 0..1. The
 * functions keep no state.
 */
#include "theme/color_math.h"

#include <algorithm>
#include <cmath>

namespace varnel::theme {

namespace {
// The product of these two is exactly 8, so both branches of labF meet at the threshold: (8 + 16)
// / 116 = 6/29, the cube root of kEpsilon.
constexpr double kEpsilon = 216.0 / 24389.0;
constexpr double kKappa = 24389.0 / 27.0;

double labF(double t) {
    return t > kEpsilon ? std::cbrt(t) : (kKappa * t + 16.0) / 116.0;
}
double labInvF(double ft) {
    const double ft3 = ft * ft * ft;
    // The cube is the t that labF would have started from, so testing it against the same
    // threshold picks the matching branch.
    return ft3 > kEpsilon ? ft3 : (116.0 * ft - 16.0) / kKappa;
}
} // namespace

double linearized(int component) {
    const double normalized = component / 255.0;
    // Component 10 (0.0392) falls on the straight part, 11 (0.0431) on the power curve.
    if (normalized <= 0.040449936)
        return normalized / 12.92 * 100.0;
    return std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
}

double trueDelinearized(double linear) {
    const double normalized = linear / 100.0;
    const double d =
        normalized <= 0.0031308 ? normalized * 12.92 : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    return d * 255.0;
}

int delinearized(double linear) {
    // Colours outside the gamut arrive below 0 or above 100. Negative ones take the straight
    // branch, so pow never sees them, and the clamp then brings them to 0.
    return std::clamp(int(std::lround(trueDelinearized(linear))), 0, 255);
}

Argb argbFromLinrgb(const Vec3& l) {
    return argbFromRgb(delinearized(l[0]), delinearized(l[1]), delinearized(l[2]));
}

Vec3 linrgbFromArgb(Argb argb) {
    return {linearized(redOf(argb)), linearized(greenOf(argb)), linearized(blueOf(argb))};
}

Vec3 xyzFromArgb(Argb argb) {
    const Vec3 l = linrgbFromArgb(argb);
    return {0.41233895 * l[0] + 0.35762064 * l[1] + 0.18051042 * l[2],
            0.2126 * l[0] + 0.7152 * l[1] + 0.0722 * l[2],
            0.01932141 * l[0] + 0.11916382 * l[1] + 0.95034478 * l[2]};
}

Argb argbFromXyz(double x, double y, double z) {
    const double r = 3.2413774792388685 * x - 1.5376652402851851 * y - 0.49885366846268053 * z;
    const double g = -0.9691452513005321 * x + 1.8758853451067872 * y + 0.04156585616912061 * z;
    const double b = 0.05562093689691305 * x - 0.20395524564742123 * y + 1.0571799111220335 * z;
    return argbFromLinrgb({r, g, b});
}

double yFromLstar(double lstar) {
    return 100.0 * labInvF((lstar + 16.0) / 116.0);
}
double lstarFromY(double y) {
    return labF(y / 100.0) * 116.0 - 16.0;
}
double lstarFromArgb(Argb argb) {
    return lstarFromY(xyzFromArgb(argb)[1]);
}

Argb argbFromLstar(double lstar) {
    // Equal channels have Y equal to their linear value, since the Y weights sum to 1; L* 50 gives
    // Y 18.42 and component 119.
    const int c = delinearized(yFromLstar(lstar));
    return argbFromRgb(c, c, c);
}

Vec3 labFromArgb(Argb argb) {
    const Vec3 xyz = xyzFromArgb(argb);
    const double fx = labF(xyz[0] / kWhitePointD65[0]);
    const double fy = labF(xyz[1] / kWhitePointD65[1]);
    const double fz = labF(xyz[2] / kWhitePointD65[2]);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

double sanitizeDegrees(double degrees) {
    // fmod keeps the sign, so -30 stays -30 and needs the added turn to become 330.
    degrees = std::fmod(degrees, 360.0);
    if (degrees < 0)
        degrees += 360.0;
    return degrees;
}

int sanitizeDegreesInt(int degrees) {
    degrees %= 360;
    if (degrees < 0)
        degrees += 360;
    return degrees;
}

double differenceDegrees(double a, double b) {
    // Takes the shorter way round: 350 and 10 give 180 - |340 - 180| = 20. Both angles must
    // already lie within one turn.
    return 180.0 - std::abs(std::abs(a - b) - 180.0);
}

double rotationDirection(double from, double to) {
    // From 350 to 10 is -340, sanitized to 20, hence 1; an exact half turn also counts as
    // increasing.
    const double increasing = sanitizeDegrees(to - from);
    return increasing <= 180.0 ? 1.0 : -1.0;
}

double clampDouble(double lo, double hi, double v) {
    return v < lo ? lo : (v > hi ? hi : v);
}
double lerp(double a, double b, double t) {
    return (1.0 - t) * a + t * b;
}

} // namespace varnel::theme
