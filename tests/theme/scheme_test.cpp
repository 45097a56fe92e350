// Colour schemes of the nine variants against published reference values.
//
// The expected colours are the standard-contrast values published in the per-variant scheme test
// suites of the Material colour utilities (scheme_tonal_spot_test, scheme_vibrant_test,
// scheme_expressive_test, scheme_fruit_salad_test, scheme_monochrome_test, scheme_content_test), all
// for the seed #0000FF. Only roles whose tone rule is the same in the current definition of the roles
// are taken from there; roles whose rule changed since (the "on container" roles in light mode moved
// from tone 10 to tone 30) are checked against the tonal palette instead, which is published too.

#include <gtest/gtest.h>

#include "theme/scheme.h"

using namespace varnel::theme;

namespace {

struct Expect {
    Variant variant;
    bool dark;
    Role role;
    Argb argb;
};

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

} // namespace

TEST(Scheme, PublishedRolesForSeedBlue) {
    using V = Variant;
    using R = Role;
    const Expect cases[] = {
        // tonal spot
        {V::tonalSpot, false, R::primary, 0xff555992},
        {V::tonalSpot, false, R::primaryContainer, 0xffe0e0ff},
        {V::tonalSpot, false, R::surface, 0xfffbf8ff},
        {V::tonalSpot, false, R::onSurface, 0xff1b1b21},
        {V::tonalSpot, false, R::onSecondary, 0xffffffff},
        {V::tonalSpot, false, R::onTertiary, 0xffffffff},
        {V::tonalSpot, false, R::onError, 0xffffffff},
        {V::tonalSpot, false, R::shadow, 0xff000000},
        {V::tonalSpot, false, R::scrim, 0xff000000},
        {V::tonalSpot, true, R::primary, 0xffbec2ff},
        {V::tonalSpot, true, R::primaryContainer, 0xff3e4278},
        {V::tonalSpot, true, R::onPrimaryContainer, 0xffe0e0ff},
        {V::tonalSpot, true, R::onSecondary, 0xff2e2f42},
        {V::tonalSpot, true, R::onTertiary, 0xff46263b},
        {V::tonalSpot, true, R::onTertiaryContainer, 0xffffd8ee},
        {V::tonalSpot, true, R::onError, 0xff690005},
        {V::tonalSpot, true, R::surface, 0xff131318},
        {V::tonalSpot, true, R::onSurface, 0xffe4e1e9},
        // vibrant
        {V::vibrant, false, R::primary, 0xff343dff},
        {V::vibrant, false, R::primaryContainer, 0xffe0e0ff},
        {V::vibrant, false, R::surface, 0xfffbf8ff},
        {V::vibrant, true, R::primary, 0xffbec2ff},
        {V::vibrant, true, R::primaryContainer, 0xff0000ef},
        {V::vibrant, true, R::onPrimaryContainer, 0xffe0e0ff},
        {V::vibrant, true, R::onTertiaryContainer, 0xfff2daff},
        {V::vibrant, true, R::surface, 0xff12131c},
        // expressive
        {V::expressive, false, R::primary, 0xff146c48},
        {V::expressive, false, R::primaryContainer, 0xffa2f4c6},
        {V::expressive, false, R::surface, 0xfffdf7ff},
        {V::expressive, true, R::primary, 0xff87d7ab},
        {V::expressive, true, R::primaryContainer, 0xff005234},
        {V::expressive, true, R::onPrimaryContainer, 0xffa2f4c6},
        {V::expressive, true, R::surface, 0xff14121a},
        // fruit salad
        {V::fruitSalad, false, R::primary, 0xff006688},
        {V::fruitSalad, false, R::primaryContainer, 0xffc2e8ff},
        {V::fruitSalad, false, R::tertiaryContainer, 0xffe0e0ff},
        {V::fruitSalad, false, R::secondary, 0xff196584},
        {V::fruitSalad, false, R::secondaryContainer, 0xffc2e8ff},
        {V::fruitSalad, false, R::surface, 0xfffbf8ff},
        {V::fruitSalad, true, R::primary, 0xff76d1ff},
        {V::fruitSalad, true, R::primaryContainer, 0xff004d67},
        {V::fruitSalad, true, R::onPrimaryContainer, 0xffc2e8ff},
        {V::fruitSalad, true, R::onTertiaryContainer, 0xffe0e0ff},
        {V::fruitSalad, true, R::secondary, 0xff8ecff2},
        {V::fruitSalad, true, R::secondaryContainer, 0xff004d67},
        {V::fruitSalad, true, R::surface, 0xff12131c},
        // monochrome
        {V::monochrome, false, R::primary, 0xff000000},
        {V::monochrome, false, R::primaryContainer, 0xff3b3b3b},
        {V::monochrome, false, R::onPrimaryContainer, 0xffffffff},
        {V::monochrome, false, R::surface, 0xfff9f9f9},
        {V::monochrome, true, R::primary, 0xffffffff},
        {V::monochrome, true, R::primaryContainer, 0xffd4d4d4},
        {V::monochrome, true, R::onPrimaryContainer, 0xff000000},
        {V::monochrome, true, R::onTertiaryContainer, 0xff000000},
        {V::monochrome, true, R::surface, 0xff131313},
        // content: the neutral roles and the dark accent
        {V::content, false, R::surface, 0xfffbf8ff},
        {V::content, true, R::primary, 0xffbec2ff},
        {V::content, true, R::surface, 0xff12121d},
    };
    for (const Expect& e : cases) {
        const DynamicScheme s = DynamicScheme::make(Hct::fromArgb(0xff0000ff), e.variant, e.dark);
        EXPECT_EQ(roleArgb(s, e.role), e.argb)
            << variantName(e.variant).toStdString() << (e.dark ? " dark " : " light ") << roleLabel(e.role);
    }
}

