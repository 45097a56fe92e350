// CAM16/HCT conversions and tonal palettes against published colour-science reference values.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "theme/cam16.h"
#include "theme/palette.h"

using namespace varnel::theme;

namespace {

int channelError(Argb a, Argb b) {
    return std::max(
        {std::abs(redOf(a) - redOf(b)), std::abs(greenOf(a) - greenOf(b)), std::abs(blueOf(a) - blueOf(b))});
}

} // namespace

// CAM16 of the sRGB primaries, white and black under the standard viewing conditions (D65, mid-grey
// background, average surround), as published in the HCT test suite of the Material colour utilities
// (cam_red, cam_green, cam_blue, cam_white, cam_black; three decimals).
TEST(Cam16, PrimariesMatchPublishedValues) {
    struct Case {
        Argb argb;
        double j, chroma, hue, m, s, q;
    } cases[] = {
        {0xFFFF0000, 46.445, 113.357, 27.408, 89.494, 91.889, 105.988},
        {0xFF00FF00, 79.331, 108.410, 142.139, 85.587, 78.604, 138.520},
        {0xFF0000FF, 25.465, 87.230, 282.788, 68.867, 93.674, 78.481},
        {0xFFFFFFFF, 100.0, 2.869, 209.492, 2.265, 12.068, 155.521},
        {0xFF000000, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        const Cam16 cam = Cam16::fromArgb(c.argb);
        EXPECT_NEAR(cam.j, c.j, 0.001) << std::hex << c.argb;
        EXPECT_NEAR(cam.chroma, c.chroma, 0.001) << std::hex << c.argb;
        EXPECT_NEAR(cam.hue, c.hue, 0.001) << std::hex << c.argb;
        EXPECT_NEAR(cam.m, c.m, 0.001) << std::hex << c.argb;
        EXPECT_NEAR(cam.s, c.s, 0.001) << std::hex << c.argb;
        EXPECT_NEAR(cam.q, c.q, 0.001) << std::hex << c.argb;
    }
    EXPECT_NEAR(yFromLstar(50.0), 18.418, 0.001);
}

TEST(Cam16, InverseModelReturnsTheColour) {
    for (Argb argb : {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF6750A4u, 0xFFD8C0C3u, 0xFF795548u}) {
        const Cam16 cam = Cam16::fromArgb(argb);
        EXPECT_LE(channelError(Cam16::argbFromJch(cam.j, cam.chroma, cam.hue), argb), 1) << std::hex << argb;
    }
}

// Every sRGB colour on a coarse grid survives ARGB -> HCT -> ARGB within one 8-bit step per channel.
TEST(Hct, RoundTripsSrgbWithinOneStep) {
    int worst = 0;
    for (int r = 0; r < 256; r += 5) {
        for (int g = 0; g < 256; g += 5) {
            for (int b = 0; b < 256; b += 5) {
                const Argb argb = argbFromRgb(r, g, b);
                const Hct hct = Hct::fromArgb(argb);
                const Argb back = Hct::from(hct.hue(), hct.chroma(), hct.tone()).toArgb();
                const int err = channelError(argb, back);
                worst = std::max(worst, err);
                ASSERT_LE(err, 1) << std::hex << argb << " -> " << back;
            }
        }
    }
    SUCCEED() << "worst channel error " << worst;
}

TEST(Hct, AskingTooMuchChromaGivesTheGamutLimitAtThatHueAndTone) {
    const Hct h = Hct::from(120.0, 200.0, 50.0);
    EXPECT_NEAR(h.hue(), 120.0, 1.0);
    EXPECT_NEAR(h.tone(), 50.0, 0.5);
    EXPECT_LT(h.chroma(), 200.0);
    EXPECT_GT(h.chroma(), 40.0);
    // Extremes of tone are black and white whatever the chroma.
    EXPECT_EQ(Hct::from(30.0, 80.0, 0.0).toArgb(), 0xFF000000u);
    EXPECT_EQ(Hct::from(30.0, 80.0, 100.0).toArgb(), 0xFFFFFFFFu);
}

// Tones of the palette of pure blue (hue and chroma of #0000FF), as published in the test suite of the
// Material colour utilities ("tones of blue").
TEST(TonalPalette, TonesOfBlueMatchPublishedValues) {
    const Hct blue = Hct::fromArgb(0xFF0000FF);
    const TonalPalette p(blue.hue(), blue.chroma());
    const std::pair<double, Argb> expected[] = {
        {0, 0xff000000},  {3, 0xff00003c},  {10, 0xff00006e}, {20, 0xff0001ac},  {30, 0xff0000ef},
        {40, 0xff343dff}, {50, 0xff5a64ff}, {60, 0xff7c84ff}, {70, 0xff9da3ff},  {80, 0xffbec2ff},
        {90, 0xffe0e0ff}, {95, 0xfff1efff}, {99, 0xfffffbff}, {100, 0xffffffff},
    };
    for (const auto& [tone, argb] : expected)
        EXPECT_EQ(p.tone(tone), argb) << "tone " << tone;
    // A lower chroma at the same hue, published there as the secondary palette of the same seed (chroma 16).
    const TonalPalette s(blue.hue(), 16.0);
    EXPECT_EQ(s.tone(90), 0xffe1e0f9u);
    EXPECT_EQ(s.tone(40), 0xff5c5d72u);
    EXPECT_EQ(s.tone(10), 0xff191a2cu);
}

TEST(Contrast, RatiosAndSearchedTones) {
    EXPECT_NEAR(contrast::ratioOfTones(0, 100), 21.0, 1e-9);
    EXPECT_NEAR(contrast::ratioOfTones(50, 50), 1.0, 1e-9);
    // A tone that reaches 4.5:1 against white is about L* 50 (the WCAG AA limit for grey text).
    const double d = contrast::darker(100, 4.5);
    EXPECT_GT(d, 45);
    EXPECT_LT(d, 52);
    EXPECT_GE(contrast::ratioOfTones(d, 100), 4.5 - 0.05);
    EXPECT_EQ(contrast::lighter(90, 10), -1); // nothing lighter than L* 90 reaches 10:1
    EXPECT_EQ(contrast::lighterUnsafe(90, 10), 100);
}

TEST(Dislike, DarkYellowGreensAreLiftedToTone70) {
    const Hct bile = Hct::from(100.0, 40.0, 40.0);
    ASSERT_TRUE(dislike::isDisliked(bile));
    EXPECT_NEAR(dislike::fixIfDisliked(bile).tone(), 70.0, 0.5);
    const Hct light = Hct::from(100.0, 40.0, 80.0);
    EXPECT_FALSE(dislike::isDisliked(light));
    EXPECT_EQ(dislike::fixIfDisliked(light), light);
}
