/*
 * Converts ARGB colours to CAM16 coordinates and back, and finds a displayable colour for a wanted
 * hue, chroma and tone. ViewingConditions::make works out the constants that both directions
 * share, so a round trip needs the same conditions on both sides. The solver folds the standard
 * conditions into its tables and works under those alone. solveToArgb handles near-greys directly,
 * then tries findResultByJ and falls back to bisectToLimit. Hct::from measures the solved colour
 * again, so its values describe the colour found rather than the one asked for.
 */
#include "theme/cam16.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace varnel::theme {

namespace {

constexpr double kPi = std::numbers::pi;

// XYZ (D65, Y = 100) -> CAM16 cone responses.
constexpr double kM16[3][3] = {
    {0.401288, 0.650173, -0.051461}, {-0.250268, 1.204414, 0.045854}, {-0.002079, 0.048952, 0.953127}};
// The rounded inverse of kM16; a change to one needs the matching change to the other.
constexpr double kM16Inv[3][3] = {{1.8620678, -1.0112547, 0.14918678},
                                  {0.38752654, 0.62144744, -0.00897398},
                                  {-0.01584150, -0.03412294, 1.0499644}};
constexpr double kXyzFromLinrgb[3][3] = {
    {0.41233895, 0.35762064, 0.18051042}, {0.2126, 0.7152, 0.0722}, {0.01932141, 0.11916382, 0.95034478}};
// The same numbers as the middle row of kXyzFromLinrgb. The solver relies on that to compare its
// own Y with the wanted one.
constexpr Vec3 kYFromLinrgb{0.2126, 0.7152, 0.0722};

Vec3 mul(const double m[3][3], const Vec3& v) {
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2],
            m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

double signum(double x) {
    return x < 0 ? -1.0 : (x > 0 ? 1.0 : 0.0);
}

} // namespace

// Derives every constant that depends only on the surroundings. The background tone must be above
// 0, because n is its luminance relative to the white point and nbb divides by a power of n.
ViewingConditions ViewingConditions::make(const Vec3& wp, double la, double backgroundLstar, double surround,
                                          bool discounting) {
    ViewingConditions vc;
    const Vec3 rgbW = mul(kM16, wp);
    const double f = 0.8 + surround / 10.0;
    // The surround picks c piecewise: surround 2 gives f = 1.0 and c = 0.69, surround 1 gives f =
    // 0.9 and c = 0.59, where both branches meet.
    vc.c = f >= 0.9 ? lerp(0.59, 0.69, (f - 0.9) * 10.0) : lerp(0.525, 0.59, (f - 0.8) * 10.0);
    double d = discounting ? 1.0 : f * (1.0 - (1.0 / 3.6) * std::exp((-la - 42.0) / 92.0));
    d = clampDouble(0.0, 1.0, d);
    vc.nc = f;
    // Full adaptation (d = 1) scales the white's cone response to 100; d = 0 leaves the factor at
    // 1.
    for (int i = 0; i < 3; ++i)
        vc.rgbD[i] = d * (100.0 / rgbW[i]) + 1.0 - d;
    const double k = 1.0 / (5.0 * la + 1.0);
    const double k4 = k * k * k * k;
    const double k4F = 1.0 - k4;
    vc.fl = k4 * la + 0.1 * k4F * k4F * std::cbrt(5.0 * la);
    vc.n = yFromLstar(backgroundLstar) / wp[1];
    vc.z = 1.48 + std::sqrt(vc.n);
    vc.nbb = 0.725 / std::pow(vc.n, 0.2);
    vc.ncb = vc.nbb;
    Vec3 rgbA;
    for (int i = 0; i < 3; ++i) {
        const double factor = std::pow(vc.fl * vc.rgbD[i] * rgbW[i] / 100.0, 0.42);
        rgbA[i] = 400.0 * factor / (factor + 27.13);
    }
    // The achromatic response of white. fromArgb divides by it, which puts the white point itself
    // at j = 100.
    vc.aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * vc.nbb;
    vc.flRoot = std::pow(vc.fl, 0.25);
    return vc;
}

const ViewingConditions& ViewingConditions::standard() {
    static const ViewingConditions vc =
        make(kWhitePointD65, 200.0 / kPi * yFromLstar(50.0) / 100.0, 50.0, 2.0, false);
    return vc;
}

