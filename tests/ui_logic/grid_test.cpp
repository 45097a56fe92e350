#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ui/logic/cell_grid.h"
#include "ui/logic/reorder_engine.h"

using namespace varnel::ui;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct OriginCase {
    const char* name;
    std::vector<double> tops;
    int span;
    GridOrigin expected;
};

class GridOriginTest : public ::testing::TestWithParam<OriginCase> {};

TEST_P(GridOriginTest, PlacesAtLowestLeftmostRun) {
    const OriginCase& c = GetParam();
    const GridOrigin o = gridOrigin(c.tops, c.span);
    EXPECT_EQ(o.x, c.expected.x);
    EXPECT_DOUBLE_EQ(o.y, c.expected.y);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GridOriginTest,
    ::testing::Values(
        // The candidate 10 admits only columns 2 and 3; the lower candidate 0 replaces it.
        OriginCase{"lowerCandidateWins", {10, 20, 0, 0}, 2, {2, 0}},
        OriginCase{"onlyHighestAdmitsFullSpan", {0, 10}, 2, {0, 10}},
        // Tops within the tolerance count as equal: the first met (leftmost) wins at its own top.
        OriginCase{"halfPixelCountsEqual", {5.5, 5, 7}, 1, {0, 5.5}},
        OriginCase{"halfPixelLowerRight", {5, 5.5, 7}, 1, {0, 5}},
        // A run may lie partly lower than the candidate: the child sits at the candidate top.
        OriginCase{"gapUnderChild", {0, 30, 30, 0}, 3, {0, 30}},
        OriginCase{"fullSpanBelowHighest", {3, 40, 12}, 3, {0, 40}},
        OriginCase{"emptyColumns", {0, 0, 0}, 2, {0, 0}},
        // A tolerance of about a pixel, not 1e-10: 0.9 lower is not lower.
        OriginCase{"withinAPixel", {10, 9.1}, 1, {0, 10}},
        OriginCase{"moreThanAPixel", {10, 8.9}, 1, {1, 8.9}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CellGridLayout, TwoColumnsSquareCells) {
    const std::vector<GridCell> cells{{1, 2}, {1, 1}, {1, 1}};
    const GridLayout l = layoutGrid(72, 2, 0, 0, cells, nullptr);
    EXPECT_DOUBLE_EQ(l.pitch, 36);
    ASSERT_EQ(l.rects.size(), 3u);
    EXPECT_EQ(l.rects[0], QRectF(0, 0, 36, 72));
    EXPECT_EQ(l.rects[1], QRectF(36, 0, 36, 36));
    EXPECT_EQ(l.rects[2], QRectF(36, 36, 36, 36));
    EXPECT_DOUBLE_EQ(l.computedSize.height(), 72);
}

TEST(CellGridLayout, DashboardColumnsWithOwnHeights) {
    const std::vector<double> heights{100, 200, 50};
    const std::vector<GridCell> cells{{4, {}}, {4, {}}, {4, {}}};
    std::vector<double> askedWidths;
    const GridLayout l = layoutGrid(1000, 8, 14, 14, cells, [&](int i, double w) {
        askedWidths.push_back(w);
        return heights[size_t(i)];
    });
    EXPECT_DOUBLE_EQ(l.pitch, 126.75);
    EXPECT_EQ(askedWidths, std::vector<double>(3, 493.0));
    EXPECT_EQ(l.rects[0], QRectF(0, 0, 493, 100));
    EXPECT_EQ(l.rects[1], QRectF(507, 0, 493, 200));
    EXPECT_EQ(l.rects[2], QRectF(0, 114, 493, 50));
    EXPECT_DOUBLE_EQ(l.computedSize.height(), 200);

    const GridLayout wide = layoutGrid(1000, 8, 14, 14, {{8, {}}}, [](int, double) { return 10.0; });
    EXPECT_DOUBLE_EQ(wide.rects[0].width(), 1000);
}

TEST(CellGridLayout, SpansAreCutAndMissingSpanIsOne) {
    const GridLayout l = layoutGrid(100, 2, 0, 0, {{5, 1}, {{}, {}}}, [](int, double) { return 7.0; });
    EXPECT_EQ(l.rects[0], QRectF(0, 0, 100, 50));
    EXPECT_EQ(l.rects[1], QRectF(0, 50, 50, 7)); // one column, its own height
}

TEST(CellGridLayout, NoChildrenAndOverflow) {
    const GridLayout empty = layoutGrid(300, 3, 14, 14, {}, nullptr);
    EXPECT_DOUBLE_EQ(empty.computedSize.height(), -14);
    const GridFit none = fitGrid(empty.computedSize, QSizeF(0, 0), QSizeF(300, kInf));
    EXPECT_DOUBLE_EQ(none.size.height(), 0);
    EXPECT_TRUE(none.overflow); // clamped up to the minimum: the computed size did not fit

    const GridFit cut = fitGrid(QSizeF(300, 500), QSizeF(0, 0), QSizeF(300, 200));
    EXPECT_EQ(cut.size, QSizeF(300, 200));
    EXPECT_TRUE(cut.overflow);
    const GridFit fits = fitGrid(QSizeF(300, 150), QSizeF(0, 0), QSizeF(300, 200));
    EXPECT_FALSE(fits.overflow);
}

// Rows: neighbours share the height of the row's highest; a child that does not fit what is left of
// the row opens the next one, even where packing would have put it in a lower gap.
TEST(CellGridRows, RowsShareTheirHighestHeight) {
    struct Case {
        const char* name;
        int columns;
        std::vector<GridCell> cells;
        std::vector<double> heights;
        std::vector<QRectF> expected;
        double height;
    };
    const std::vector<Case> cases{
        {"threeAcrossThenOne",
         3,
         {{}, {}, {}, {}},
         {120, 60, 80, 50},
         {{0, 0, 100, 120}, {114, 0, 100, 120}, {228, 0, 100, 120}, {0, 134, 100, 50}},
         184},
        {"oneColumnKeepsOwnHeights", 1, {{}, {}}, {40, 70}, {{0, 0, 328, 40}, {0, 54, 328, 70}}, 124},
        {"spanThatDoesNotFitWraps",
         3,
         {{2, {}}, {2, {}}, {1, {}}},
         {30, 10, 20},
         {{0, 0, 214, 30}, {0, 44, 214, 20}, {228, 44, 100, 20}},
         64},
        {"fixedCellsCountInTheRow", 3, {{1, 1}, {}}, {0, 200}, {{0, 0, 100, 200}, {114, 0, 100, 200}}, 200},
    };
    for (const Case& c : cases) {
        const GridLayout l =
            layoutRows(328, c.columns, 14, 14, c.cells, [&](int i, double) { return c.heights[size_t(i)]; });
        EXPECT_EQ(l.rects, c.expected) << c.name;
        EXPECT_DOUBLE_EQ(l.computedSize.height(), c.height) << c.name;
    }
    EXPECT_DOUBLE_EQ(layoutRows(300, 3, 14, 14, {}, nullptr).computedSize.height(), -14);
}

// ---- skyline and reorder engine

TEST(Skyline, PlacesMeasuredTilesAsTheGridDoes) {
    const QSizeF container(1000, 214);
    Skyline sky{QPointF(1000, 0)};
    const QSizeF a(493, 100), b(493, 200);
    const QPointF p0 = skylineNextOffset(sky, a, 1000);
    EXPECT_EQ(p0, QPointF(0, 0));
    skylineAdd(sky, p0, a, container, 14, 14);
    EXPECT_EQ(sky, (Skyline{{507, 114}, {1000, 0}}));
    const QPointF p1 = skylineNextOffset(sky, b, 1000);
    EXPECT_EQ(p1, QPointF(507, 0));
    skylineAdd(sky, p1, b, container, 14, 14);
    EXPECT_EQ(sky, (Skyline{{507, 114}, {1000, 214}}));
    EXPECT_EQ(skylineNextOffset(sky, a, 1000), QPointF(0, 114));

    EXPECT_EQ(placeSlots({0, 1, 2}, {a, b, a}, container, 14, 14),
              (std::vector<QPointF>{{0, 0}, {507, 0}, {0, 114}}));
}

TEST(Skyline, MatchesGridPlacementForMixedTiles) {
    // Eight columns of 1000, with own heights; the skyline over the measured sizes gives the grid's
    // places. Tops a pixel apart count as one top in both: a tile never lands a pixel into the gap
    // above it, nor a pixel below its row.
    struct Case {
        const char* name;
        std::vector<GridCell> cells;
        std::vector<double> heights;
    };
    const std::vector<Case> cases{
        {"mixedSpans", {{4, {}}, {4, {}}, {8, {}}, {4, {}}, {4, {}}}, {120, 80, 60, 90, 30}},
        {"aPixelLowerOnTheRight", {{4, {}}, {4, {}}, {4, {}}}, {101, 100, 50}},
        {"aPixelHigherOnTheRight", {{4, {}}, {4, {}}, {8, {}}}, {100, 101, 50}},
    };
    for (const Case& c : cases) {
        const GridLayout l =
            layoutGrid(1000, 8, 14, 14, c.cells, [&](int i, double) { return c.heights[size_t(i)]; });
        std::vector<QSizeF> sizes;
        std::vector<int> order;
        for (const QRectF& r : l.rects) {
            order.push_back(int(sizes.size()));
            sizes.push_back(r.size());
        }
        const auto places = placeSlots(order, sizes, l.computedSize, 14, 14);
        for (size_t i = 0; i < places.size(); ++i)
            EXPECT_EQ(places[i], l.rects[i].topLeft()) << c.name << ", tile " << i;
    }
}

struct SlotCase {
    const char* name;
    int dragged;
    int restOn;
    std::vector<int> order;
    int target;
};

class SlotOrderTest : public ::testing::TestWithParam<SlotCase> {};

TEST_P(SlotOrderTest, MovesDraggedTileToRestingSlot) {
    const SlotCase& c = GetParam();
    ReorderEngine e;
    e.resetSlots(3);
    e.reset();
    e.setSpacing(14, 14);
    e.measure({{493, 100}, {493, 200}, {493, 100}}, {{0, 0}, {507, 0}, {0, 114}}, {1000, 214});
    e.startDrag(c.dragged);
    e.handleWill(c.restOn);
    EXPECT_EQ(e.slotOrder(), c.order);
    EXPECT_EQ(e.targetIndex(), c.target);
}

INSTANTIATE_TEST_SUITE_P(Cases, SlotOrderTest,
                         ::testing::Values(SlotCase{"firstOntoLast", 0, 2, {1, 2, 0}, 2},
                                           SlotCase{"lastOntoFirst", 2, 0, {2, 0, 1}, 0},
                                           SlotCase{"ontoNeighbour", 1, 2, {0, 2, 1}, 2},
                                           SlotCase{"ontoItself", 1, 1, {0, 1, 2}, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReorderEngine, StepChangesNothingWithoutADragOrTowardItsOwnSlot) {
    ReorderEngine e;
    e.resetSlots(3);
    e.reset();
    e.measure({{10, 10}, {10, 10}, {10, 10}}, {{0, 0}, {20, 0}, {40, 0}}, {60, 10});
    EXPECT_FALSE(e.handleWill(1)); // no drag recorded
    EXPECT_EQ(e.slotOrder(), (std::vector<int>{0, 1, 2}));

    e.startDrag(0);
    EXPECT_TRUE(e.handleWill(2));
    EXPECT_FALSE(e.handleWill(0)); // slot 2 is already the dragged tile's
    EXPECT_EQ(e.slotOrder(), (std::vector<int>{1, 2, 0}));

    ReorderEngine unmeasured;
    unmeasured.resetSlots(3);
    unmeasured.reset();
    unmeasured.startDrag(0);
    EXPECT_FALSE(unmeasured.handleWill(2));
}

TEST(ReorderEngine, TargetOffsetAndTranslations) {
    ReorderEngine e;
    e.resetSlots(3);
    e.reset();
    e.setSpacing(14, 14);
    e.measure({{493, 100}, {493, 200}, {493, 100}}, {{0, 0}, {507, 0}, {0, 114}}, {1000, 214});
    e.startDrag(0);
    EXPECT_EQ(e.targetOffset(), QPointF(0, 0));
    // Order [1, 2, 0]: the tall tile 1 at (0, 0), tile 2 beside it at (507, 0), tile 0 under tile 2.
    ASSERT_TRUE(e.handleWill(2));
    EXPECT_EQ(e.targetOffset(), QPointF(507, 114));
    e.setProgress(1);
    EXPECT_EQ(e.translation(1), QPointF(-507, 0));
    EXPECT_EQ(e.translation(2), QPointF(507, -114));
    EXPECT_EQ(e.translation(0), QPointF(507, 114));
    e.setProgress(0);
    EXPECT_EQ(e.translation(1), QPointF(0, 0));
}

TEST(ReorderEngine, NewSlideStartsFromWhereTilesAreShown) {
    ReorderEngine e;
    e.resetSlots(3);
    e.reset();
    e.measure({{10, 10}, {10, 10}, {10, 10}}, {{0, 0}, {10, 0}, {20, 0}}, {30, 10});
    e.startDrag(0);
    ASSERT_TRUE(e.handleWill(2)); // tile 0 heads for x 20
    e.setProgress(0.5);
    const QPointF halfway = e.translation(0);
    EXPECT_GT(halfway.x(), 0);
    EXPECT_LT(halfway.x(), 20);
    // Resting on tile 1 (now in slot 0) brings the order back to [0, 1, 2].
    ASSERT_TRUE(e.handleWill(1));
    EXPECT_EQ(e.slotOrder(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(e.translation(0), halfway); // the new slide starts where the tile is shown
    e.setProgress(1);
    EXPECT_EQ(e.translation(0), QPointF(0, 0));
    EXPECT_EQ(e.targetOffset(), QPointF(0, 0));
}

TEST(ReorderEngine, DeleteSlidesOthersAndLeavesTargetAlone) {
    ReorderEngine e;
    e.resetSlots(3);
    e.reset();
    e.measure({{10, 10}, {10, 10}, {10, 10}}, {{0, 0}, {10, 0}, {20, 0}}, {30, 10});
    EXPECT_TRUE(e.removeFromSlots(1));
    EXPECT_EQ(e.targetIndex(), -1);
    EXPECT_EQ(e.targetOffset(), QPointF()); // a reset cleared it and a delete leaves it
    EXPECT_FALSE(e.hasTranslation(1));      // the deleted tile stays untranslated
    e.setProgress(1);
    EXPECT_EQ(e.translation(2), QPointF(-10, 0));
    EXPECT_EQ(e.translation(0), QPointF(0, 0));
}

} // namespace
