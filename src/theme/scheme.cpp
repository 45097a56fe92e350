/*
 * Turns a seed colour into the colours of the interface roles. A seed and a variant first become a
 * DynamicScheme holding six tonal palettes. A static table of Spec entries gives each role a
 * palette, a preferred tone and its contrast needs, and tone() resolves these against the role's
 * background or partner before the palette supplies the final colour. The table stores functions
 * of the scheme rather than values, so one copy serves light and dark schemes at any contrast
 * level. Resolving is recursive: text depends on its container or accent, which in turn depends on
 * the outermost surface.
 */
#include "theme/scheme.h"

#include <algorithm>
#include <cmath>

// The role table below is written as aggregates that leave trailing fields at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace varnel::theme {

namespace {

// Indexed by the numeric value of Variant, so the order here must follow the enum. variantFromName
// also hard-codes the length 9, which has to change together with this list.
const char* const kVariantNames[] = {"tonalSpot",  "fidelity", "monochrome", "neutral",   "vibrant",
                                     "expressive", "content",  "rainbow",    "fruitSalad"};

// Each rotating variant has its own hue bands: a seed's band picks the rotation of its secondary and
// tertiary hues.
const std::vector<double> kVibrantHues{0, 41, 61, 101, 131, 181, 251, 301, 360};
const std::vector<double> kExpressiveHues{0, 21, 51, 121, 151, 191, 271, 321, 360};

} // namespace

// Matches the exact, case-sensitive name and converts its position to the enum value. An unknown
// or empty name gives nullopt, which leaves the fallback to the caller.
std::optional<Variant> variantFromName(const QString& name) {
    for (int i = 0; i < 9; ++i) {
        if (name == QLatin1String(kVariantNames[i]))
            return Variant(i);
    }
    return std::nullopt;
}

// The value indexes the table directly with no range check, so v must be one of the nine named
// variants.
QString variantName(Variant v) {
    return QString::fromLatin1(kVariantNames[int(v)]);
}

// Finds the band of `hues` that holds the seed's hue and adds the rotation at the same index,
// wrapping the sum. With the vibrant bands, hue 100 lies between 61 and 101, which is index 2, so
// the secondary rotation of 10 gives 110 and the tertiary rotation of 20 gives 120.
double DynamicScheme::rotatedHue(const Hct& source, const std::vector<double>& hues,
                                 const std::vector<double>& rotations) {
    const double sourceHue = source.hue();
    // A single rotation applies to the whole circle and the bands are ignored.
    if (rotations.size() == 1)
        return sanitizeDegrees(sourceHue + rotations[0]);
    const size_t n = std::min(hues.size(), rotations.size());
    // Entry i + 1 is the upper edge of band i, so the last hue only closes the last band and the
    // rotation paired with it is not read.
    for (size_t i = 0; i + 1 < n; ++i) {
        // Both comparisons are strict. A hue equal to a band edge matches no band and is returned
        // without rotation.
        if (hues[i] < sourceHue && sourceHue < hues[i + 1])
            return sanitizeDegrees(sourceHue + rotations[i]);
    }
    return sourceHue;
}

