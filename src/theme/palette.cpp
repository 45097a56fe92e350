/*
 * Chooses tones and companion colours for a palette. TonalPalette solves a tone to ARGB on first
 * request; the contrast functions work in luminance Y to find a tone that reaches a ratio, and
 * dislike shifts one band of hues to a lighter tone. TemperatureCache builds a wheel of colours at
 * the input's chroma and tone, sorts it by warmth, and uses the two ends as the 0..1 scale on
 * which complement and analogous search. Its lists are built once, so the input must stay the same
 * afterwards.
 */
#include "theme/palette.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace varnel::theme {

Argb TonalPalette::tone(double t) const {
    // Only the tone is the key, so hue and chroma must not change once a tone is cached.
    auto it = m_cache.find(t);
    if (it != m_cache.end())
        return it->second;
    const Argb argb = solveToArgb(m_hue, m_chroma, t);
    m_cache.emplace(t, argb);
    return argb;
}

namespace contrast {

namespace {
double ratioOfYs(double y1, double y2) {
    const double lighterY = std::max(y1, y2), darkerY = std::min(y1, y2);
    // The 5 added to both keeps black from dividing by zero and bounds the ratio at 105 / 5 = 21.
    return (lighterY + 5.0) / (darkerY + 5.0);
}
} // namespace

double ratioOfTones(double a, double b) {
    return ratioOfYs(yFromLstar(clampDouble(0, 100, a)), yFromLstar(clampDouble(0, 100, b)));
}

double lighter(double tone, double ratio) {
    if (tone < 0 || tone > 100)
        return -1;
    const double darkY = yFromLstar(tone);
    // The ratio formula solved for the lighter Y: tone 50 has Y 18.42, so ratio 3 needs 3 * 23.42
    // - 5 = 65.3, about tone 84.6, and 85.0 with the margin added below.
    const double lightY = ratio * (darkY + 5.0) - 5.0;
    const double real = ratioOfYs(lightY, darkY);
    // Shortfalls up to 0.04 are accepted; -1 tells the caller that no tone fits.
    if (real < ratio && std::abs(real - ratio) > 0.04)
        return -1;
    const double v = lstarFromY(lightY) + 0.4;
    return (v < 0 || v > 100) ? -1 : v;
}

double darker(double tone, double ratio) {
    if (tone < 0 || tone > 100)
        return -1;
    const double lightY = yFromLstar(tone);
    // The same formula solved for the darker Y, so ratio must not be 0. A dark start can give a
    // negative Y, whose tone is negative too and ends as -1.
    const double darkY = (lightY + 5.0) / ratio - 5.0;
    const double real = ratioOfYs(lightY, darkY);
    if (real < ratio && std::abs(real - ratio) > 0.04)
        return -1;
    const double v = lstarFromY(darkY) - 0.4;
    return (v < 0 || v > 100) ? -1 : v;
}

double lighterUnsafe(double tone, double ratio) {
    const double v = lighter(tone, ratio);
    // Falls back to the limit even when it misses the ratio: tone 50 at 4.5 gives 100, which
    // reaches only about 4.48.
    return v < 0 ? 100 : v;
}

double darkerUnsafe(double tone, double ratio) {
    const double v = darker(tone, ratio);
    return v < 0 ? 0 : v;
}

} // namespace contrast

namespace dislike {

bool isDisliked(const Hct& hct) {
    // The limits apply to rounded values: hue 89.6 counts as 90, while chroma 16.4 counts as 16
    // and does not qualify.
    const double hue = std::round(hct.hue());
    return hue >= 90.0 && hue <= 111.0 && std::round(hct.chroma()) > 16.0 && std::round(hct.tone()) < 65.0;
}

Hct fixIfDisliked(const Hct& hct) {
    // Tone 70 lies above the tested limit of 65, while hue and requested chroma stay.
    return isDisliked(hct) ? Hct::from(hct.hue(), hct.chroma(), 70.0) : hct;
}

} // namespace dislike

double TemperatureCache::rawTemperature(const Hct& hct) {
    const Vec3 lab = labFromArgb(hct.toArgb());
    const double hue = sanitizeDegrees(std::atan2(lab[2], lab[1]) * 180.0 / std::numbers::pi);
    // Hue and chroma here are those of L*a*b*, not of HCT. The cosine peaks at hue 50 and is
    // lowest at 230; a colour without chroma gets -0.5.
    const double chroma = std::hypot(lab[1], lab[2]);
    return -0.5 +
           0.02 * std::pow(chroma, 1.07) * std::cos(sanitizeDegrees(hue - 50.0) * std::numbers::pi / 180.0);
}

const std::vector<Hct>& TemperatureCache::hctsByHue() {
    if (m_byHue.empty()) {
        // Hue 360 repeats hue 0, giving 361 entries, so a hue of 359.6 that rounds to 360 is still
        // a valid index.
        for (int hue = 0; hue <= 360; ++hue)
            m_byHue.push_back(Hct::from(hue, m_input.chroma(), m_input.tone()));
    }
    return m_byHue;
}

const std::vector<Hct>& TemperatureCache::hctsByTemp() {
    if (m_byTemp.empty()) {
        m_byTemp = hctsByHue();
        // The input joins the list because it may itself be the coldest or warmest; its relative
        // temperature then stays within 0..1.
        m_byTemp.push_back(m_input);
        std::stable_sort(m_byTemp.begin(), m_byTemp.end(),
                         [](const Hct& a, const Hct& b) { return rawTemperature(a) < rawTemperature(b); });
    }
    return m_byTemp;
}

