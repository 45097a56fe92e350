// The theme object and its helpers: colour variants, measures, and rebuilding on input changes.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "theme/color_ext.h"
#include "theme/theme.h"

using namespace varnel;
using namespace varnel::theme;

TEST(ColorExt, AlphaVariantsKeepTheColour) {
    const QColor c(0x12, 0x34, 0x56);
    // Alpha is the fraction of 255, rounded: 0.15 * 255 = 38.25 gives 38 and 0.3 * 255 = 76.5
    // gives 77. opacity10 stands apart with 15.
    const std::pair<QColor, int> cases[] = {{opacity0(c), 0},    {opacity10(c), 15}, {opacity15(c), 38},
                                            {opacity30(c), 77},  {opacity38(c), 97}, {opacity50(c), 128},
                                            {opacity60(c), 153}, {opacity80(c), 204}};
    for (const auto& [v, a] : cases) {
        EXPECT_EQ(v.alpha(), a);
        EXPECT_EQ(v.rgb() & 0xFFFFFF, c.rgb() & 0xFFFFFF);
    }
}

TEST(ColorExt, HexIsUpperCaseWithoutAlpha) {
    EXPECT_EQ(hex(QColor(255, 0, 0)), QStringLiteral("#FF0000"));
    EXPECT_EQ(hex(QColor(255, 0, 0, 0)), QStringLiteral("#FF0000"));
    // Each channel keeps two digits, so 0x0a is written as 0A.
    EXPECT_EQ(hex(QColor(0x0a, 0xbc, 0x0d)), QStringLiteral("#0ABC0D"));
}

TEST(ColorExt, DarkenBounds) {
    const QColor c(0x80, 0x40, 0xC0);
    EXPECT_EQ(darken(c, 0), c);
    // An amount above 100 gives plain black, and 0 returns the colour untouched.
    EXPECT_EQ(darken(c, 101), QColor(0, 0, 0));
    EXPECT_EQ(darken(c, 100).lightness(), 0);
    EXPECT_LT(darken(c, 10).lightness(), c.lightness());
}

TEST(ColorExt, BlendDarkenGoesTowardsWhiteOnDarkThemes) {
    const QColor c(100, 100, 100);
    // Moves half of the way to white: 100 + 0.5 * 155 = 177.5, rounded to 178. On light themes it
    // moves to black, which gives 50.
    EXPECT_EQ(blendDarken(c, true, 0.5), QColor(178, 178, 178));
    EXPECT_EQ(blendDarken(c, false, 0.5), QColor(50, 50, 50));
}

TEST(ColorExt, PureBlackOnlyTouchesSurfaces) {
    const ColorScheme s = schemeFromSeed(0xFFD8C0C3, Variant::content, true);
    EXPECT_EQ(toPureBlack(s, false), s);
    const ColorScheme b = toPureBlack(s, true);
    EXPECT_EQ(b.surface, 0xFF000000u);
    // The container is darkened by 5 instead of turned black, so it can still differ from the
    // black surface beneath it.
    EXPECT_EQ(b.surfaceContainer, toArgb(darken(toQColor(s.surfaceContainer), 5)));
    EXPECT_EQ(b.primary, s.primary);
}

TEST(Measure, HeightsAreCachedPerThemeAndFollowTheScale) {
    // Nothing is measured up front; the first request for a height adds the one cache entry.
    Measure m(1.0);
    EXPECT_EQ(m.cacheSize(), 0);
    const double h = m.bodyMediumHeight();
    EXPECT_NEAR(h, 20.0, 0.01);
    EXPECT_EQ(m.cacheSize(), 1);
    EXPECT_EQ(m.bodyMediumHeight(), h);
    Measure bigger(1.4);
    // 20 * 1.4 = 28: the line height takes the full scale, unlike the damped lengths of
    // CommonTheme.
    EXPECT_NEAR(bigger.bodyMediumHeight(), 28.0, 0.01);
    EXPECT_GT(m.computeTextSize(QStringLiteral("wide text"), typeStyle(TypeRole::bodyMedium)).width(),
              m.computeTextSize(QStringLiteral("w"), typeStyle(TypeRole::bodyMedium)).width());
}