// Only hue and chroma are settled here, as palettes; the tones come later from the role rules,
// which read isDark, contrastLevel, variant and the source again. That is why those inputs are
// stored in the scheme as well.
DynamicScheme DynamicScheme::make(const Hct& source, Variant variant, bool isDark, double contrastLevel) {
    DynamicScheme s;
    s.source = source;
    s.variant = variant;
    s.isDark = isDark;
    s.contrastLevel = contrastLevel;
    const double h = source.hue(), c = source.chroma();
    // The error palette ignores both seed and variant, so it stays coloured even in a monochrome
    // scheme.
    s.error = TonalPalette(25.0, 84.0);
    switch (variant) {
    case Variant::monochrome:
        s.primary = s.secondary = s.tertiary = s.neutral = s.neutralVariant = TonalPalette(h, 0.0);
        break;
    case Variant::neutral:
        s.primary = TonalPalette(h, 12.0);
        s.secondary = TonalPalette(h, 8.0);
        s.tertiary = TonalPalette(h, 16.0);
        s.neutral = TonalPalette(h, 2.0);
        s.neutralVariant = TonalPalette(h, 2.0);
        break;
    case Variant::tonalSpot:
        s.primary = TonalPalette(h, 36.0);
        s.secondary = TonalPalette(h, 16.0);
        s.tertiary = TonalPalette(sanitizeDegrees(h + 60.0), 24.0);
        s.neutral = TonalPalette(h, 6.0);
        s.neutralVariant = TonalPalette(h, 8.0);
        break;
    // Secondary and tertiary look up the same bands with different rotation lists. Each list needs
    // one entry per band edge: rotatedHue stops at the shorter of the two, so a short list would
    // leave the upper hues unrotated.
    case Variant::vibrant:
        s.primary = TonalPalette(h, 200.0);
        s.secondary =
            TonalPalette(rotatedHue(source, kVibrantHues, {18, 15, 10, 12, 15, 18, 15, 12, 12}), 24.0);
        s.tertiary =
            TonalPalette(rotatedHue(source, kVibrantHues, {35, 30, 20, 25, 30, 35, 30, 25, 25}), 32.0);
        s.neutral = TonalPalette(h, 10.0);
        s.neutralVariant = TonalPalette(h, 12.0);
        break;
    // Here even the primary leaves the seed's hue. Seed hue 200 gives primary 440, wrapped to 80;
    // it falls in the 191 to 271 band, so secondary turns by 90 to 290 and tertiary by 15 to 215.
    case Variant::expressive:
        s.primary = TonalPalette(sanitizeDegrees(h + 240.0), 40.0);
        s.secondary =
            TonalPalette(rotatedHue(source, kExpressiveHues, {45, 95, 45, 20, 45, 90, 45, 45, 45}), 24.0);
        s.tertiary =
            TonalPalette(rotatedHue(source, kExpressiveHues, {120, 120, 20, 45, 20, 15, 20, 120, 120}), 32.0);
        s.neutral = TonalPalette(sanitizeDegrees(h + 15.0), 8.0);
        s.neutralVariant = TonalPalette(sanitizeDegrees(h + 15.0), 12.0);
        break;
    case Variant::fidelity:
    // The braces give `temps` its own scope; without them the later case labels would jump past
    // its initialisation, which C++ does not allow.
    case Variant::content: {
        s.primary = TonalPalette(h, c);
        // Subtracting 32 wins for chroma above 64 and halving wins below it, so a dull seed never
        // yields a negative chroma: 80 gives 48, while 40 gives 20 rather than 8.
        s.secondary = TonalPalette(h, std::max(c - 32.0, c * 0.5));
        TemperatureCache temps(source);
        // The two variants differ only in this hue: fidelity takes the complement, content the
        // last of three analogous colours.
        const Hct third = variant == Variant::fidelity ? temps.complement() : temps.analogous(3, 6).back();
        // fromHct keeps the hue and chroma of the corrected colour but drops its tone, so the
        // tertiaryContainer rule has to run the dislike check again at the tone it uses.
        s.tertiary = TonalPalette::fromHct(dislike::fixIfDisliked(third));
        s.neutral = TonalPalette(h, c / 8.0);
        s.neutralVariant = TonalPalette(h, c / 8.0 + 4.0);
        break;
    }
    case Variant::rainbow:
        s.primary = TonalPalette(h, 48.0);
        s.secondary = TonalPalette(h, 16.0);
        s.tertiary = TonalPalette(sanitizeDegrees(h + 60.0), 24.0);
        s.neutral = TonalPalette(h, 0.0);
        s.neutralVariant = TonalPalette(h, 0.0);
        break;
    case Variant::fruitSalad:
        // The subtraction can go below zero, hence the wrap: seed hue 30 gives -20, which becomes
        // 340.
        s.primary = TonalPalette(sanitizeDegrees(h - 50.0), 48.0);
        s.secondary = TonalPalette(sanitizeDegrees(h - 50.0), 36.0);
        s.tertiary = TonalPalette(h, 36.0);
        s.neutral = TonalPalette(h, 10.0);
        s.neutralVariant = TonalPalette(h, 16.0);
        break;
    }
    return s;
}

