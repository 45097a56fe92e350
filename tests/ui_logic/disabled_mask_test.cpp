/*
 * Checks how disabled content is greyed: a pixel becomes its weighted brightness plus 30, capped
 * at 255, with its alpha kept. Parameterised cases test the per-pixel function, then whole images
 * go through the same conversion, and the last test rebuilds a transparent picture from two opaque
 * ones.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "ui/logic/disabled_mask.h"

using namespace varnel::ui;

namespace {

// The stored (premultiplied) value; QImage::pixel would hand back the straight colour.
QRgb stored(const QImage& image, int x, int y) {
    return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
}

struct PixelCase {
    const char* name;
    QRgb straight; // the colour as drawn, not premultiplied
    int grey;      // every channel of the result, premultiplied
};

class DisabledMaskPixelTest : public ::testing::TestWithParam<PixelCase> {};

TEST_P(DisabledMaskPixelTest, GreyAndLighterWithAlphaKept) {
    const PixelCase& c = GetParam();
    // Half-transparent blue goes in as (0, 0, 128, 128). The scaling has to be undone before the
    // channels are weighed, or the grey would be worked out from 128 instead of 255.
    const QRgb out = disabledMaskPixel(qPremultiply(c.straight));
    EXPECT_EQ(qAlpha(out), qAlpha(c.straight));
    EXPECT_EQ(qRed(out), c.grey);
    EXPECT_EQ(qGreen(out), c.grey);
    EXPECT_EQ(qBlue(out), c.grey);
}

INSTANTIATE_TEST_SUITE_P(
    Pixels, DisabledMaskPixelTest,
    ::testing::Values(
        // 0.2126 × 255 + 30 = 84.2; 0.7152 × 255 + 30 = 212.4; 0.0722 × 255 + 30 = 48.4
        PixelCase{"red", qRgba(255, 0, 0, 255), 84}, PixelCase{"green", qRgba(0, 255, 0, 255), 212},
        PixelCase{"blue", qRgba(0, 0, 255, 255), 48}, PixelCase{"black", qRgba(0, 0, 0, 255), 30},
        // Light colours pass 255 and stop there.
        PixelCase{"white", qRgba(255, 255, 255, 255), 255},
        PixelCase{"light grey", qRgba(240, 240, 240, 255), 255},
        PixelCase{"a mixed colour", qRgba(100, 150, 200, 255), 173},
        // The straight colour counts, not the premultiplied one: 48.4 × 128 / 255 and 84.2 × 10 / 255.
        PixelCase{"half-transparent blue", qRgba(0, 0, 255, 128), 24},
        PixelCase{"faint red", qRgba(255, 0, 0, 10), 3}),
    [](const auto& info) {
        // GoogleTest takes only letters, digits and underscores in these names, so "light grey"
        // becomes "light_grey". The cast below keeps isalnum defined for negative char values.
        std::string n = info.param.name;
        for (char& ch : n)
            ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return n;
    });

TEST(DisabledMask, TransparentStaysTransparentAndPicturesKeepTheirShape) {
    // Alpha 0 leaves no straight colour to recover, and the 30 added to black must not show: the
    // whole value stays 0.
    EXPECT_EQ(disabledMaskPixel(qRgba(0, 0, 0, 0)), 0u);
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    image.setPixel(0, 0, qRgba(255, 0, 0, 255));
    image.setPixel(2, 1, qRgba(0, 0, 255, 128));
    const QImage out = disabledMaskImage(image);
    ASSERT_EQ(out.size(), image.size());
    EXPECT_EQ(out.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(stored(out, 0, 0), qRgba(84, 84, 84, 255));
    EXPECT_EQ(stored(out, 2, 1), qRgba(24, 24, 24, 128));
    EXPECT_EQ(stored(out, 1, 0), 0u);
}

TEST(DisabledMask, AlphaFromPicturesOverBlackAndOverWhite) {
    // Content drawn over each ground as a picture without alpha would show it.
    const QRgb content[] = {qRgba(255, 0, 0, 255), qPremultiply(qRgba(0, 0, 255, 128)), qRgba(0, 0, 0, 0),
                            qPremultiply(qRgba(100, 150, 200, 64))};
    QImage overBlack(4, 1, QImage::Format_RGB32);
    QImage overWhite(4, 1, QImage::Format_RGB32);
    for (int x = 0; x < 4; ++x) {
        const QRgb c = content[x];
        const int a = qAlpha(c);
        overBlack.setPixel(x, 0, qRgb(qRed(c), qGreen(c), qBlue(c)));
        // White shows through by 255 - a in each channel, so alpha is 255 minus the difference
        // between the pictures. Half-transparent blue is (0, 0, 128) over black and (127, 127,
        // 255) over white, which gives 255 - 127 = 128.
        overWhite.setPixel(x, 0, qRgb(qRed(c) + 255 - a, qGreen(c) + 255 - a, qBlue(c) + 255 - a));
    }
    const QImage picture = pictureFromGrounds(overBlack, overWhite);
    ASSERT_EQ(picture.size(), QSize(4, 1));
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(stored(picture, x, 0), content[x]) << "pixel " << x;
    // Grounds of different sizes cannot be paired pixel by pixel, so the result is a null image.
    EXPECT_TRUE(pictureFromGrounds(overBlack, QImage(3, 1, QImage::Format_RGB32)).isNull());
}

} // namespace