double TemperatureCache::tempOf(const Hct& hct) {
    return rawTemperature(hct);
}

double TemperatureCache::relativeTemperature(const Hct& hct) {
    const double coldest = tempOf(hctsByTemp().front());
    const double range = tempOf(hctsByTemp().back()) - coldest;
    // When all temperatures are equal there is no scale to divide by, so the middle is returned.
    if (range == 0.0)
        return 0.5;
    return (tempOf(hct) - coldest) / range;
}

namespace {
bool isBetween(double angle, double a, double b) {
    // When a is not below b the arc passes through 0: from 350 to 20 contains 355 and 10 but not
    // 180. Both ends count as inside.
    return a < b ? (a <= angle && angle <= b) : (a <= angle || angle <= b);
}
} // namespace

Hct TemperatureCache::complement() {
    const Hct coldest = hctsByTemp().front();
    const Hct warmest = hctsByTemp().back();
    const double coldestHue = coldest.hue(), warmestHue = warmest.hue();
    const double coldestTemp = tempOf(coldest);
    const double range = tempOf(warmest) - coldestTemp;
    // The search runs over the arc between the extremes that does not hold the input, so the
    // answer comes from the other side of the wheel.
    const bool startIsColdestToWarmest = isBetween(m_input.hue(), coldestHue, warmestHue);
    const double startHue = startIsColdestToWarmest ? warmestHue : coldestHue;
    const double endHue = startIsColdestToWarmest ? coldestHue : warmestHue;
    double smallestError = 1000.0;
    Hct answer = hctsByHue()[size_t(std::lround(m_input.hue())) % 361];
    // An input at 0.8 looks for the candidate nearest 0.2; the strict comparison below keeps the
    // first of equal matches.
    const double complementRelativeTemp = 1.0 - relativeTemperature(m_input);
    for (double addend = 0.0; addend <= 360.0; addend += 1.0) {
        const double hue = sanitizeDegrees(startHue + addend);
        if (!isBetween(hue, startHue, endHue))
            continue;
        const Hct candidate = hctsByHue()[size_t(std::lround(hue))];
        const double rel = range == 0.0 ? 0.5 : (tempOf(candidate) - coldestTemp) / range;
        const double error = std::abs(complementRelativeTemp - rel);
        if (error < smallestError) {
            smallestError = error;
            answer = candidate;
        }
    }
    return answer;
}

std::vector<Hct> TemperatureCache::analogous(int count, int divisions) {
    const int startHue = int(std::lround(m_input.hue()));
    const Hct startHct = hctsByHue()[size_t(startHue)];
    double lastTemp = relativeTemperature(startHct);
    std::vector<Hct> all{startHct};

    double absoluteTotal = 0.0;
    // The first pass sums the temperature changes around the wheel, so the second can space the
    // divisions by equal change rather than equal angle.
    for (int i = 0; i < 360; ++i) {
        const Hct hct = hctsByHue()[size_t(sanitizeDegreesInt(startHue + i))];
        const double temp = relativeTemperature(hct);
        absoluteTotal += std::abs(temp - lastTemp);
        lastTemp = temp;
    }

    int hueAddend = 1;
    // A total of 3 over 12 divisions makes a step of 0.25; divisions must not be 0.
    const double tempStep = absoluteTotal / double(divisions);
    double totalDelta = 0.0;
    lastTemp = relativeTemperature(startHct);
    while (int(all.size()) < divisions) {
        const Hct hct = hctsByHue()[size_t(sanitizeDegreesInt(startHue + hueAddend))];
        const double temp = relativeTemperature(hct);
        totalDelta += std::abs(temp - lastTemp);
        double desired = double(all.size()) * tempStep;
        bool satisfied = totalDelta >= desired;
        int indexAddend = 1;
        // One hue can fill several slots when the temperature jumps by more than a step there.
        while (satisfied && int(all.size()) < divisions) {
            all.push_back(hct);
            desired = double(all.size() + indexAddend) * tempStep;
            satisfied = totalDelta >= desired;
            ++indexAddend;
        }
        lastTemp = temp;
        ++hueAddend;
        // After a full turn the last hue fills the remaining slots, which ends the loop with the
        // requested number of divisions.
        if (hueAddend > 360) {
            while (int(all.size()) < divisions)
                all.push_back(hct);
            break;
        }
    }

    std::vector<Hct> answers{m_input};
    const int n = int(all.size());
    // The input sits in the middle: count 5 gives entries n-2 and n-1, the input, then 1 and 2. An
    // even count puts the extra colour after it.
    const int ccwCount = (count - 1) / 2;
    for (int i = 1; i <= ccwCount; ++i) {
        int index = -i;
        // Wraps the index round the wheel, also when count is larger than the number of divisions.
        while (index < 0)
            index += n;
        answers.insert(answers.begin(), all[size_t(index % n)]);
    }
    const int cwCount = count - ccwCount - 1;
    for (int i = 1; i <= cwCount; ++i)
        answers.push_back(all[size_t(i % n)]);
    return answers;
}

} // namespace varnel::theme
