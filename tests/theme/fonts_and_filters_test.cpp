// The helpers of the theme beyond colours: the backdrop blur, the list header padding, the lighter text
// variants, and the fonts shipped with the client.

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

#include <cmath>

#include "theme/blur.h"
#include "theme/color_ext.h"
#include "theme/fonts.h"
#include "theme/measure.h"
#include "theme/theme.h"

using namespace varnel;
using namespace varnel::theme;

namespace {
// The format is the one the zero-deviation case converts to before it compares.
QImage filled(int w, int h, QColor c) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(c);
    return image;
}
} // namespace

TEST(Blur, MirroredIndexReflectsAtBothEnds) {
    // The edge pixel itself is repeated, so the pattern has a period of twice the length. With
    // length 5, index 5 gives 4 and 6 gives 3, while 12 is 2 after one full period of 10.
    const std::pair<int, int> cases[] = {{-1, 0}, {-2, 1}, {0, 0}, {4, 4}, {5, 4}, {6, 3}, {-6, 4}, {12, 2}};
    for (const auto& [i, expected] : cases) {
        EXPECT_EQ(mirroredIndex(i, 5), expected) << i;
    }
    // With a single pixel, any distance has to land on 0.
    EXPECT_EQ(mirroredIndex(-7, 1), 0);
}

TEST(Blur, CommonFilterKeepsAPlainPictureUpToItsEdges) {
    EXPECT_EQ(commonFilter().sigmaX, 5);
    EXPECT_EQ(commonFilter().sigmaY, 5);
    // Smaller than the kernel, so every pixel reads far beyond the edges: mirrored, nothing fades.
    const QImage out = blurImage(filled(7, 4, QColor(200, 40, 90)), commonFilter());
    ASSERT_EQ(out.size(), QSize(7, 4));
    for (int y = 0; y < out.height(); ++y) {
        for (int x = 0; x < out.width(); ++x) {
            // Exact equality holds only if the kernel weights add up to one and rounding does not
            // drift.
            EXPECT_EQ(out.pixel(x, y), qRgb(200, 40, 90)) << x << "," << y;
        }
    }
}

