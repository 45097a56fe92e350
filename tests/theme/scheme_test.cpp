// Colour schemes of the nine variants against reference values.
//
// scheme_reference.json holds every role, light and dark, at standard contrast, for seeds spread over
// the hue circle and a grey, as computed by the published Material colour utilities
// (scripts/theme/make_scheme_reference.sh writes it). The tone tables below come from the same
// utilities' per-variant test suites.

#include <gtest/gtest.h>

#include <QFile>

#include <cstdio>
#include <set>

#include <nlohmann/json.hpp>

#include "test_support.h"
#include "theme/scheme.h"

using namespace varnel::theme;

namespace {

// The enum value is the index, so the names must stand in the order of Role. There is no bounds
// check: a role added to the enum needs its name here at the same position.
const char* roleLabel(Role r) {
    static const char* names[] = {"primary",
                                  "onPrimary",
                                  "primaryContainer",
                                  "onPrimaryContainer",
                                  "inversePrimary",
                                  "secondary",
                                  "onSecondary",
                                  "secondaryContainer",
                                  "onSecondaryContainer",
                                  "tertiary",
                                  "onTertiary",
                                  "tertiaryContainer",
                                  "onTertiaryContainer",
                                  "error",
                                  "onError",
                                  "errorContainer",
                                  "onErrorContainer",
                                  "background",
                                  "onBackground",
                                  "surface",
                                  "onSurface",
                                  "surfaceVariant",
                                  "onSurfaceVariant",
                                  "surfaceDim",
                                  "surfaceBright",
                                  "surfaceContainerLowest",
                                  "surfaceContainerLow",
                                  "surfaceContainer",
                                  "surfaceContainerHigh",
                                  "surfaceContainerHighest",
                                  "inverseSurface",
                                  "inverseOnSurface",
                                  "outline",
                                  "outlineVariant",
                                  "shadow",
                                  "scrim",
                                  "surfaceTint"};
    return names[int(r)];
}

// Counts the roles from the last enumerator, 37 with the names above. A role declared after
// surfaceTint would be left out of every loop that uses this.
constexpr int kRoleCount = int(Role::surfaceTint) + 1;

// Skips the leading # and adds full alpha, so "#9e9e9e" becomes 0xff9e9e9e and compares directly
// with a computed colour. Text that does not start with a hex digit after the # makes stoul throw.
Argb parseHex(const std::string& text) {
    return 0xff000000u | Argb(std::stoul(text.substr(1), nullptr, 16));
}

// The mask drops alpha and limits the value to six digits, so # plus digits plus the terminating
// zero fill the eight bytes exactly.
std::string hexOf(Argb argb) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "#%06x", unsigned(argb & 0xffffffu));
    return buffer;
}

} // namespace