// ---- Role rules ----------------------------------------------------------------------------------
// Each role has a palette, a preferred tone, and optionally a background it must contrast with (by a
// ratio that grows with the contrast level) and a partner it must keep a tone distance from.

namespace {

// Four values fixed at contrast levels -1, 0, 0.5 and 1, with straight lines between them and flat
// ends outside. For {3, 4.5, 7, 11}, level 0.25 is halfway from normal to medium and gives 5.75.
// The role table uses it for contrast ratios and also, in the surface roles, for tones.
struct ContrastCurve {
    double low, normal, medium, high;
    double get(double level) const {
        if (level <= -1.0)
            return low;
        if (level < 0.0)
            return lerp(low, normal, level + 1.0);
        if (level < 0.5)
            return lerp(normal, medium, level / 0.5);
        if (level < 1.0)
            return lerp(medium, high, (level - 0.5) / 0.5);
        return high;
    }
};

// Both partners carry the same Pair in the same order. tone() works out both tones whichever
// partner is asked for and returns the matching half, so the two answers agree only while the
// entries are identical.
struct Pair {
    Role a, b; // a is the container, b the accent; the container stays nearer the background
};

// `tone` is the preferred tone before any contrast rule, not the final one. A curve without a
// background means the role is measured against the scheme's highest surface; with neither of them
// and no pair, the preferred tone is final.
struct Spec {
    const TonalPalette& (*palette)(const DynamicScheme&);
    double (*tone)(const DynamicScheme&);
    bool isBackground = false;
    std::optional<Role> background;
    std::optional<ContrastCurve> curve;
    std::optional<Pair> pair;
};

bool isFidelity(const DynamicScheme& s) {
    return s.variant == Variant::fidelity || s.variant == Variant::content;
}
bool isMono(const DynamicScheme& s) {
    return s.variant == Variant::monochrome;
}

// The palette accessors return references into the scheme, so a result must not outlive the scheme
// passed in.
const TonalPalette& pPrimary(const DynamicScheme& s) {
    return s.primary;
}
const TonalPalette& pSecondary(const DynamicScheme& s) {
    return s.secondary;
}
const TonalPalette& pTertiary(const DynamicScheme& s) {
    return s.tertiary;
}
const TonalPalette& pNeutral(const DynamicScheme& s) {
    return s.neutral;
}
const TonalPalette& pNeutralVariant(const DynamicScheme& s) {
    return s.neutralVariant;
}
const TonalPalette& pError(const DynamicScheme& s) {
    return s.error;
}

// Picks the surface that is hardest to stand out from: the lightest of the surface and container
// tones in a dark scheme, the darkest in a light one. Both roles must stay free of a curve, a
// background and a pair, because tone() resolves them while resolving others and would otherwise
// recurse without end.
Role highestSurface(const DynamicScheme& s) {
    return s.isDark ? Role::surfaceBright : Role::surfaceDim;
}

// The tone is rounded first, so 59.4 still asks for light text while 59.5 counts as 60 and asks
// for dark.
bool tonePrefersLightForeground(double tone) {
    return std::round(tone) < 60.0;
}

// Computes a candidate on each side of the background and measures what each one really achieves,
// since a candidate may miss the requested ratio. The preferred side wins if it reaches the ratio
// or does at least as well as the other. When neither side gets there, the result is a best effort
// and callers receive less contrast than they asked for.
double foregroundTone(double bgTone, double ratio) {
    const double lighterTone = contrast::lighterUnsafe(bgTone, ratio);
    const double darkerTone = contrast::darkerUnsafe(bgTone, ratio);
    const double lighterRatio = contrast::ratioOfTones(lighterTone, bgTone);
    const double darkerRatio = contrast::ratioOfTones(darkerTone, bgTone);
    if (tonePrefersLightForeground(bgTone)) {
        // When both sides fall short by nearly the same amount, a light foreground is kept on a
        // background that prefers one, even if dark scores slightly higher.
        const bool negligible =
            std::abs(lighterRatio - darkerRatio) < 0.1 && lighterRatio < ratio && darkerRatio < ratio;
        return (lighterRatio >= ratio || lighterRatio >= darkerRatio || negligible) ? lighterTone
                                                                                    : darkerTone;
    }
    return (darkerRatio >= ratio || darkerRatio >= lighterRatio) ? darkerTone : lighterTone;
}

// Searches from `tone` towards darker (or lighter) tones for the first one that carries the palette's
// chroma, so that a fidelity container keeps the seed's colourfulness.
double findDesiredChromaByTone(double hue, double chroma, double tone, bool byDecreasingTone) {
    // If the starting tone already carries the full chroma, it is returned unchanged.
    double answer = tone;
    Hct closest = Hct::from(hue, chroma, tone);
    if (closest.chroma() < chroma) {
        double peak = closest.chroma();
        while (closest.chroma() < chroma) {
            answer += byDecreasingTone ? -1.0 : 1.0;
            const Hct candidate = Hct::from(hue, chroma, answer);
            // A drop below the best chroma seen so far means the peak has been passed and further
            // steps would lose colour, so the walk ends at the current tone.
            if (peak > candidate.chroma())
                break;
            // A chroma within 0.4 of the target counts as reached; whole-tone steps would rarely
            // hit it exactly.
            if (std::abs(candidate.chroma() - chroma) < 0.4)
                break;
            if (std::abs(candidate.chroma() - chroma) < std::abs(closest.chroma() - chroma))
                closest = candidate;
            peak = std::max(peak, candidate.chroma());
        }
    }
    return answer;
}

// Declared early because some tone functions in makeSpec look up another role's entry.
const Spec& spec(Role role);

double tone(const DynamicScheme& s, Role role);

Spec makeSpec(Role role) {
    using R = Role;
    // The four numbers are contrast ratios at levels -1, 0, 0.5 and 1. Any two tones have a ratio
    // of at least 1, so containerCurve asks nothing of a container until the level rises above 0.
    const ContrastCurve onCurve{4.5, 7, 11, 21}, accentCurve{3, 4.5, 7, 7}, containerCurve{1, 1, 3, 4.5},
        onContainerCurve{3, 4.5, 7, 11};
    switch (role) {
    case R::background:
    case R::surface:
        return {pNeutral, [](const DynamicScheme& s) { return s.isDark ? 6.0 : 98.0; }, true};
    case R::onBackground:
        return {pNeutral, [](const DynamicScheme& s) { return s.isDark ? 90.0 : 10.0; }, false, R::background,
                ContrastCurve{3, 3, 4.5, 7}};
    case R::surfaceDim:
        return {pNeutral,
                [](const DynamicScheme& s) {
                    return s.isDark ? 6.0 : ContrastCurve{87, 87, 80, 75}.get(s.contrastLevel);
                },
                true};
    case R::surfaceBright:
        return {pNeutral,
                [](const DynamicScheme& s) {
                    return s.isDark ? ContrastCurve{24, 24, 29, 34}.get(s.contrastLevel) : 98.0;
                },
                true};
    case R::surfaceContainerLowest:
        return {pNeutral,
                [](const DynamicScheme& s) {
                    return s.isDark ? ContrastCurve{4, 4, 2, 0}.get(s.contrastLevel) : 100.0;
                },
                true};
    case R::surfaceContainerLow:
        return {pNeutral,
                [](const DynamicScheme& s) {
                    return s.isDark ? ContrastCurve{10, 10, 11, 12}.get(s.contrastLevel)
                                    : ContrastCurve{96, 96, 96, 95}.get(s.contrastLevel);
                },
                true};
    case R::surfaceContainer:
        return {pNeutral,
                [](const DynamicScheme& s) {
                    return s.isDark ? ContrastCurve{12, 12, 16, 20}.get(s.contrastLevel)
                                    : ContrastCurve{94, 94, 92, 90}.get(s.contrastLevel);
                },
                true};
    case R::surfaceContainerHigh:
        return {pNeutral,
                [](const DynamicScheme& s) {
                    return s.isDark ? ContrastCurve{17, 17, 21, 25}.get(s.contrastLevel)
                                    : ContrastCurve{92, 92, 88, 85}.get(s.contrastLevel);
                },
                true};
    case R::surfaceContainerHighest:
        return {pNeutral,
                [](const DynamicScheme& s) {
                    return s.isDark ? ContrastCurve{22, 22, 26, 30}.get(s.contrastLevel)
                                    : ContrastCurve{90, 90, 84, 80}.get(s.contrastLevel);
                },
                true};
    // No background is named, so backgroundOf supplies surfaceBright in dark schemes and
    // surfaceDim in light ones. onBackground, by contrast, is measured against the background role
    // itself.
    case R::onSurface:
        return {pNeutral, [](const DynamicScheme& s) { return s.isDark ? 90.0 : 10.0; }, false, std::nullopt,
                onCurve};
    case R::surfaceVariant:
        return {pNeutralVariant, [](const DynamicScheme& s) { return s.isDark ? 30.0 : 90.0; }, true};
    case R::onSurfaceVariant:
        return {pNeutralVariant, [](const DynamicScheme& s) { return s.isDark ? 80.0 : 30.0; }, false,
                std::nullopt, onContainerCurve};
    case R::inverseSurface:
        return {pNeutral, [](const DynamicScheme& s) { return s.isDark ? 90.0 : 20.0; }};
    case R::inverseOnSurface:
        return {pNeutral, [](const DynamicScheme& s) { return s.isDark ? 20.0 : 95.0; }, false,
                R::inverseSurface, onCurve};
    case R::outline:
        return {pNeutralVariant, [](const DynamicScheme& s) { return s.isDark ? 60.0 : 50.0; }, false,
                std::nullopt, ContrastCurve{1.5, 3, 4.5, 7}};
    case R::outlineVariant:
        return {pNeutralVariant, [](const DynamicScheme& s) { return s.isDark ? 30.0 : 80.0; }, false,
                std::nullopt, containerCurve};
    case R::shadow:
    case R::scrim:
        return {pNeutral, [](const DynamicScheme&) { return 0.0; }};
    // Shares the primary palette but has no curve or pair, so it stays at 80 or 40 even where
    // contrast rules move primary.
    case R::surfaceTint:
        return {pPrimary, [](const DynamicScheme& s) { return s.isDark ? 80.0 : 40.0; }, true};

    case R::primary:
        return {pPrimary,
                [](const DynamicScheme& s) {
                    return isMono(s) ? (s.isDark ? 100.0 : 0.0) : (s.isDark ? 80.0 : 40.0);
                },
                true,
                std::nullopt,
                accentCurve,
                Pair{R::primaryContainer, R::primary}};
    case R::onPrimary:
        return {pPrimary,
                [](const DynamicScheme& s) {
                    return isMono(s) ? (s.isDark ? 10.0 : 90.0) : (s.isDark ? 20.0 : 100.0);
                },
                false, R::primary, onCurve};
    case R::primaryContainer:
        return {pPrimary,
                [](const DynamicScheme& s) {
                    // Fidelity and content keep the seed's own tone, so this container can start
                    // anywhere from 0 to 100. The spacing and mid-tone steps in tone() then matter
                    // far more than with the fixed 30 and 90.
                    if (isFidelity(s))
                        return s.source.tone();
                    if (isMono(s))
                        return s.isDark ? 85.0 : 25.0;
                    return s.isDark ? 30.0 : 90.0;
                },
                true,
                std::nullopt,
                containerCurve,
                Pair{R::primaryContainer, R::primary}};
    case R::onPrimaryContainer:
        return {pPrimary,
                [](const DynamicScheme& s) {
                    // Measured against the container's preferred tone, not the tone the contrast
                    // rules moved it to: the text's own contrast step below covers the move.
                    if (isFidelity(s))
                        return foregroundTone(spec(Role::primaryContainer).tone(s), 4.5);
                    if (isMono(s))
                        return s.isDark ? 0.0 : 100.0;
                    return s.isDark ? 90.0 : 30.0;
                },
                false, R::primaryContainer, onContainerCurve};
    case R::inversePrimary:
        return {pPrimary, [](const DynamicScheme& s) { return s.isDark ? 40.0 : 80.0; }, false,
                R::inverseSurface, accentCurve};

    case R::secondary:
        return {pSecondary,  [](const DynamicScheme& s) { return s.isDark ? 80.0 : 40.0; },
                true,        std::nullopt,
                accentCurve, Pair{R::secondaryContainer, R::secondary}};
    case R::onSecondary:
        return {pSecondary,
                [](const DynamicScheme& s) {
                    return isMono(s) ? (s.isDark ? 10.0 : 100.0) : (s.isDark ? 20.0 : 100.0);
                },
                false, R::secondary, onCurve};
    case R::secondaryContainer:
        return {pSecondary,
                [](const DynamicScheme& s) {
                    const double initial = s.isDark ? 30.0 : 90.0;
                    if (isMono(s))
                        return s.isDark ? 30.0 : 85.0;
                    if (!isFidelity(s))
                        return initial;
                    // The search runs away from the starting extreme: upwards from 30 in dark
                    // schemes, downwards from 90 in light ones.
                    return findDesiredChromaByTone(s.secondary.hue(), s.secondary.chroma(), initial,
                                                   !s.isDark);
                },
                true,
                std::nullopt,
                containerCurve,
                Pair{R::secondaryContainer, R::secondary}};
    case R::onSecondaryContainer:
        return {pSecondary,
                [](const DynamicScheme& s) {
                    if (isMono(s))
                        return s.isDark ? 90.0 : 10.0;
                    if (!isFidelity(s))
                        return s.isDark ? 90.0 : 30.0;
                    return foregroundTone(spec(Role::secondaryContainer).tone(s), 4.5);
                },
                false, R::secondaryContainer, onContainerCurve};

    case R::tertiary:
        return {pTertiary,
                [](const DynamicScheme& s) {
                    return isMono(s) ? (s.isDark ? 90.0 : 25.0) : (s.isDark ? 80.0 : 40.0);
                },
                true,
                std::nullopt,
                accentCurve,
                Pair{R::tertiaryContainer, R::tertiary}};
    case R::onTertiary:
        return {pTertiary,
                [](const DynamicScheme& s) {
                    return isMono(s) ? (s.isDark ? 10.0 : 90.0) : (s.isDark ? 20.0 : 100.0);
                },
                false, R::tertiary, onCurve};
    case R::tertiaryContainer:
        return {pTertiary,
                [](const DynamicScheme& s) {
                    // These values sit just outside the 50 to 59 range that tone() moves
                    // containers out of.
                    if (isMono(s))
                        return s.isDark ? 60.0 : 49.0;
                    if (!isFidelity(s))
                        return s.isDark ? 30.0 : 90.0;
                    // Takes the tertiary hue at the seed's tone and keeps only the tone of the
                    // corrected colour, which is higher than the seed's when the colour was a
                    // disliked one.
                    return dislike::fixIfDisliked(s.tertiary.hct(s.source.tone())).tone();
                },
                true,
                std::nullopt,
                containerCurve,
                Pair{R::tertiaryContainer, R::tertiary}};
    case R::onTertiaryContainer:
        return {pTertiary,
                [](const DynamicScheme& s) {
                    if (isMono(s))
                        return s.isDark ? 0.0 : 100.0;
                    if (!isFidelity(s))
                        return s.isDark ? 90.0 : 30.0;
                    return foregroundTone(spec(Role::tertiaryContainer).tone(s), 4.5);
                },
                false, R::tertiaryContainer, onContainerCurve};

    case R::error:
        return {pError,      [](const DynamicScheme& s) { return s.isDark ? 80.0 : 40.0; },
                true,        std::nullopt,
                accentCurve, Pair{R::errorContainer, R::error}};
    case R::onError:
        return {pError, [](const DynamicScheme& s) { return s.isDark ? 20.0 : 100.0; }, false, R::error,
                onCurve};
    case R::errorContainer:
        return {pError,         [](const DynamicScheme& s) { return s.isDark ? 30.0 : 90.0; },
                true,           std::nullopt,
                containerCurve, Pair{R::errorContainer, R::error}};
    case R::onErrorContainer:
        return {pError,
                [](const DynamicScheme& s) {
                    return isMono(s) ? (s.isDark ? 90.0 : 10.0) : (s.isDark ? 90.0 : 30.0);
                },
                false, R::errorContainer, onContainerCurve};
    }
    // Reached only by a value with no case above; it gives a mid grey-side tone that no contrast
    // rule adjusts.
    return {pNeutral, [](const DynamicScheme&) { return 50.0; }};
}

// Built on first use and indexed by the role's number, so roles must run from 0 with surfaceTint
// last; a role numbered after it would read past the end. makeSpec may refer to spec() only inside
// the tone functions, which run later: calling it while the table is being built would re-enter
// this initialisation.
const Spec& spec(Role role) {
    static const std::vector<Spec> specs = [] {
        std::vector<Spec> v;
        for (int i = 0; i <= int(Role::surfaceTint); ++i)
            v.push_back(makeSpec(Role(i)));
        return v;
    }();
    return specs[size_t(role)];
}

// Roles whose background is "the highest surface" name it per scheme, so it is resolved here.
std::optional<Role> backgroundOf(const DynamicScheme& s, Role role, const Spec& sp) {
    if (sp.background)
        return sp.background;
    if (sp.curve)
        return highestSurface(s);
    return std::nullopt;
}

// Gives the final tone of a role. Paired roles are solved together against the highest surface;
// others start from their preferred tone and move only if it lacks contrast with their background.
// Backgrounds are resolved by the same function, so a new table entry must not create a cycle.
double tone(const DynamicScheme& s, Role role) {
    const Spec& sp = spec(role);
    const bool decreasing = s.contrastLevel < 0;
    const std::optional<Role> bgRole = backgroundOf(s, role, sp);

    if (sp.pair) {
        const Spec& a = spec(sp.pair->a);
        const Spec& b = spec(sp.pair->b);
        const double bgTone = tone(s, highestSurface(s));
        // Containers stay nearer the background, accents move away from it.
        const Role nearerRole = sp.pair->a, fartherRole = sp.pair->b;
        const Spec& nearer = a;
        const Spec& farther = b;
        const bool amNearer = role == nearerRole;
        (void)fartherRole;
        // Direction in which accents move away from the surface: lighter in dark schemes, darker
        // in light ones. Multiplying by it lets one comparison serve both.
        const double dir = s.isDark ? 1.0 : -1.0;
        // Both partners need a curve, because it is dereferenced without a check.
        const double nContrast = nearer.curve->get(s.contrastLevel);
        const double fContrast = farther.curve->get(s.contrastLevel);
        const double nInitial = nearer.tone(s);
        double nTone = contrast::ratioOfTones(bgTone, nInitial) >= nContrast
                           ? nInitial
                           : foregroundTone(bgTone, nContrast);
        const double fInitial = farther.tone(s);
        double fTone = contrast::ratioOfTones(bgTone, fInitial) >= fContrast
                           ? fInitial
                           : foregroundTone(bgTone, fContrast);
        // Below normal contrast the preferred tones may stand out more than wanted, so both are
        // replaced by tones aimed at the lower ratios.
        if (decreasing) {
            nTone = foregroundTone(bgTone, nContrast);
            fTone = foregroundTone(bgTone, fContrast);
        }
        const double delta = 10.0;
        // Accent and container must be 10 tones apart. The accent moves first, and the container
        // gives way only if the accent hits the end of the scale. In a dark scheme with container
        // 95 and accent 80, the accent goes to 105, is clamped to 100, and the container drops to
        // 90.
        if ((fTone - nTone) * dir < delta) {
            fTone = clampDouble(0, 100, nTone + delta * dir);
            if ((fTone - nTone) * dir < delta)
                nTone = clampDouble(0, 100, fTone - delta * dir);
        }
        // Tones 50-59 are neither light nor dark enough for text of either kind.
        if (50.0 <= nTone && nTone < 60.0) {
            // The container leaves the range in the accent's direction, so the accent may have to
            // move on to keep its distance. In a light scheme, container 55 and accent 40 become
            // 49 and 39.
            if (dir > 0) {
                nTone = 60.0;
                fTone = std::max(fTone, nTone + delta * dir);
            } else {
                nTone = 49.0;
                fTone = std::min(fTone, nTone + delta * dir);
            }
        } else if (50.0 <= fTone && fTone < 60.0) {
            // Only the accent is in the range here, and moving it onwards widens the gap to its
            // container.
            fTone = dir > 0 ? 60.0 : 49.0;
        }
        return amNearer ? nTone : fTone;
    }

    double answer = sp.tone(s);
    if (!bgRole)
        return answer;
    // Uses the background's resolved tone, so text follows a container or accent that was moved.
    // In a dark scheme at normal contrast, primary resolves to 80 and onPrimary prefers 20; their
    // ratio of about 7.7 exceeds the required 7, so 20 stays.
    const double bgTone = tone(s, *bgRole);
    const double desired = sp.curve ? sp.curve->get(s.contrastLevel) : 1.0;
    if (contrast::ratioOfTones(bgTone, answer) < desired)
        answer = foregroundTone(bgTone, desired);
    if (decreasing)
        answer = foregroundTone(bgTone, desired);
    if (sp.isBackground && 50.0 <= answer && answer < 60.0) {
        answer = contrast::ratioOfTones(49.0, bgTone) >= desired ? 49.0 : 60.0;
    }
    return answer;
}

} // namespace