// Goes from cone responses through discounting and compression to the opponent axes a and b, whose
// angle is the hue. Lightness, brightness and the chroma measures are then built from the same
// compressed responses.
Cam16 Cam16::fromArgb(Argb argb, const ViewingConditions& vc) {
    const Vec3 xyz = xyzFromArgb(argb);
    const Vec3 rgbC = mul(kM16, xyz);
    Vec3 rgbA;
    for (int i = 0; i < 3; ++i) {
        const double dd = vc.rgbD[i] * rgbC[i];
        const double af = std::pow(vc.fl * std::abs(dd) / 100.0, 0.42);
        // The power is taken of the absolute value and the sign put back, since a negative base
        // with a fractional exponent gives NaN.
        rgbA[i] = signum(dd) * 400.0 * af / (af + 27.13);
    }
    const double a = (11.0 * rgbA[0] - 12.0 * rgbA[1] + rgbA[2]) / 11.0;
    const double b = (rgbA[0] + rgbA[1] - 2.0 * rgbA[2]) / 9.0;
    const double u = (20.0 * rgbA[0] + 20.0 * rgbA[1] + 21.0 * rgbA[2]) / 20.0;
    const double p2 = (40.0 * rgbA[0] + 20.0 * rgbA[1] + rgbA[2]) / 20.0;
    double hue = std::atan2(b, a) * 180.0 / kPi;
    // atan2 answers -180 to 180 degrees; this brings the hue into 0 to below 360.
    hue = hue < 0 ? hue + 360.0 : (hue >= 360.0 ? hue - 360.0 : hue);
    const double hueRadians = hue * kPi / 180.0;
    const double ac = p2 * vc.nbb;
    const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
    const double q = 4.0 / vc.c * std::sqrt(j / 100.0) * (vc.aw + 4.0) * vc.flRoot;
    const double huePrime = hue < 20.14 ? hue + 360.0 : hue;
    const double eHue = 0.25 * (std::cos(huePrime * kPi / 180.0 + 2.0) + 3.8);
    const double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
    const double t = p1 * std::hypot(a, b) / (u + 0.305);
    const double alpha = std::pow(1.64 - std::pow(0.29, vc.n), 0.73) * std::pow(t, 0.9);
    Cam16 cam;
    cam.hue = hue;
    cam.j = j;
    cam.q = q;
    cam.chroma = alpha * std::sqrt(j / 100.0);
    cam.m = cam.chroma * vc.flRoot;
    cam.s = 50.0 * std::sqrt(alpha * vc.c / (vc.aw + 4.0));
    // jstar, astar and bstar are the coordinates in which distance() measures. The lightness curve
    // keeps 0 and 100 in place and lifts the middle: j = 50 gives 85 / 1.35, about 63.
    cam.jstar = (1.0 + 100.0 * 0.007) * j / (1.0 + 0.007 * j);
    const double mstar = 1.0 / 0.0228 * std::log1p(0.0228 * cam.m);
    cam.astar = mstar * std::cos(hueRadians);
    cam.bstar = mstar * std::sin(hueRadians);
    return cam;
}