// The white column sits 30 pixels from either side, six deviations away, so mirroring at the edges
// returns practically no light to disturb the sums.
TEST(Blur, SpreadsALineAsAGaussianOfTheDeviation) {
    QImage image = filled(61, 3, Qt::black);
    for (int y = 0; y < 3; ++y) {
        image.setPixel(30, y, qRgb(255, 255, 255));
    }
    const QImage out = blurImage(image, 5, 0);
    // A Gaussian of deviation 5 peaks near 255 / (5 * 2.507) = 20.3, stored as 20. At distance 5
    // it is about 12.3, stored as 12, and 12 / 20 = 0.6 lies within 0.03 of 0.607.
    const double centre = qRed(out.pixel(30, 1));
    ASSERT_GT(centre, 0);
    // exp(-d^2 / 2 sigma^2): d = 5 gives e^-0.5 of the centre, and both sides alike.
    EXPECT_NEAR(qRed(out.pixel(35, 1)) / centre, std::exp(-0.5), 0.03);
    EXPECT_EQ(out.pixel(25, 1), out.pixel(35, 1));
    // The light is moved, not lost; no blur vertically.
    int total = 0;
    for (int x = 0; x < 61; ++x) {
        total += qRed(out.pixel(x, 1));
    }
    // Each column is rounded to 8 bits on its own, so the sum may miss 255 by a few steps.
    EXPECT_NEAR(total, 255, 8);
    EXPECT_EQ(out.pixel(30, 0), out.pixel(30, 2));
    // Zero deviations leave the picture as it is.
    EXPECT_EQ(blurImage(image, 0, 0), image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

TEST(ThemeHelpers, ListHeaderPaddingFollowsTheCappedScale) {
    Theme theme;
    const QVariantMap normal = theme.listHeaderPadding();
    EXPECT_EQ(normal.value("left").toDouble(), 16);
    EXPECT_EQ(normal.value("top").toDouble(), 24);
    EXPECT_EQ(normal.value("right").toDouble(), 8);
    EXPECT_EQ(normal.value("bottom").toDouble(), 8);
    // The factor lies halfway between 1 and the text scale, (1 + 0.8) / 2 = 0.9, and is capped at
    // 1. That gives 21.6 here and leaves 24 at scale 1.4.
    theme.setTextScale(0.8); // mAp shrinks with a smaller text ...
    EXPECT_DOUBLE_EQ(theme.listHeaderPadding().value("top").toDouble(), 24 * 0.9);
    theme.setTextScale(1.4); // ... but never grows
    EXPECT_EQ(theme.listHeaderPadding().value("top").toDouble(), 24);
}

TEST(ThemeHelpers, LightAndLighterTextVariantsOnlyChangeTheAlpha) {
    TextStyle style = typeStyle(TypeRole::bodyMedium);
    EXPECT_FALSE(toLight(style).color.has_value()) << "a style without a colour keeps none";
    EXPECT_FALSE(toLighter(style).color.has_value());
    style.color = QColor(10, 20, 30);
    // Light is 80 percent opacity, 0.8 * 255 = 204, and lighter is 60 percent, 153. The colour is
    // optional, so it is dereferenced only after it has been set.
    EXPECT_EQ(*toLight(style).color, QColor(10, 20, 30, 204));
    EXPECT_EQ(*toLighter(style).color, QColor(10, 20, 30, 153));
    EXPECT_EQ(toLight(style).size, style.size);
    Theme theme;
    EXPECT_EQ(theme.toLight(QColor(10, 20, 30)).alpha(), 204);
    EXPECT_EQ(theme.toLighter(QColor(10, 20, 30)).alpha(), 153);
}

TEST(BundledFonts, InstalledUnderTheFamilyNamesTheStylesUse) {
    const QStringList families = installBundledFonts();
    EXPECT_TRUE(families.contains(kEmojiFamily)) << families.join(", ").toStdString();
    EXPECT_TRUE(families.contains(kMonoFamily));
    EXPECT_TRUE(families.contains(kIconFamily));
    // The second call must return the same list, so callers such as the next test can install
    // without caring whether it was done before.
    EXPECT_EQ(installBundledFonts(), families) << "installed once";

    Theme theme;
    EXPECT_EQ(theme.monoFamily(), kMonoFamily);
    EXPECT_EQ(theme.emojiFamily(), kEmojiFamily);
    EXPECT_EQ(theme.iconFamily(), kIconFamily);
    EXPECT_EQ(toJetBrainsMono(typeStyle(TypeRole::bodyMedium)).family, kMonoFamily);

    // Matched by their own names, not by a system fallback.
    const QFontInfo mono{QFont(kMonoFamily)};
    // QFontInfo reports the font that was really matched, while QFont would just repeat the
    // requested name.
    EXPECT_EQ(mono.family(), kMonoFamily);
    EXPECT_TRUE(mono.fixedPitch());
    QFont bold(kMonoFamily);
    bold.setWeight(QFont::Bold);
    EXPECT_EQ(QRawFont::fromFont(bold).weight(), QFont::Bold)
        << "the bold weight is shipped, not synthesised";
    EXPECT_EQ(QFontInfo(QFont(kEmojiFamily)).family(), kEmojiFamily);
    // QRawFont looks at this one face without merging fallbacks, so a glyph borrowed from another
    // font cannot satisfy the check.
    EXPECT_TRUE(QRawFont::fromFont(QFont(kIconFamily)).supportsCharacter(kDefaultIconCodePoint));
}

// Each text holds several code points that the font has to join through its own substitutions. A
// sequence it cannot join shows up as more than one glyph, or as a run from another family.
TEST(BundledFonts, EmojiSequencesDrawAsOneGlyph) {
    // Needed here as well, because this test may run alone or before the one above.
    installBundledFonts();
    QFont font(kEmojiFamily);
    font.setPixelSize(32);
    const struct {
        const char* name;
        QString text;
    } cases[] = {
        {"keycap", QString::fromUtf8("1\xEF\xB8\x8F\xE2\x83\xA3")},
        {"keycap without selector", QString::fromUtf8("#\xE2\x83\xA3")},
        {"flag", QString::fromUtf8("\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5")},
        {"joined family",
         QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7")},
        {"skin tone", QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD")},
        {"presentation selector", QString::fromUtf8("\xE2\x9D\xA4\xEF\xB8\x8F")},
    };
    for (const auto& c : cases) {
        // A layout has no glyph runs until a line has been created between beginLayout and
        // endLayout.
        QTextLayout layout(c.text, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        int glyphs = 0;
        for (const QGlyphRun& run : layout.glyphRuns()) {
            // Glyphs are summed over all runs, since a fallback font would split the text into
            // several runs.
            glyphs += static_cast<int>(run.glyphIndexes().size());
            EXPECT_EQ(run.rawFont().familyName(), kEmojiFamily) << c.name;
        }
        EXPECT_EQ(glyphs, 1) << c.name;
    }
}
