#pragma once
// Colour schemes derived from one seed colour: the nine variants' palettes and the tone rules of every
// colour role, light and dark, at standard contrast.

#include <QString>

#include <optional>

#include "theme/palette.h"

namespace varnel::theme {

enum class Variant {
    tonalSpot,
    fidelity,
    monochrome,
    neutral,
    vibrant,
    expressive,
    content,
    rainbow,
    fruitSalad
};

std::optional<Variant> variantFromName(const QString& name);
QString variantName(Variant v);

// Every role a screen may use, as ARGB values.
struct ColorScheme {
    Argb primary, onPrimary, primaryContainer, onPrimaryContainer, inversePrimary;
    Argb secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    Argb tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    Argb error, onError, errorContainer, onErrorContainer;
    Argb background, onBackground;
    Argb surface, onSurface, surfaceVariant, onSurfaceVariant;
    Argb surfaceDim, surfaceBright, surfaceContainerLowest, surfaceContainerLow, surfaceContainer,
        surfaceContainerHigh, surfaceContainerHighest;
    Argb inverseSurface, onInverseSurface;
    Argb outline, outlineVariant, shadow, scrim, surfaceTint;
    bool dark = false;

    bool operator==(const ColorScheme&) const = default;
};

// The palettes and flags a scheme is computed from.
struct DynamicScheme {
    Hct source;
    Variant variant = Variant::tonalSpot;
    bool isDark = false;
    double contrastLevel = 0.0;
    TonalPalette primary, secondary, tertiary, neutral, neutralVariant, error;

    static DynamicScheme make(const Hct& source, Variant variant, bool isDark, double contrastLevel = 0.0);
    // The hue of `source` turned by the rotation of the hue band it falls in.
    static double rotatedHue(const Hct& source, const std::vector<double>& hues,
                             const std::vector<double>& rotations);
};

enum class Role {
    primary,
    onPrimary,
    primaryContainer,
    onPrimaryContainer,
    inversePrimary,
    secondary,
    onSecondary,
    secondaryContainer,
    onSecondaryContainer,
    tertiary,
    onTertiary,
    tertiaryContainer,
    onTertiaryContainer,
    error,
    onError,
    errorContainer,
    onErrorContainer,
    background,
    onBackground,
    surface,
    onSurface,
    surfaceVariant,
    onSurfaceVariant,
    surfaceDim,
    surfaceBright,
    surfaceContainerLowest,
    surfaceContainerLow,
    surfaceContainer,
    surfaceContainerHigh,
    surfaceContainerHighest,
    inverseSurface,
    inverseOnSurface,
    outline,
    outlineVariant,
    shadow,
    scrim,
    surfaceTint,
};

double roleTone(const DynamicScheme& s, Role role);
Argb roleArgb(const DynamicScheme& s, Role role);

ColorScheme schemeFromSeed(Argb seed, Variant variant, bool dark);
ColorScheme schemeFromDynamic(const DynamicScheme& s);

} // namespace varnel::theme