// Runs fromArgb backwards: chroma to t, j to the achromatic response, then a and b, the cone
// responses and XYZ. It does no gamut search of its own, unlike solveToArgb.
Argb Cam16::argbFromJch(double j, double chroma, double hue, const ViewingConditions& vc) {
    // Guards the division for j = 0. With alpha 0, t and gamma are 0 too, so a and b vanish and
    // the colour is grey.
    const double alpha = (chroma == 0.0 || j == 0.0) ? 0.0 : chroma / std::sqrt(j / 100.0);
    const double t = std::pow(alpha / std::pow(1.64 - std::pow(0.29, vc.n), 0.73), 1.0 / 0.9);
    const double hRad = hue * kPi / 180.0;
    const double eHue = 0.25 * (std::cos(hRad + 2.0) + 3.8);
    const double ac = vc.aw * std::pow(j / 100.0, 1.0 / vc.c / vc.z);
    const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
    const double p2 = ac / vc.nbb;
    const double hSin = std::sin(hRad), hCos = std::cos(hRad);
    const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
    const double a = gamma * hCos, b = gamma * hSin;
    // Solves the definitions of p2, a and b in fromArgb for the three responses. For a grey each
    // is 460 / 1403 of p2, and 2 + 1 + 0.05 = 3.05 times that gives p2 back.
    const Vec3 rgbA{(460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0,
                    (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0,
                    (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0};
    Vec3 rgbF;
    for (int i = 0; i < 3; ++i) {
        // Inverts 400x / (x + 27.13): a response of 200 gives x = 27.13. Responses beyond 400
        // would turn the base negative, and max() keeps pow from returning NaN.
        const double base = std::max(0.0, 27.13 * std::abs(rgbA[i]) / (400.0 - std::abs(rgbA[i])));
        rgbF[i] = signum(rgbA[i]) * (100.0 / vc.fl) * std::pow(base, 1.0 / 0.42) / vc.rgbD[i];
    }
    const Vec3 xyz = mul(kM16Inv, rgbF);
    return argbFromXyz(xyz[0], xyz[1], xyz[2]);
}

// Euclidean distance, compressed by a power so that large differences grow more slowly: 1 becomes
// 1.41 and 10 becomes about 6.
double Cam16::distance(const Cam16& o) const {
    const double dJ = jstar - o.jstar, dA = astar - o.astar, dB = bstar - o.bstar;
    return 1.41 * std::pow(std::sqrt(dJ * dJ + dA * dA + dB * dB), 0.63);
}

// ---- HCT solving ---------------------------------------------------------------------------------
// A colour of given tone lies on the plane Y = const through the linear RGB cube. First try Newton's
// method on J for the exact hue and chroma; when that leaves the gamut, walk the plane's polygon to the
// edge point whose CAM16 hue is the target hue (that is the most chromatic colour of this hue and tone).

namespace {

// Matrices and channel boundaries for the solver, all tied to the standard viewing conditions.
struct SolverTables {
    double scaledDiscountFromLinrgb[3][3];
    double linrgbFromScaledDiscount[3][3];
    double criticalPlanes[255];

    SolverTables() {
        const ViewingConditions& vc = ViewingConditions::standard();
        // linrgb (0..100) -> XYZ -> cone responses -> discounted and scaled by FL/100, so that the
        // adaptation below is a plain power law.
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                for (int k = 0; k < 3; ++k)
                    sum += kM16[r][k] * kXyzFromLinrgb[k][c];
                scaledDiscountFromLinrgb[r][c] = sum * vc.rgbD[r] * vc.fl / 100.0;
            }
        }
        invert(scaledDiscountFromLinrgb, linrgbFromScaledDiscount);
        // Plane i is the linear value, 0 to 100, halfway between the 8-bit channel values i and i
        // + 1, where rounding changes. That makes 255 planes for 256 values.
        for (int i = 0; i < 255; ++i) {
            const double normalized = (i + 0.5) / 255.0;
            criticalPlanes[i] = (normalized <= 0.040449936 ? normalized / 12.92
                                                           : std::pow((normalized + 0.055) / 1.055, 2.4)) *
                                100.0;
        }
    }

    // Cofactors over the determinant, so the matrix must not be singular.
    static void invert(const double m[3][3], double out[3][3]) {
        const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        out[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
        out[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
        out[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
        out[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
        out[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
        out[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
        out[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
        out[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
        out[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    }
};

// Built at the first call, which avoids depending on the order in which static objects are
// initialised.
const SolverTables& tables() {
    static const SolverTables t;
    return t;
}

// Brings an angle into 0 to below 2 pi. The added 8 pi keeps fmod's argument positive for the
// differences used here: -pi/2 becomes 3 pi/2.
double sanitizeRadians(double angle) {
    return std::fmod(angle + kPi * 8.0, kPi * 2.0);
}

// The compression step of Cam16::fromArgb without discounting and FL, which
// scaledDiscountFromLinrgb has already applied.
double chromaticAdaptation(double component) {
    const double af = std::pow(std::abs(component), 0.42);
    return signum(component) * 400.0 * af / (af + 27.13);
}

double inverseChromaticAdaptation(double adapted) {
    const double a = std::abs(adapted);
    const double base = std::max(0.0, 27.13 * a / (400.0 - a));
    return signum(adapted) * std::pow(base, 1.0 / 0.42);
}

// The CAM16 hue of a linear RGB colour in radians, from -pi to pi. The target hue runs from 0 to 2
// pi instead, so hues are compared through areInCyclicOrder and not directly.
double hueOf(const Vec3& linrgb) {
    const Vec3 sd = mul(tables().scaledDiscountFromLinrgb, linrgb);
    const double rA = chromaticAdaptation(sd[0]);
    const double gA = chromaticAdaptation(sd[1]);
    const double bA = chromaticAdaptation(sd[2]);
    const double a = (11.0 * rA - 12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    return std::atan2(b, a);
}

// True when b is met before c on the way up from a, across the wrap as well: for 350, 10 and 30
// degrees the steps are 20 and 40. With c equal to a it is false for every b.
bool areInCyclicOrder(double a, double b, double c) {
    return sanitizeRadians(b - a) < sanitizeRadians(c - a);
}

Vec3 lerpPoint(const Vec3& s, double t, const Vec3& e) {
    return {s[0] + (e[0] - s[0]) * t, s[1] + (e[1] - s[1]) * t, s[2] + (e[2] - s[2]) * t};
}

// The point of the line through source and target that has the given coordinate on one axis: from
// 20 to 60, coordinate 30 gives t = 0.25. The ends must differ on that axis. Two ends of equal Y
// give a point of the same Y, as Y is linear in RGB.
Vec3 setCoordinate(const Vec3& source, double coordinate, const Vec3& target, int axis) {
    const double t = (coordinate - source[axis]) / (target[axis] - source[axis]);
    return lerpPoint(source, t, target);
}

bool isBounded(double x) {
    return 0.0 <= x && x <= 100.0;
}

// The n-th of the 12 points where the plane Y = y may cut an edge of the RGB cube; r < 0 when it misses.
Vec3 nthVertex(double y, int n) {
    const double kR = kYFromLinrgb[0], kG = kYFromLinrgb[1], kB = kYFromLinrgb[2];
    // Each group of four has one free channel (red, then green, then blue), with the other two at
    // the corners 0 or 100. For y = 50, n = 0 needs r = 235 and misses, while n = 4 gives g of
    // about 69.9 and hits.
    const double coordA = n % 4 <= 1 ? 0.0 : 100.0;
    const double coordB = n % 2 == 0 ? 0.0 : 100.0;
    if (n < 4) {
        const double g = coordA, b = coordB, r = (y - g * kG - b * kB) / kR;
        return isBounded(r) ? Vec3{r, g, b} : Vec3{-1, -1, -1};
    }
    if (n < 8) {
        const double b = coordA, r = coordB, g = (y - r * kR - b * kB) / kG;
        return isBounded(g) ? Vec3{r, g, b} : Vec3{-1, -1, -1};
    }
    const double r = coordA, g = coordB, b = (y - r * kR - g * kG) / kB;
    return isBounded(b) ? Vec3{r, g, b} : Vec3{-1, -1, -1};
}

// Finds the two neighbouring corners of the polygon whose hues enclose the target. The corners
// come in no hue order, so each one inside the current arc splits it, and the part holding the
// target is kept.
void bisectToSegment(double y, double targetHue, Vec3& left, Vec3& right) {
    left = {-1, -1, -1};
    right = left;
    double leftHue = 0, rightHue = 0;
    bool initialized = false, uncut = true;
    for (int n = 0; n < 12; ++n) {
        const Vec3 mid = nthVertex(y, n);
        if (mid[0] < 0)
            continue;
        const double midHue = hueOf(mid);
        if (!initialized) {
            left = right = mid;
            leftHue = rightHue = midHue;
            initialized = true;
            continue;
        }
        // After the first corner both ends have the same hue, for which areInCyclicOrder is false.
        // The flag lets the second corner make the first cut of the full circle.
        if (uncut || areInCyclicOrder(leftHue, midHue, rightHue)) {
            uncut = false;
            if (areInCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rightHue = midHue;
            } else {
                left = mid;
                leftHue = midHue;
            }
        }
    }
}

// Plane i lies at i + 0.5 on the 0 to 255 scale. For 10.2 the plane below is 9 (at 9.5) and the
// one above is 10 (at 10.5).
int planeBelow(double x) {
    return int(std::floor(x - 0.5));
}
int planeAbove(double x) {
    return int(std::ceil(x - 0.5));
}

// Narrows the edge found by bisectToSegment one channel at a time, keeping the target hue between
// the ends. The narrowed ends carry over to the next axis.
Vec3 bisectToLimit(double y, double targetHue) {
    Vec3 left, right;
    bisectToSegment(y, targetHue, left, right);
    double leftHue = hueOf(left);
    for (int axis = 0; axis < 3; ++axis) {
        if (left[axis] == right[axis])
            continue;
        int lPlane, rPlane;
        // The planes are rounded outwards, so that they enclose the segment whichever way the
        // channel runs.
        if (left[axis] < right[axis]) {
            lPlane = planeBelow(trueDelinearized(left[axis]));
            rPlane = planeAbove(trueDelinearized(right[axis]));
        } else {
            lPlane = planeAbove(trueDelinearized(left[axis]));
            rPlane = planeBelow(trueDelinearized(right[axis]));
        }
        // The widest span, from -1 to 255, is 256 planes and shrinks to 1 in eight halvings. Those
        // two outer numbers have no table entry, but the middle of planes at least two apart lies
        // strictly between them and so always has one.
        for (int i = 0; i < 8; ++i) {
            if (std::abs(rPlane - lPlane) <= 1)
                break;
            const int mPlane = int(std::floor((lPlane + rPlane) / 2.0));
            const Vec3 mid = setCoordinate(left, tables().criticalPlanes[mPlane], right, axis);
            const double midHue = hueOf(mid);
            if (areInCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rPlane = mPlane;
            } else {
                left = mid;
                leftHue = midHue;
                lPlane = mPlane;
            }
        }
    }
    return {(left[0] + right[0]) / 2.0, (left[1] + right[1]) / 2.0, (left[2] + right[2]) / 2.0};
}

// Newton's method on J; 0 when no in-gamut colour has exactly this hue and chroma.
Argb findResultByJ(double hueRadians, double chroma, double y) {
    const ViewingConditions& vc = ViewingConditions::standard();
    // A starting guess from luminance alone; y = 100 starts at 110.
    double j = std::sqrt(y) * 11.0;
    const double tInnerCoeff = 1.0 / std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    const double eHue = 0.25 * (std::cos(hueRadians + 2.0) + 3.8);
    const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
    const double hSin = std::sin(hueRadians), hCos = std::cos(hueRadians);
    for (int round = 0; round < 5; ++round) {
        const double jNorm = j / 100.0;
        const double alpha = (chroma == 0.0 || j == 0.0) ? 0.0 : chroma / std::sqrt(jNorm);
        const double t = std::pow(alpha * tInnerCoeff, 1.0 / 0.9);
        const double ac = vc.aw * std::pow(jNorm, 1.0 / vc.c / vc.z);
        const double p2 = ac / vc.nbb;
        const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
        const double a = gamma * hCos, b = gamma * hSin;
        const double rA = (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0;
        const double gA = (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0;
        const double bA = (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0;
        const Vec3 scaled{inverseChromaticAdaptation(rA), inverseChromaticAdaptation(gA),
                          inverseChromaticAdaptation(bA)};
        const Vec3 lin = mul(tables().linrgbFromScaledDiscount, scaled);
        // A negative channel lies outside the gamut, so the search is left to bisectToLimit.
        if (lin[0] < 0 || lin[1] < 0 || lin[2] < 0)
            return 0;
        const double fnj = kYFromLinrgb[0] * lin[0] + kYFromLinrgb[1] * lin[1] + kYFromLinrgb[2] * lin[2];
        if (fnj <= 0)
            return 0;
        // The fifth round takes whatever it has reached. The limit of 100.01 below lets a tiny
        // overshoot from rounding pass as in gamut.
        if (round == 4 || std::abs(fnj - y) < 0.002) {
            if (lin[0] > 100.01 || lin[1] > 100.01 || lin[2] > 100.01)
                return 0;
            return argbFromLinrgb(lin);
        }
        // The Newton step treats Y as growing with the square of j, so its slope is 2 * fnj / j.
        // With j = 50, fnj = 20 and y = 18 the next j is 50 - 2 * 50 / 40 = 47.5.
        j = j - (fnj - y) * j / (2.0 * fnj);
    }
    return 0;
}

} // namespace

// The colour of the given hue and tone with the wanted chroma, or with the highest the gamut
// allows when that is out of reach. Hue and tone are kept in preference to chroma.
Argb solveToArgb(double hue, double chroma, double tone) {
    // With almost no chroma, or at black and white, hue makes no visible difference and tone alone
    // decides.
    if (chroma < 0.0001 || tone < 0.0001 || tone > 99.9999)
        return argbFromLstar(tone);
    hue = sanitizeDegrees(hue);
    const double hueRadians = hue / 180.0 * kPi;
    const double y = yFromLstar(tone);
    const Argb exact = findResultByJ(hueRadians, chroma, y);
    if (exact != 0)
        return exact;
    return argbFromLinrgb(bisectToLimit(y, hueRadians));
}

// Hue and chroma come from CAM16, but tone is L*, not the CAM16 j. The kept colour is made opaque.
Hct Hct::fromArgb(Argb argb) {
    const Cam16 cam = Cam16::fromArgb(argb);
    Hct h;
    h.m_hue = cam.hue;
    h.m_chroma = cam.chroma;
    h.m_tone = lstarFromArgb(argb);
    h.m_argb = argb | 0xFF000000u;
    return h;
}

// A chroma beyond the gamut therefore comes back lower than requested, and 8-bit rounding can
// shift all three values slightly.
Hct Hct::from(double hue, double chroma, double tone) {
    return fromArgb(solveToArgb(hue, chroma, tone));
}

} // namespace varnel::theme