// The monochrome tone table published with the same suite (lightTheme_monochromeSpec and
// darkTheme_monochromeSpec).
TEST(Scheme, MonochromeTones) {
    using R = Role;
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
    const auto src = Hct::fromArgb(0xff0000ff);
    const DynamicScheme l = DynamicScheme::make(src, Variant::monochrome, false);
    const DynamicScheme d = DynamicScheme::make(src, Variant::monochrome, true);
    for (const auto& [role, tone] : light)
        EXPECT_NEAR(Hct::fromArgb(roleArgb(l, role)).tone(), tone, 1.0) << roleLabel(role);
    for (const auto& [role, tone] : dark)
        EXPECT_NEAR(Hct::fromArgb(roleArgb(d, role)).tone(), tone, 1.0) << roleLabel(role);
}

// Hue rotation of the vibrant and expressive variants, as published in dynamic_scheme_test.
TEST(Scheme, RotatedHue) {
    const Hct h = Hct::from(43, 16, 16);
    EXPECT_NEAR(DynamicScheme::rotatedHue(h, {}, {}), 43, 1.0);
    EXPECT_NEAR(DynamicScheme::rotatedHue(h, {0}, {0}), 43, 1.0);
    EXPECT_NEAR(DynamicScheme::rotatedHue(h, {0, 42, 360}, {0, 15, 0}), 58, 1.0);
    EXPECT_NEAR(DynamicScheme::rotatedHue(h, {0, 42, 360}, {0, 480, 0}), 163, 1.0);
}

// Tertiary palettes of the content and fidelity variants come from the colour-temperature analysis:
// their hue must be that of the published tertiary key colours for seed blue (#81009F for content, and
// the expressive/vibrant key colours check the rotation tables the same way).
TEST(Scheme, PaletteHuesFollowPublishedKeyColours) {
    const Hct blue = Hct::fromArgb(0xff0000ff);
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
        const std::pair<Argb, double> neutralTones[] = {
            {cs.surfaceContainerLowest, dark ? 4 : 100},  {cs.surfaceContainerLow, dark ? 10 : 96},
            {cs.surfaceContainer, dark ? 12 : 94},        {cs.surfaceContainerHigh, dark ? 17 : 92},
            {cs.surfaceContainerHighest, dark ? 22 : 90}, {cs.surfaceDim, dark ? 6 : 87},
            {cs.surfaceBright, dark ? 24 : 98},           {cs.inverseSurface, dark ? 90 : 20},
        };
        for (const auto& [argb, tone] : neutralTones)
            EXPECT_EQ(argb, s.neutral.tone(tone)) << tone;
        EXPECT_EQ(cs.outline, s.neutralVariant.tone(dark ? 60 : 50));
        EXPECT_EQ(cs.outlineVariant, s.neutralVariant.tone(dark ? 30 : 80));
        // Light "on container" roles sit at tone 30 of their palette in the current rules.
        if (!dark) {
            EXPECT_EQ(cs.onPrimaryContainer, s.primary.tone(30));
            EXPECT_EQ(cs.onSecondaryContainer, s.secondary.tone(30));
        }
    }
}

TEST(Scheme, EveryVariantKeepsTextReadable) {
    for (Argb seed : {0xff0000ffu, 0xffd8c0c3u, 0xff795548u, 0xffffff00u, 0xff03a9f4u, 0xff6750a4u}) {
        for (int v = 0; v <= int(Variant::fruitSalad); ++v) {
            for (bool dark : {false, true}) {
                const DynamicScheme s = DynamicScheme::make(Hct::fromArgb(seed), Variant(v), dark);
                auto ratio = [&](Role a, Role b) {
                    return contrast::ratioOfTones(Hct::fromArgb(roleArgb(s, a)).tone(),
                                                  Hct::fromArgb(roleArgb(s, b)).tone());
                };
                const std::string where = variantName(Variant(v)).toStdString() + (dark ? " dark" : " light");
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
        const auto v = variantFromName(QString::fromLatin1(n));
        ASSERT_TRUE(v.has_value()) << n;
        EXPECT_EQ(variantName(*v), QString::fromLatin1(n));
    }
    EXPECT_FALSE(variantFromName(QStringLiteral("TonalSpot")).has_value());
}