TEST(CommonTheme, ScaledLengths) {
    const ColorScheme s = schemeFromSeed(0xFF6750A4, Variant::tonalSpot, false);
    CommonTheme big(s, 1.4), small(s, 0.8), one(s, 1.0);
    // ap uses the mean of 1 and the scale: 1.2 for 1.4 and 0.9 for 0.8. mAp caps that factor at 1,
    // so 16 stays 16 for large text and becomes 14.4 for small.
    EXPECT_NEAR(big.ap(20), 24.0, 1e-9);
    EXPECT_NEAR(small.ap(20), 18.0, 1e-9);
    EXPECT_NEAR(big.mAp(16), 16.0, 1e-9);
    EXPECT_NEAR(small.mAp(16), 14.4, 1e-9);
    EXPECT_EQ(one.widgetHeight(0), 0.0);
    // Two rows of 80 with one gap of 14 between them make 174. Zero rows are a case of their own,
    // as the formula would give -14.
    EXPECT_NEAR(one.widgetHeight(2), 2 * (80 + 14) - 14, 1e-9);
    EXPECT_EQ(one.darken3PrimaryContainer(), blendDarken(toQColor(s.primaryContainer), false, 0.3));
}

TEST(ThemeObject, RebuildsOnInputChangesOnly) {
    Theme t;
    QSignalSpy colors(&t, &Theme::colorsChanged);
    t.setSeedColor(QColor(0, 0, 255));
    t.setSchemeVariant(QStringLiteral("tonalSpot"));
    t.setDark(false);
    // Each of the three values differs from its default, so each setter signals once. Setting the
    // same value again or an unknown variant name must leave the count and the state alone.
    EXPECT_EQ(colors.count(), 3);
    EXPECT_EQ(t.primary(), QColor(0x55, 0x59, 0x92));
    t.setDark(false);
    t.setSchemeVariant(QStringLiteral("noSuchVariant"));
    EXPECT_EQ(colors.count(), 3);
    EXPECT_EQ(t.schemeVariant(), QStringLiteral("tonalSpot"));
    t.setTextScale(3.0);
    // The scale is clamped to 1.4 before the fonts are rebuilt.
    EXPECT_DOUBLE_EQ(t.textScale(), 1.4);
    EXPECT_EQ(t.bodyMedium().pixelSize(), 20);
    EXPECT_EQ(t.role(QStringLiteral("primary")), t.primary());
    EXPECT_EQ(t.roleNames().size(), 37);
}

TEST(ThemeObject, DefaultsFollowTheDefaultThemeSection) {
    Theme t;
    EXPECT_EQ(t.seedColor(), QColor(0xD8, 0xC0, 0xC3));
    EXPECT_EQ(t.schemeVariant(), QStringLiteral("content"));
    EXPECT_TRUE(t.dark());
    EXPECT_EQ(t.presetColors().size(), 7);
}

TEST(ThemeObject, AppliesTheThemeSection) {
    Theme t;
    ThemeProps props = defaultThemeProps();
    props.primaryColor = 0xFF0000FFu;
    props.schemeVariant = SchemeVariant::vibrant;
    props.themeMode = ThemeMode::light;
    // The last three arguments are the system's colour, dark mode and text scale. The section's
    // own colour and light mode must win over the green and the dark passed here.
    t.applyProps(props, QColor(Qt::green), true, 1.0);
    EXPECT_EQ(t.schemeVariant(), QStringLiteral("vibrant"));
    EXPECT_FALSE(t.dark());
    EXPECT_EQ(t.primary(), QColor(0x34, 0x3d, 0xff)); // published vibrant primary for seed blue

    // No colour of its own: the system colour seeds the scheme; "system" mode follows the system.
    props.primaryColor.reset();
    // The variant stays vibrant from the step above, so the expected primary is the dark
    // counterpart for the same blue.
    props.themeMode = ThemeMode::system;
    t.applyProps(props, QColor(0, 0, 255), true, 1.0);
    EXPECT_TRUE(t.dark());
    EXPECT_EQ(t.seedColor(), QColor(0, 0, 255));
    EXPECT_EQ(t.primary(), QColor(0xbe, 0xc2, 0xff));

    // Text scale: the setting's factor when enabled, else the system's, clamped to 0.8..1.4.
    props.textScale = TextScale{true, 2.0};
    // The enabled setting wins over the system's 1.0, and its 2.0 is then clamped to 1.4.
    t.applyProps(props, QColor(0, 0, 255), true, 1.0);
    EXPECT_DOUBLE_EQ(t.textScale(), 1.4);
    props.textScale = TextScale{false, 2.0};
    // With the setting disabled its 2.0 is ignored, and the system's 0.5 is raised to 0.8.
    t.applyProps(props, QColor(0, 0, 255), true, 0.5);
    EXPECT_DOUBLE_EQ(t.textScale(), 0.8);

    props.pureBlack = true;
    // The mode still follows the system, which is dark here, so the surface turns black.
    t.applyProps(props, QColor(0, 0, 255), true, 1.0);
    EXPECT_EQ(t.surface(), QColor(0, 0, 0));
}
