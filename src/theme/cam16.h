#pragma once
// CAM16 colour appearance model under fixed viewing conditions, and HCT (hue and chroma of CAM16,
// tone = L*) with the solver that turns a hue, chroma and tone back into the closest sRGB colour.

#include "theme/color_math.h"

namespace varnel::theme {

// The environment a colour is seen in. The default is the standard one for screens: D65 white,
// an adapting luminance of the mid-grey background, average surround.
struct ViewingConditions {
    double n = 0, aw = 0, nbb = 0, ncb = 0, c = 0, nc = 0;
    Vec3 rgbD{};
    double fl = 0, flRoot = 0, z = 0;

    static ViewingConditions make(const Vec3& whitePoint, double adaptingLuminance, double backgroundLstar,
                                  double surround, bool discountingIlluminant);
    static const ViewingConditions& standard();
};

struct Cam16 {
    double hue = 0, chroma = 0, j = 0, q = 0, m = 0, s = 0;
    double jstar = 0, astar = 0, bstar = 0;

    static Cam16 fromArgb(Argb argb, const ViewingConditions& vc = ViewingConditions::standard());
    // Inverse model: an appearance (J, chroma, hue) back to sRGB.
    static Argb argbFromJch(double j, double chroma, double hue,
                            const ViewingConditions& vc = ViewingConditions::standard());
    double distance(const Cam16& other) const;
};

class Hct {
public:
    Hct() = default;
    static Hct fromArgb(Argb argb);
    // The sRGB colour with this hue and tone whose chroma is nearest the one asked for (it can be lower
    // when the gamut has no such colour); hue and tone are kept as closely as 8 bits allow.
    static Hct from(double hue, double chroma, double tone);

    double hue() const { return m_hue; }
    double chroma() const { return m_chroma; }
    double tone() const { return m_tone; }
    Argb toArgb() const { return m_argb; }

    bool operator==(const Hct& o) const { return m_argb == o.m_argb; }

private:
    double m_hue = 0, m_chroma = 0, m_tone = 0;
    Argb m_argb = 0xFF000000u;
};

// The solver on its own, for callers that only want the ARGB value.
Argb solveToArgb(double hue, double chroma, double tone);

} // namespace varnel::theme
