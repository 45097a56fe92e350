#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "ui/logic/charts.h"

using namespace varnel::ui::charts;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct NormalizeCase {
    const char* name;
    std::vector<QPointF> in;
    std::vector<QPointF> out;
};

class NormalizeTest : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(NormalizeTest, MapsEachAxisOntoUnit) {
    const auto& c = GetParam();
    const auto got = normalize(c.in);
    ASSERT_EQ(got.size(), c.out.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_DOUBLE_EQ(got[i].x(), c.out[i].x()) << i;
        EXPECT_DOUBLE_EQ(got[i].y(), c.out[i].y()) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NormalizeTest,
    ::testing::Values(NormalizeCase{"empty", {}, {}}, NormalizeCase{"onePoint", {{5, 7}}, {{0, 0}}},
                      NormalizeCase{"series",
                                    {{0, 10}, {1, 30}, {2, 20}, {4, 10}},
                                    {{0, 0}, {0.25, 1}, {0.5, 0.5}, {1, 0}}},
                      NormalizeCase{"flatY", {{0, 3}, {1, 3}, {2, 3}}, {{0, 0}, {0.5, 0}, {1, 0}}},
                      NormalizeCase{"sameX", {{2, 1}, {2, 3}}, {{0, 0}, {0, 1}}},
                      // A NaN never becomes a bound, and its own coordinate becomes 0.
                      NormalizeCase{"nanInside", {{0, 0}, {1, kNaN}, {2, 10}}, {{0, 0}, {0.5, 0}, {1, 1}}},
                      // A NaN first point leaves that axis's bounds NaN: every point gets 0 on it.
                      NormalizeCase{"nanFirst", {{kNaN, 0}, {1, 5}, {2, 10}}, {{0, 0}, {0, 0.5}, {0, 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineChart, InterpolatesEntryByEntry) {
    const std::vector<QPointF> from{{0, 0}, {1, 1}};
    const std::vector<QPointF> to{{0, 1}, {1, 0}, {0.5, 0.5}};
    const auto half = interpolate(from, to, 0.5);
    ASSERT_EQ(half.size(), 3u);
    EXPECT_EQ(half[0], QPointF(0, 0.5));
    EXPECT_EQ(half[1], QPointF(1, 0.5));
    EXPECT_EQ(half[2], QPointF(0.5, 0.5)); // no counterpart: already at its target
    EXPECT_TRUE(interpolate(from, {}, 0.3).empty());
    EXPECT_EQ(interpolate({{0, 0}, {1, 1}, {1, 1}}, {{1, 1}}, 0.25), (std::vector<QPointF>{{0.25, 0.25}}));
}

TEST(LineChart, PathGoesThroughEndsAndMidpoints) {
    EXPECT_TRUE(linePath({}, 100, 70).isEmpty());

    // One point at the left edge, at 70 % of the height.
    const QPainterPath one = linePath({{0, 0}}, 200, 70);
    EXPECT_EQ(one.elementAt(0), QPointF(0, 70));

    const QPainterPath two = linePath({{0, 0}, {1, 1}}, 200, 70);
    ASSERT_EQ(two.elementCount(), 2); // one straight segment
    EXPECT_TRUE(two.elementAt(1).isLineTo());
    EXPECT_EQ(QPointF(two.elementAt(1)), QPointF(200, 0));

    const QPainterPath three = linePath({{0, 0}, {0.5, 1}, {1, 0.5}}, 100, 70);
    // move, one curve (stored as a cubic: two controls and its end), line
    ASSERT_EQ(three.elementCount(), 5);
    EXPECT_TRUE(three.elementAt(1).isCurveTo());
    EXPECT_EQ(QPointF(three.elementAt(3)), QPointF(75, 17.5)); // ends half-way to the next point
    EXPECT_EQ(QPointF(three.elementAt(4)), QPointF(100, 35));

    const QPainterPath fill = fillPath(two, 200, 100);
    EXPECT_TRUE(fill.contains(QPointF(150, 102))); // reaches 4 below the lower edge
    EXPECT_FALSE(fill.contains(QPointF(50, 10)));  // above the line
}

TEST(DonutChart, LogTransformAndEntries) {
    EXPECT_DOUBLE_EQ(donutEntry(0, Qt::red).weight, 1);
    EXPECT_DOUBLE_EQ(logTransform(0.05), 0);
    EXPECT_NEAR(logTransform(0.1), 0, 1e-12);
    EXPECT_DOUBLE_EQ(logTransform(1), 1);
    EXPECT_NEAR(logTransform(1000), 4, 1e-12);
    EXPECT_TRUE(std::isnan(logTransform(kNaN)));
}

TEST(DonutChart, TransitionsAreGeometricOnTheLogScale) {
    // Weights held are value + 1; the entry moves from p to q on the log scale.
    const std::vector<DonutEntry> from{donutEntry(3, Qt::red), donutEntry(99, Qt::blue)};
    const std::vector<DonutEntry> to{donutEntry(399, Qt::red), donutEntry(0, Qt::green)};
    const auto start = interpolateDonut(from, to, 0);
    EXPECT_NEAR(start[0].weight, 4 + 1, 1e-9);
    const auto mid = interpolateDonut(from, to, 0.5);
    EXPECT_NEAR(mid[0].weight, std::sqrt(4.0 * 400.0) + 1, 1e-9);
    EXPECT_NEAR(mid[1].weight, std::sqrt(100.0 * 1.0) + 1, 1e-9);
    EXPECT_EQ(mid[1].color, QColor(Qt::green));
    const auto end = interpolateDonut(from, to, 1);
    EXPECT_NEAR(end[0].weight, 400 + 1, 1e-9);

    // Lengths differ, or the target is empty: the target as it is.
    EXPECT_EQ(interpolateDonut(from, {to[0]}, 0.5), std::vector<DonutEntry>{to[0]});
    EXPECT_TRUE(interpolateDonut(from, {}, 0.5).empty());
}

TEST(DonutChart, OneEntryLeavesAGapCentredOnTop) {
    const DonutGeometry g = donutGeometry({donutEntry(5, Qt::red)}, QSizeF(100, 100), 10);
    ASSERT_EQ(g.arcs.size(), 1u);
    EXPECT_DOUBLE_EQ(g.diameter, 90);
    EXPECT_NEAR(g.gap, 2 * std::asin(10.0 / 90.0) * 1.2, 1e-12);
    EXPECT_NEAR(g.arcs[0].sweep, 2 * std::numbers::pi - g.gap, 1e-12);
    EXPECT_NEAR(g.arcs[0].start, -std::numbers::pi / 2 + g.gap / 2, 1e-12);
}

TEST(DonutChart, ZeroValuesShareAndNonPositiveWeightsKeepTheirGap) {
    const DonutGeometry even = donutGeometry({donutEntry(0, Qt::red), donutEntry(0, Qt::blue)}, {80, 60}, 10);
    ASSERT_EQ(even.arcs.size(), 2u);
    EXPECT_NEAR(even.arcs[0].sweep, even.arcs[1].sweep, 1e-12);
    EXPECT_DOUBLE_EQ(even.diameter, 50); // the smaller side decides

    // A value of -1 holds weight 0: it draws nothing and does not move the angle, but its gap stays.
    const DonutGeometry holed = donutGeometry(
        {donutEntry(-1, Qt::red), donutEntry(1, Qt::blue), donutEntry(1, Qt::green)}, {100, 100}, 10);
    ASSERT_EQ(holed.arcs.size(), 2u);
    const double available = 2 * std::numbers::pi - 3 * holed.gap;
    EXPECT_NEAR(holed.arcs[0].start, -std::numbers::pi / 2 + holed.gap / 2, 1e-12);
    EXPECT_NEAR(holed.arcs[0].sweep, available / 2, 1e-12);
    EXPECT_NEAR(holed.arcs[1].start, holed.arcs[0].start + available / 2 + holed.gap, 1e-12);
}

struct EmptyCase {
    const char* name;
    std::vector<DonutEntry> entries;
    QSizeF size;
    double stroke;
};

class DonutDrawsNothingTest : public ::testing::TestWithParam<EmptyCase> {};

TEST_P(DonutDrawsNothingTest, NoArcsAndNoNaN) {
    const auto& c = GetParam();
    const DonutGeometry g = donutGeometry(c.entries, c.size, c.stroke);
    EXPECT_TRUE(g.arcs.empty());
    EXPECT_FALSE(std::isnan(g.gap));
    EXPECT_FALSE(std::isnan(g.diameter));
}

const std::vector<DonutEntry> kTwo{donutEntry(1, Qt::red), donutEntry(2, Qt::blue)};

INSTANTIATE_TEST_SUITE_P(
    Cases, DonutDrawsNothingTest,
    ::testing::Values(
        EmptyCase{"empty", {}, {100, 100}, 10},
        EmptyCase{"nonPositiveSum", {donutEntry(-1, Qt::red), donutEntry(-2, Qt::red)}, {100, 100}, 10},
        EmptyCase{"zeroSize", kTwo, {0, 0}, 10}, EmptyCase{"sideTwiceStroke", kTwo, {20, 100}, 10},
        EmptyCase{"sideBelowStroke", kTwo, {8, 8}, 10},
        // Side 21 with stroke 10: each gap takes about 2.74 rad, three leave no room.
        EmptyCase{"gapsLeaveNoRoom",
                  {donutEntry(1, Qt::red), donutEntry(1, Qt::red), donutEntry(1, Qt::red)},
                  {21, 21},
                  10},
        EmptyCase{"nanWeight", {donutEntry(kNaN, Qt::red)}, {100, 100}, 10},
        EmptyCase{"zeroStroke", kTwo, {100, 100}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