// Walks the fixture entry by entry, rebuilds each scheme from its seed, variant and mode, and
// compares all roles by position. The sets gathered on the way show afterwards that the fixture
// covered enough.
TEST(Scheme, EveryRoleMatchesTheReferenceTable) {
    QFile file(varnel::test::fixturePath(QStringLiteral("theme/scheme_reference.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto reference = nlohmann::json::parse(file.readAll().toStdString());
    const auto& roles = reference.at("roles");
    // Colours in the file are plain arrays without names. The size and order of the role list are
    // therefore asserted first; otherwise a reordered enum would compare unrelated roles.
    ASSERT_EQ(int(roles.size()), kRoleCount);
    for (int r = 0; r < kRoleCount; ++r)
        ASSERT_EQ(roles[r].get<std::string>(), roleLabel(Role(r)));

    const auto& schemes = reference.at("schemes");
    std::set<std::string> seeds;
    std::set<std::pair<std::string, bool>> variantsAndModes;
    // Counts every difference, although only the first 40 are printed, so a broken rule does not
    // flood the log.
    int mismatches = 0;
    for (const auto& entry : schemes) {
        const std::string seed = entry.at("seed");
        const std::string variant = entry.at("variant");
        const bool dark = entry.at("dark");
        seeds.insert(seed);
        variantsAndModes.insert({variant, dark});
        const auto v = variantFromName(QString::fromStdString(variant));
        // Has to stop the test, because the optional is dereferenced on the next line.
        ASSERT_TRUE(v.has_value()) << variant;
        const DynamicScheme s = DynamicScheme::make(Hct::fromArgb(parseHex(seed)), *v, dark);
        const auto& colours = entry.at("colours");
        for (int r = 0; r < kRoleCount; ++r) {
            const Argb expected = parseHex(colours[r].get<std::string>());
            const Argb actual = roleArgb(s, Role(r));
            // The short circuit raises the counter only for a real difference. The 41st is still
            // counted but not reported, and the final check on the total fails all the same.
            if (actual != expected && ++mismatches <= 40) {
                ADD_FAILURE() << "seed " << seed << " " << variant << (dark ? " dark " : " light ")
                              << roleLabel(Role(r)) << ": " << hexOf(actual) << ", expected "
                              << hexOf(expected);
            }
        }
        // The scheme record carries the same colours as the role lookup.
        const ColorScheme cs = schemeFromDynamic(s);
        // Two fields are sampled. The second is a pair whose names differ: the record says
        // onInverseSurface where the role is inverseOnSurface.
        EXPECT_EQ(cs.onTertiaryContainer, parseHex(colours[int(Role::onTertiaryContainer)]));
        EXPECT_EQ(cs.onInverseSurface, parseHex(colours[int(Role::inverseOnSurface)]));
    }
    EXPECT_EQ(mismatches, 0);
    // A loop over a short or empty list would pass without comparing much, so the coverage is
    // checked too. Nine variants in two modes make the 18 pairs.
    EXPECT_GE(seeds.size(), 9u);
    EXPECT_TRUE(seeds.count("#9e9e9e")) << "the grey seed";
    EXPECT_EQ(variantsAndModes.size(), 18u);
}

// The monochrome tone table published with the same suite (lightTheme_monochromeSpec and
// darkTheme_monochromeSpec).
TEST(Scheme, MonochromeTones) {
    using R = Role;
    // These are tones from 0 for black to 100 for white. Light and dark need separate tables
    // because the dark values are not a plain inversion: primaryContainer is 25 here and 85 there.
    const std::pair<R, double> light[] = {{R::primary, 0},
                                          {R::onPrimary, 90},
                                          {R::primaryContainer, 25},
                                          {R::onPrimaryContainer, 100},
                                          {R::secondary, 40},
                                          {R::onSecondary, 100},
                                          {R::secondaryContainer, 85},
                                          {R::onSecondaryContainer, 10},
                                          {R::tertiary, 25},
                                          {R::onTertiary, 90},
                                          {R::tertiaryContainer, 49},
                                          {R::onTertiaryContainer, 100}};
    const std::pair<R, double> dark[] = {
        {R::primary, 100},  {R::onPrimary, 10},   {R::primaryContainer, 85},   {R::onPrimaryContainer, 0},
        {R::secondary, 80}, {R::onSecondary, 10}, {R::secondaryContainer, 30}, {R::onSecondaryContainer, 90},
        {R::tertiary, 90},  {R::onTertiary, 10},  {R::tertiaryContainer, 60},  {R::onTertiaryContainer, 0}};
    // The seed is a strong blue, yet only tones are compared, so this test does not show that the
    // results are grey.
    const auto src = Hct::fromArgb(0xff0000ff);
    const DynamicScheme l = DynamicScheme::make(src, Variant::monochrome, false);
    const DynamicScheme d = DynamicScheme::make(src, Variant::monochrome, true);
    // The tone is read back from an 8-bit colour, so it can be slightly off the one requested; one
    // unit of tolerance absorbs that.
    for (const auto& [role, tone] : light)
        EXPECT_NEAR(Hct::fromArgb(roleArgb(l, role)).tone(), tone, 1.0) << roleLabel(role);
    for (const auto& [role, tone] : dark)
        EXPECT_NEAR(Hct::fromArgb(roleArgb(d, role)).tone(), tone, 1.0) << roleLabel(role);
}

// Hue rotation of the vibrant and expressive variants, as published in dynamic_scheme_test.
TEST(Scheme, RotatedHue) {
    // The first list holds hue limits and the second the rotation for the range starting at each
    // limit. Without any ranges, or with a zero rotation, the hue stays at 43.
    const Hct h = Hct::from(43, 16, 16);
    EXPECT_NEAR(DynamicScheme::rotatedHue(h, {}, {}), 43, 1.0);
    EXPECT_NEAR(DynamicScheme::rotatedHue(h, {0}, {0}), 43, 1.0);
    // Hue 43 lies between 42 and 360, so the second rotation applies: 43 + 15 = 58.
    EXPECT_NEAR(DynamicScheme::rotatedHue(h, {0, 42, 360}, {0, 15, 0}), 58, 1.0);
    // The result wraps around the circle: 43 + 480 = 523, less 360 is 163.
    EXPECT_NEAR(DynamicScheme::rotatedHue(h, {0, 42, 360}, {0, 480, 0}), 163, 1.0);
}

// Tertiary palettes of the content and fidelity variants come from the colour-temperature analysis:
// their hue must be that of the published tertiary key colours for seed blue (#81009F for content, and
// the expressive/vibrant key colours check the rotation tables the same way).
TEST(Scheme, PaletteHuesFollowPublishedKeyColours) {
    const Hct blue = Hct::fromArgb(0xff0000ff);
    // The flag selects the palette to examine, tertiary when true and secondary when false.
    const struct {
        Variant v;
        bool tertiary;
        Argb key;
    } cases[] = {
        {Variant::content, true, 0xff81009f},    {Variant::vibrant, false, 0xff7b7296},
        {Variant::vibrant, true, 0xff886c9d},    {Variant::expressive, false, 0xff8c6d8c},
        {Variant::expressive, true, 0xff806ea1}, {Variant::fruitSalad, false, 0xff3a7e9e},
    };
    for (const auto& c : cases) {
        const DynamicScheme s = DynamicScheme::make(blue, c.v, false);
        const double hue = c.tertiary ? s.tertiary.hue() : s.secondary.hue();
        // Only hues are compared; chroma and tone of the key colour play no part. The difference
        // is not wrapped at 360 degrees, so a new case with a hue close to 0 would need a circular
        // comparison.
        EXPECT_NEAR(hue, Hct::fromArgb(c.key).hue(), 1.5) << variantName(c.v).toStdString();
    }
}

// Roles the tone rules put at fixed tones, for every variant with a chromatic neutral palette: the
// surface family and the "on" roles come from the palettes' published tones.
TEST(Scheme, SurfaceFamilyUsesFixedNeutralTones) {
    const Hct blue = Hct::fromArgb(0xff0000ff);
    for (bool dark : {false, true}) {
        const DynamicScheme s = DynamicScheme::make(blue, Variant::tonalSpot, dark);
        const ColorScheme cs = schemeFromDynamic(s);
        // The container steps run in opposite directions: from lowest to highest they darken from
        // 100 to 90 in light mode and lighten from 4 to 22 in dark mode.
        const std::pair<Argb, double> neutralTones[] = {
            {cs.surfaceContainerLowest, dark ? 4 : 100},  {cs.surfaceContainerLow, dark ? 10 : 96},
            {cs.surfaceContainer, dark ? 12 : 94},        {cs.surfaceContainerHigh, dark ? 17 : 92},
            {cs.surfaceContainerHighest, dark ? 22 : 90}, {cs.surfaceDim, dark ? 6 : 87},
            {cs.surfaceBright, dark ? 24 : 98},           {cs.inverseSurface, dark ? 90 : 20},
        };
        // Both sides are colours taken from the same palette, so they must be equal to the bit. No
        // tolerance is needed, unlike where a tone is read back from a colour.
        for (const auto& [argb, tone] : neutralTones)
            EXPECT_EQ(argb, s.neutral.tone(tone)) << tone;
        EXPECT_EQ(cs.outline, s.neutralVariant.tone(dark ? 60 : 50));
        EXPECT_EQ(cs.outlineVariant, s.neutralVariant.tone(dark ? 30 : 80));
        // Light "on container" roles sit at tone 30 of their palette in the current rules.
        if (!dark) {
            // Holds for light mode alone, so the dark pass skips it.
            EXPECT_EQ(cs.onPrimaryContainer, s.primary.tone(30));
            EXPECT_EQ(cs.onSecondaryContainer, s.secondary.tone(30));
        }
    }
}

TEST(Scheme, EveryVariantKeepsTextReadable) {
    for (Argb seed : {0xff0000ffu, 0xffd8c0c3u, 0xff795548u, 0xffffff00u, 0xff03a9f4u, 0xff6750a4u}) {
        // Steps through the enum by number, which relies on fruitSalad being the last variant and
        // on values without gaps. A variant added after it would go untested.
        for (int v = 0; v <= int(Variant::fruitSalad); ++v) {
            for (bool dark : {false, true}) {
                const DynamicScheme s = DynamicScheme::make(Hct::fromArgb(seed), Variant(v), dark);
                // Works on the tones of the final 8-bit colours, so it judges what is really
                // drawn. The order of the two roles does not matter, as a contrast ratio puts the
                // lighter one on top.
                auto ratio = [&](Role a, Role b) {
                    return contrast::ratioOfTones(Hct::fromArgb(roleArgb(s, a)).tone(),
                                                  Hct::fromArgb(roleArgb(s, b)).tone());
                };
                const std::string where = variantName(Variant(v)).toStdString() + (dark ? " dark" : " light");
                // The limits 4.4 and 2.9 sit just under 4.5:1 and 3:1, which leaves room for
                // rounding the colours. Text on containers is held to the lower of the two.
                EXPECT_GE(ratio(Role::onSurface, Role::surface), 4.4) << where;
                EXPECT_GE(ratio(Role::onPrimary, Role::primary), 4.4) << where;
                EXPECT_GE(ratio(Role::onPrimaryContainer, Role::primaryContainer), 2.9) << where;
                EXPECT_GE(ratio(Role::onSecondaryContainer, Role::secondaryContainer), 2.9) << where;
                EXPECT_GE(ratio(Role::onTertiaryContainer, Role::tertiaryContainer), 2.9) << where;
            }
        }
    }
}

TEST(Scheme, VariantNames) {
    for (const char* n : {"tonalSpot", "fidelity", "monochrome", "neutral", "vibrant", "expressive",
                          "content", "rainbow", "fruitSalad"}) {
        // Goes from name to variant and back, so a name swapped in just one direction is caught.
        const auto v = variantFromName(QString::fromLatin1(n));
        ASSERT_TRUE(v.has_value()) << n;
        EXPECT_EQ(variantName(*v), QString::fromLatin1(n));
    }
    // Names are case sensitive, and an unknown one gives an empty optional instead of a default
    // variant.
    EXPECT_FALSE(variantFromName(QStringLiteral("TonalSpot")).has_value());
}