double roleTone(const DynamicScheme& s, Role role) {
    return tone(s, role);
}

// The role's palette supplies hue and chroma, and the resolved tone, not the preferred one, picks
// the colour within it.
Argb roleArgb(const DynamicScheme& s, Role role) {
    return spec(role).palette(s).tone(tone(s, role));
}

// Each role is resolved independently from the scheme, so the order of these assignments does not
// matter. A new ColorScheme field needs its own line here, otherwise it keeps the value given by
// the empty initialiser.
ColorScheme schemeFromDynamic(const DynamicScheme& s) {
    using R = Role;
    auto c = [&](R r) { return roleArgb(s, r); };
    ColorScheme cs{};
    cs.primary = c(R::primary);
    cs.onPrimary = c(R::onPrimary);
    cs.primaryContainer = c(R::primaryContainer);
    cs.onPrimaryContainer = c(R::onPrimaryContainer);
    cs.inversePrimary = c(R::inversePrimary);
    cs.secondary = c(R::secondary);
    cs.onSecondary = c(R::onSecondary);
    cs.secondaryContainer = c(R::secondaryContainer);
    cs.onSecondaryContainer = c(R::onSecondaryContainer);
    cs.tertiary = c(R::tertiary);
    cs.onTertiary = c(R::onTertiary);
    cs.tertiaryContainer = c(R::tertiaryContainer);
    cs.onTertiaryContainer = c(R::onTertiaryContainer);
    cs.error = c(R::error);
    cs.onError = c(R::onError);
    cs.errorContainer = c(R::errorContainer);
    cs.onErrorContainer = c(R::onErrorContainer);
    cs.background = c(R::background);
    cs.onBackground = c(R::onBackground);
    cs.surface = c(R::surface);
    cs.onSurface = c(R::onSurface);
    cs.surfaceVariant = c(R::surfaceVariant);
    cs.onSurfaceVariant = c(R::onSurfaceVariant);
    cs.surfaceDim = c(R::surfaceDim);
    cs.surfaceBright = c(R::surfaceBright);
    cs.surfaceContainerLowest = c(R::surfaceContainerLowest);
    cs.surfaceContainerLow = c(R::surfaceContainerLow);
    cs.surfaceContainer = c(R::surfaceContainer);
    cs.surfaceContainerHigh = c(R::surfaceContainerHigh);
    cs.surfaceContainerHighest = c(R::surfaceContainerHighest);
    cs.inverseSurface = c(R::inverseSurface);
    // The field and the role order the words of this name differently.
    cs.onInverseSurface = c(R::inverseOnSurface);
    cs.outline = c(R::outline);
    cs.outlineVariant = c(R::outlineVariant);
    cs.shadow = c(R::shadow);
    cs.scrim = c(R::scrim);
    cs.surfaceTint = c(R::surfaceTint);
    cs.dark = s.isDark;
    return cs;
}

// Passes no contrast level, so the default argument of make() applies.
ColorScheme schemeFromSeed(Argb seed, Variant variant, bool dark) {
    return schemeFromDynamic(DynamicScheme::make(Hct::fromArgb(seed), variant, dark));
}

} // namespace varnel::theme
