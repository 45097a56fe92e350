/*
 * Checks the palette's geometry and HSV arithmetic, the recolouring of SVG text, and the summary
 * shown for a subscription. Hit tests and shade lookups take points relative to the palette's
 * centre, with y growing downwards, while thumb positions come back in dialog coordinates. Apart
 * from one wider dialog the geometry is that of a 250 by 250 one, so the literal radii and kHalf
 * belong to that size. The subscription checks pass in the current time, which keeps their expiry
 * results fixed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "ui/logic/palette_geometry.h"
#include "ui/logic/svg_recolor.h"

using namespace varnel::ui;
using namespace varnel::ui::palette;

namespace {

TEST(PaletteGeometry, RadiiAndSquareOfTheDialogSize) {
    // The ring spans 105 to 125 from the centre, with 115 midway. The square's half diagonal is
    // 97, so half a side is 97 / sqrt(2), about 68.59, and its corners stop 8 short of the ring.
    const Geometry g(QSizeF(250, 250));
    EXPECT_EQ(g.centre, QPointF(125, 125));
    EXPECT_DOUBLE_EQ(g.outerRadius, 125);
    EXPECT_DOUBLE_EQ(g.middleRadius, 115);
    EXPECT_DOUBLE_EQ(g.innerRadius, 105);
    EXPECT_DOUBLE_EQ(g.half, 97 / std::numbers::sqrt2);
    const Geometry wide(QSizeF(400, 250)); // the smaller side decides
    EXPECT_DOUBLE_EQ(wide.innerRadius, 105);
    EXPECT_EQ(wide.centre, QPointF(200, 125));
}

struct RegionCase {
    // Becomes the suffix of the generated test name, so it must be unique in the table and hold
    // only letters, digits and underscores.
    const char* name;
    QPointF p;
    Geometry::Region region;
};

class PaletteRegionTest : public ::testing::TestWithParam<RegionCase> {};

TEST_P(PaletteRegionTest, HitRegions) {
    const Geometry g(QSizeF(250, 250));
    EXPECT_EQ(g.regionAt(GetParam().p), GetParam().region);
}

const double kHalf = 97 / std::numbers::sqrt2;

// Both ring edges, 105 and 125, count as ring, whereas the square excludes its own edge. The box
// corner is about 175 from the centre, so lying inside the dialog is not enough to hit something.
INSTANTIATE_TEST_SUITE_P(
    Cases, PaletteRegionTest,
    ::testing::Values(RegionCase{"centre", {0, 0}, Geometry::Region::square},
                      RegionCase{
                          "justInsideSquare", {kHalf - 0.01, -(kHalf - 0.01)}, Geometry::Region::square},
                      RegionCase{"squareEdgeIsOutside", {kHalf, 0}, Geometry::Region::none},
                      RegionCase{"betweenSquareAndRing", {100, 0}, Geometry::Region::none},
                      RegionCase{"ringInnerEdge", {105, 0}, Geometry::Region::ring},
                      RegionCase{"ringOuterEdge", {0, -125}, Geometry::Region::ring},
                      RegionCase{"ringDiagonal", {80, 80}, Geometry::Region::ring}, // about 113
                      RegionCase{"outsideRing", {125.01, 0}, Geometry::Region::none},
                      RegionCase{"boxCorner", {124, 124}, Geometry::Region::none}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PaletteGeometry, ShadeIsClampedToTheSquare) {
    const Geometry g(QSizeF(250, 250));
    // Starting outside 0 to 1 exposes an output that shadeAt leaves unwritten.
    double s = -1, v = -1;
    g.shadeAt({0, 0}, s, v);
    EXPECT_DOUBLE_EQ(s, 0.5);
    EXPECT_DOUBLE_EQ(v, 0.5);
    // Going right raises s and going up raises v, so the top right corner gives 1 and 1.
    g.shadeAt({kHalf, -kHalf}, s, v);
    EXPECT_DOUBLE_EQ(s, 1);
    EXPECT_DOUBLE_EQ(v, 1);
    g.shadeAt({-500, 900}, s, v); // dragged out of the square: held on its sides
    EXPECT_DOUBLE_EQ(s, 0);
    EXPECT_DOUBLE_EQ(v, 0);
    // The reverse mapping adds the centre back: full s and zero v land at the bottom right, 125 +
    // 68.59 on both axes.
    const QPointF thumb = g.shadeThumb(1, 0);
    EXPECT_DOUBLE_EQ(thumb.x(), 125 + kHalf);
    EXPECT_DOUBLE_EQ(thumb.y(), 125 + kHalf);
}

TEST(PaletteGeometry, HueFromVectorAndBack) {
    EXPECT_DOUBLE_EQ(vectorToHue({1, 0}), 0);
    EXPECT_DOUBLE_EQ(vectorToHue({0, 1}), 90); // y grows downwards: clockwise on screen
    EXPECT_DOUBLE_EQ(vectorToHue({-1, 0}), 180);
    EXPECT_DOUBLE_EQ(vectorToHue({0, -1}), 270);
    const Geometry g(QSizeF(250, 250));
    // Hue 90 points straight down, so the thumb sits at 125 + 115 = 240. The tolerance absorbs the
    // rounding of the trigonometry.
    const QPointF t = g.ringThumb(90);
    EXPECT_NEAR(t.x(), 125, 1e-9);
    EXPECT_NEAR(t.y(), 240, 1e-9);
}

TEST(PaletteColour, StandardHsvConversions) {
    EXPECT_EQ(toHsv(QColor(128, 128, 128)).hue, 0);
    EXPECT_EQ(toHsv(QColor(128, 128, 128)).saturation, 0);
    const Hsv blue = toHsv(QColor(0, 0, 255));
    EXPECT_DOUBLE_EQ(blue.hue, 240);
    EXPECT_DOUBLE_EQ(blue.saturation, 1);
    EXPECT_DOUBLE_EQ(blue.value, 1);
    EXPECT_EQ(fromHsv({120, 1, 1}), QColor(0, 255, 0));
    // The largest channel is 0.5 * 255 = 127.5, rounded to 128; the smallest is half of that,
    // 63.75, rounded to 64.
    EXPECT_EQ(fromHsv({300, 0.5, 0.5}), QColor(128, 64, 128));
    // Black or grey: every hue gives the same colour.
    EXPECT_EQ(fromHsv({10, 1, 0}), fromHsv({200, 1, 0}));
    EXPECT_EQ(fromHsv({10, 0, 0.7}), fromHsv({200, 0, 0.7}));
    EXPECT_EQ(fromHsv({0, 1, 1}, 0).alpha(), 0); // the caller's alpha carries over
    // QColor equality also compares the colour spec, so fromHsv has to return an RGB colour with
    // exactly the original channels.
    for (const QColor c : {QColor(12, 200, 99), QColor(250, 3, 40), QColor(7, 7, 200)})
        EXPECT_EQ(fromHsv(toHsv(c)), c);
}

TEST(SvgRecolor, ReplacesUpperCasePlaceholdersOnly) {
    const IllustrationColors colors{QColor(0x11, 0x22, 0x33), QColor(0xAA, 0xBB, 0xCC, 0x80),
                                    QColor(Qt::white), QColor(Qt::black)};
    // The alpha of 0x80 is dropped and the digits are lower case.
    EXPECT_EQ(hexRgb(QColor(0xAA, 0xBB, 0xCC, 0x80)), "#aabbcc");
    const QString svg = "<rect fill='#E8DEF8'/><path stroke=\"#6750A4\" fill='#6750A4'/>"
                        "<circle fill='#FDF7FF'/><line stroke='#C4C7C5'/><rect fill='#e8def8'/>";
    EXPECT_EQ(recolorSvg(svg, colors),
              "<rect fill='#112233'/><path stroke=\"#aabbcc\" fill='#aabbcc'/>"
              "<circle fill='#ffffff'/><line stroke='#000000'/><rect fill='#e8def8'/>");
}

} // namespace

#include "ui/logic/subscription_info.h"

namespace {

struct SubscriptionCase {
    const char* name;
    SubscriptionUsage info;
    bool visible, bar, expired;
    double progress;
    QString line;
};

class SubscriptionShowTest : public ::testing::TestWithParam<SubscriptionCase> {};

// The instant is 22:13:20, so a date formatted two or more hours ahead of UTC would already read
// the 15th.
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1700000000); // 2023-11-14 UTC

TEST_P(SubscriptionShowTest, LinesAndBar) {
    const auto& c = GetParam();
    // The labels are, in order, the text that replaces a missing date, the prefix for a coming
    // expiry and the prefix for a past one.
    const SubscriptionShow s = subscriptionShow(c.info, kNow, "Long term effective", "到期", "已到期");
    EXPECT_EQ(s.visible, c.visible);
    EXPECT_EQ(s.hasBar, c.bar);
    EXPECT_EQ(s.expired, c.expired);
    EXPECT_DOUBLE_EQ(s.progress, c.progress);
    EXPECT_EQ(s.line, c.line);
}

TEST(SubscriptionShow, TheExpiryLabelsAreTheHosts) {
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000);
    EXPECT_EQ(subscriptionShow({0, 0, 0, 1800000000}, now, "Long term effective", "Expires", "Expired").line,
              QStringLiteral("Expires 2027-01-15"));
    EXPECT_EQ(subscriptionShow({0, 0, 0, 1600000000}, now, "Long term effective", "Expires", "Expired").line,
              QStringLiteral("Expired 2020-09-13"));
}

// The first two figures are added and compared with the third: 512 + 1536 = 2048 of 4096 gives
// 0.5, and 5GB of 4GB is capped at 1. A zero total means no bar, and a zero expiry means no date.
// An expiry equal to now already counts as expired.
INSTANTIATE_TEST_SUITE_P(
    Cases, SubscriptionShowTest,
    ::testing::Values(
        SubscriptionCase{"nothing", {0, 0, 0, 0}, false, false, false, 0, ""},
        SubscriptionCase{"pastExpiryOnly", {0, 0, 0, 1600000000}, true, false, true, 0, "已到期 2020-09-13"},
        SubscriptionCase{
            "expiryNowIsExpired", {0, 0, 0, 1700000000}, true, false, true, 0, "已到期 2023-11-14"},
        SubscriptionCase{"futureExpiryOnly", {0, 0, 0, 1800000000}, true, false, false, 0, "到期 2027-01-15"},
        SubscriptionCase{"totalNoExpiry",
                         {512, 1536, 4096, 0},
                         true,
                         true,
                         false,
                         0.5,
                         "2KB / 4KB · 到期 Long term effective"},
        // More used than the total: a full bar and the true figures.
        SubscriptionCase{"overUsed",
                         {3LL << 30, 2LL << 30, 4LL << 30, 1800000000},
                         true,
                         true,
                         false,
                         1.0,
                         "5GB / 4GB · 到期 2027-01-15"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
