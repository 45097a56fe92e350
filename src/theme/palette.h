#pragma once
// Tonal palettes (one hue and chroma at every tone), contrast ratios between tones, the rule that
// lifts dark yellow-greens people dislike, and the colour-temperature analysis that picks analogous
// and complementary hues.

#include <map>
#include <vector>

#include "theme/cam16.h"

namespace varnel::theme {

class TonalPalette {
public:
    TonalPalette() = default;
    TonalPalette(double hue, double chroma) : m_hue(hue), m_chroma(chroma) {}
    static TonalPalette fromHct(const Hct& hct) { return TonalPalette(hct.hue(), hct.chroma()); }

    double hue() const { return m_hue; }
    double chroma() const { return m_chroma; }
    Argb tone(double t) const;
    Hct hct(double t) const { return Hct::fromArgb(tone(t)); }

private:
    double m_hue = 0, m_chroma = 0;
    mutable std::map<double, Argb> m_cache;
};

namespace contrast {
double ratioOfTones(double a, double b);
// The tone that reaches `ratio` against `tone` on the lighter (darker) side; -1 when none does.
double lighter(double tone, double ratio);
double darker(double tone, double ratio);
double lighterUnsafe(double tone, double ratio);
double darkerUnsafe(double tone, double ratio);
} // namespace contrast

namespace dislike {
bool isDisliked(const Hct& hct);
Hct fixIfDisliked(const Hct& hct);
} // namespace dislike

class TemperatureCache {
public:
    explicit TemperatureCache(const Hct& input) : m_input(input) {}
    Hct complement();
    std::vector<Hct> analogous(int count = 5, int divisions = 12);
    double relativeTemperature(const Hct& hct);
    static double rawTemperature(const Hct& hct);

private:
    const std::vector<Hct>& hctsByHue();
    const std::vector<Hct>& hctsByTemp();
    double tempOf(const Hct& hct);

    Hct m_input;
    std::vector<Hct> m_byHue, m_byTemp;
};

} // namespace varnel::theme
