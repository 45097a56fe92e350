/*
 * Checks a segmented tab bar from layout to motion: segment widths and rectangles, the thumb's
 * target and its tween, the pointer gestures, and the springs and curves. A row's children
 * alternate segment and separator, so segment i is child 2 * i, and the thumb's rectangles are
 * derived from those children. The gesture tests drive TabBarGestures by hand through a Recorder,
 * whose hooks stand for the layout and the owner. Choosing a segment only reports a value to the
 * owner, and the thumb follows either at once or when the owner passes the value back, depending
 * on the gesture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ui/logic/curves.h"
#include "ui/logic/segmented_row.h"
#include "ui/logic/tab_gestures.h"

using namespace varnel::ui;
using namespace varnel::ui::segmented;

namespace {

// Used as a maximum that never limits the row.
constexpr double kUnbounded = std::numeric_limits<double>::infinity();

struct WidthCase {
    const char* name;
    std::vector<double> labels;
    // These bound the whole row, separators included, while the expected value is the width of one
    // segment.
    double minWidth, maxWidth;
    double expected;
};

class SegmentWidthTest : public ::testing::TestWithParam<WidthCase> {};

TEST_P(SegmentWidthTest, EqualWidths) {
    const WidthCase& c = GetParam();
    EXPECT_DOUBLE_EQ(segmentWidth(c.labels, c.minWidth, c.maxWidth), c.expected);
}

// The width is the widest label plus 20, raised to the row minimum's share and then cut to the
// maximum's share. The order matters when both apply: 302 alone would give 100, but a maximum of
// 152 leaves (152 - 2) / 3 = 50. A single segment has no separator to subtract.
INSTANTIATE_TEST_SUITE_P(
    Cases, SegmentWidthTest,
    ::testing::Values(WidthCase{"widestLabelPlus20", {30, 50, 40}, 0, kUnbounded, 70},
                      WidthCase{"minimumStretches", {30, 50, 40}, 302, kUnbounded, 100}, // (302 - 2) / 3
                      WidthCase{"maximumShrinks", {30, 50, 40}, 0, 92, 30},              // (92 - 2) / 3
                      WidthCase{"capWinsOverFloor", {30, 50, 40}, 302, 152, 50},         // both apply: cap
                      WidthCase{"oneSegmentNoSeparator", {44}, 0, kUnbounded, 64},
                      WidthCase{"oneSegmentMaximum", {44}, 0, 40, 40}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SegmentedRow, HeightsAndIntrinsicWidth) {
    // Contents lower than 28 still give a row of 28; only a taller one raises it.
    EXPECT_DOUBLE_EQ(rowHeight({12, 20}), 28);
    EXPECT_DOUBLE_EQ(rowHeight({12, 36}), 36);
    EXPECT_DOUBLE_EQ(intrinsicWidth({30, 50, 40}), 70 * 3 + 2);
    EXPECT_DOUBLE_EQ(totalSeparatorWidth(1), 0);
    EXPECT_DOUBLE_EQ(totalSeparatorWidth(4), 3);
}

TEST(SegmentedRow, LayoutPlacesSegmentsAndSeparators) {
    const RowLayout l =
        layoutRow({30, 50, 40}, {16, 36, 16}, {1, 1}, QSizeF(0, 0), QSizeF(kUnbounded, kUnbounded));
    // An assertion that stops the test here, because the lines below index up to child 4.
    ASSERT_EQ(l.children.size(), 5u);
    EXPECT_EQ(l.children[0], QRectF(0, 0, 70, 36));
    EXPECT_EQ(l.children[1], QRectF(70, 0, 1, 36)); // a taller content makes every child that tall
    EXPECT_EQ(l.children[2], QRectF(71, 0, 70, 36));
    // Two segments and two separators come first: 70 + 1 + 70 + 1 = 142.
    EXPECT_EQ(l.children[4], QRectF(142, 0, 70, 36));
    EXPECT_EQ(l.size, QSizeF(212, 36));
}

struct ClosestCase {
    double dx;
    int expected;
};

class ClosestSegmentTest : public ::testing::TestWithParam<ClosestCase> {};

TEST_P(ClosestSegmentTest, MapsPositionToSegment) {
    // A default QSizeF is -1 by -1, so as a minimum it restricts nothing, and the segments keep 30
    // + 20 = 50.
    const RowLayout l =
        layoutRow({30, 30, 30}, {10, 10, 10}, {1, 1}, QSizeF(), QSizeF(kUnbounded, kUnbounded));
    // Segments [0, 50], separator (50, 51], [51, 101], separator, [102, 152].
    EXPECT_EQ(closestSegmentIndex(l.children, GetParam().dx), GetParam().expected);
}

// Both ends of a segment belong to it, and positions beyond the row go to the first or last
// segment.
INSTANTIATE_TEST_SUITE_P(Cases, ClosestSegmentTest,
                         ::testing::Values(ClosestCase{-40, 0}, ClosestCase{0, 0}, ClosestCase{50, 0},
                                           ClosestCase{50.5, 1}, // on the separator: the segment to its right
                                           ClosestCase{101, 1}, ClosestCase{101.5, 2}, ClosestCase{152, 2},
                                           ClosestCase{500, 2}));

TEST(SegmentedRow, ThumbBoundsAndLocations) {
    const RowLayout l =
        layoutRow({30, 30, 30}, {10, 10, 10}, {1, 1}, QSizeF(), QSizeF(kUnbounded, kUnbounded));
    // Without a thumb rectangle there is nothing to bound, and the empty value passes through.
    EXPECT_FALSE(moveThumbRectInBound(std::nullopt, l.children).has_value());
    // Only the horizontal extent survives, clamped to the row plus the outset of 1.
    EXPECT_EQ(*moveThumbRectInBound(QRectF(-20, 5, 300, 3), l.children), QRectF(-1, 0, 154, 28));
    // Already within the row, so x and width stay, while y and height are replaced by the
    // children's.
    EXPECT_EQ(*moveThumbRectInBound(QRectF(10, 5, 20, 3), l.children), QRectF(10, 0, 20, 28));

    // The target is the segment widened by 1 on both sides, hence 52 for a segment of 50.
    EXPECT_EQ(thumbTarget(l.children, 0), QRectF(-1, 0, 52, 28)); // 1 beyond the row's left end
    EXPECT_EQ(thumbTarget(l.children, 2), QRectF(101, 0, 52, 28));

    // The second argument counts children, not segments: five children are three segments, so
    // index 2 is the last.
    EXPECT_EQ(thumbLocation(0, 5), Location::leftmost);
    EXPECT_EQ(thumbLocation(2, 5), Location::rightmost);
    EXPECT_EQ(thumbLocation(1, 5), Location::inbetween);
    EXPECT_EQ(thumbLocation(0, 1), Location::leftmost); // a single segment
}

TEST(SegmentedRow, PressedThumbKeepsItsOuterEdge) {
    const QRectF r(10, 0, 100, 28);
    // The pressed scale is 0.95, so 100 becomes 95. An end thumb shrinks towards its outer edge
    // horizontally but still about its middle vertically.
    const QRectF left = scaledThumbRect(r, kPressedScale, Location::leftmost);
    EXPECT_DOUBLE_EQ(left.left(), 10);
    EXPECT_DOUBLE_EQ(left.width(), 95);
    EXPECT_DOUBLE_EQ(left.center().y(), 14);
    const QRectF right = scaledThumbRect(r, kPressedScale, Location::rightmost);
    EXPECT_DOUBLE_EQ(right.right(), 110);
    const QRectF mid = scaledThumbRect(r, kPressedScale, Location::inbetween);
    EXPECT_EQ(mid.center(), r.center());
    EXPECT_DOUBLE_EQ(mid.height(), 28 * 0.95);
}

TEST(ThumbTracker, MovementStartsAtLastPaintAndRetimesOnNewTarget) {
    // Same shape as a laid out row of three segments, which puts the targets' left edges at -1, 50
    // and 101.
    const std::vector<QRectF> children{
        {0, 0, 50, 28}, {50, 0, 1, 28}, {51, 0, 50, 28}, {101, 0, 1, 28}, {102, 0, 50, 28}};
    ThumbTracker t;
    const QRectF a = thumbTarget(children, 0), b = thumbTarget(children, 1), c = thumbTarget(children, 2);
    // This paint also records the rectangle from which the movement below starts.
    EXPECT_EQ(t.paint(a, false, 0, children), a); // at rest: the target itself
    // A movement to b: the tween starts from the last painted rectangle.
    EXPECT_EQ(t.paint(b, true, 0.0, children), a);
    const QRectF half = t.paint(b, true, 0.5, children);
    EXPECT_DOUBLE_EQ(half.left(), (a.left() + b.left()) / 2);
    // The target moves on while the same movement runs: the new tween runs from here over the rest.
    EXPECT_EQ(t.paint(c, true, 0.5, children), half);
    // Progress 0.75 is halfway through the remaining 0.5 to 1, so the left edge is midway between
    // 24.5 and 101, at 62.75. Measuring from the start of the movement instead would make the
    // thumb jump when its target changes.
    const QRectF later = t.paint(c, true, 0.75, children);
    EXPECT_DOUBLE_EQ(later.left(), (half.left() + c.left()) / 2);
    EXPECT_EQ(t.paint(c, true, 1.0, children), c);
    // A restart (tween cleared) goes on from the last painted place, not from a target.
    t.paint(a, true, 0.0, children);
    t.paint(a, true, 0.5, children);
    // Copied before the tween is cleared, so the comparison does not depend on the tracker's later
    // state.
    const QRectF shown = *t.lastThumbRect();
    t.clearTween();
    EXPECT_EQ(t.paint(c, true, 0.0, children), shown);
    // No highlighted segment: the next movement starts at its target.
    t.noHighlight();
    // With the last painted rectangle forgotten as well, there is no old place to slide from.
    t.clearTween();
    EXPECT_EQ(t.paint(b, true, 0.0, children), b);
}

// The distance is taken to the nearest point of the box, diagonals included, and the limit itself
// is still allowed. In the 40, 40 case neither axis alone exceeds 50, yet the combined distance
// does.
TEST(SegmentedRow, TooFarIsFiftyOutsideTheBox) {
    const QSizeF box(200, 40);
    EXPECT_FALSE(draggedTooFar(QPointF(100, 20), box));
    EXPECT_FALSE(draggedTooFar(QPointF(250, 20), box)); // exactly 50 to the right
    EXPECT_TRUE(draggedTooFar(QPointF(250.5, 20), box));
    EXPECT_FALSE(draggedTooFar(QPointF(230, 70), box)); // 30, 30 diagonally: about 42
    EXPECT_TRUE(draggedTooFar(QPointF(240, 80), box));  // 40, 40: about 57
    EXPECT_TRUE(draggedTooFar(QPointF(-60, 20), box));
}

// ---- gestures: three segments of 50 at 0, 51, 102

struct Recorder {
    std::vector<int> reported;
    int thumbMoves = 0;
    // True asks for the thumb to shrink and false for it to grow back.
    std::vector<bool> scales;
    // The hooks capture this, so the Recorder must outlive the returned gestures and stay at the
    // same address. The tests ensure it by declaring the Recorder first.
    TabBarGestures make(int group) {
        TabBarGestures::Hooks h;
        // Gives separators to the segment on their right, as closestSegmentIndex does.
        h.segmentForX = [](double dx) { return dx <= 50 ? 0 : dx <= 101 ? 1 : 2; };
        h.tooFar = [](const QPointF& p) { return draggedTooFar(p, QSizeF(152, 28)); };
        h.valueChanged = [this](int v) { reported.push_back(v); };
        h.thumbMoveStarted = [this] { ++thumbMoves; };
        h.thumbScale = [this](bool shrink) { scales.push_back(shrink); };
        return TabBarGestures(h, group);
    }
};

TEST(TabBarGestures, TapOnAnotherSegmentReportsButLeavesTheThumb) {
    Recorder r;
    TabBarGestures g = r.make(0);
    g.pointerDown({75, 10});
    EXPECT_EQ(g.pressed(), 1);
    EXPECT_FALSE(g.thumbDragging());
    g.pointerUp({75, 10});
    EXPECT_EQ(r.reported, std::vector<int>{1});
    EXPECT_EQ(g.highlighted(), 0); // the owner moves it by passing the value back
    EXPECT_EQ(r.thumbMoves, 0);
    EXPECT_EQ(g.pressed(), -1);
    // Only now does the highlight change, which also starts the thumb's movement.
    g.setGroupValue(1);
    EXPECT_EQ(g.highlighted(), 1);
    EXPECT_EQ(r.thumbMoves, 1);
}

TEST(TabBarGestures, TapOnTheThumbShrinksAndReportsNothing) {
    Recorder r;
    TabBarGestures g = r.make(1);
    g.pointerDown({70, 10});
    EXPECT_TRUE(g.thumbDragging());
    g.pointerUp({70, 10});
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(r.scales, (std::vector<bool>{true, false}));
    EXPECT_TRUE(r.reported.empty());
    // The record of where the press began is cleared on release, so it cannot affect the next
    // press.
    EXPECT_FALSE(g.startedOnHighlighted().has_value());
}

TEST(TabBarGestures, PressDragToAThirdSegment) {
    Recorder r;
    TabBarGestures g = r.make(0);
    g.pointerDown({75, 10});
    g.pointerMove({90, 10});
    EXPECT_EQ(g.pressed(), 1);
    g.pointerMove({130, 12});
    EXPECT_EQ(g.pressed(), 2); // the faded label follows the pointer
    EXPECT_EQ(g.highlighted(), 0);
    // Unlike a tap, a drag moves the highlight itself on release, without waiting for the owner to
    // pass the value back.
    g.pointerUp({130, 12});
    EXPECT_EQ(g.highlighted(), 2); // the thumb springs there at once
    EXPECT_EQ(r.thumbMoves, 1);
    EXPECT_EQ(r.reported, std::vector<int>{2});
}

TEST(TabBarGestures, TooFarDragReportsNothing) {
    Recorder r;
    TabBarGestures g = r.make(0);
    g.pointerDown({75, 10});
    g.pointerMove({130, 100}); // 72 below the bar
    EXPECT_EQ(g.pressed(), -1);
    g.pointerMove({130, 30}); // back within 50
    EXPECT_EQ(g.pressed(), 2);
    // Leaving again before the release shows that the last position decides, not the return in
    // between.
    g.pointerMove({130, 100});
    g.pointerUp({130, 100});
    EXPECT_TRUE(r.reported.empty());
    EXPECT_EQ(g.highlighted(), 0);
}

TEST(TabBarGestures, PurelyVerticalPullFarAwayLetsGoOfThePressedSegment) {
    Recorder r;
    TabBarGestures g = r.make(0);
    g.pointerDown({75, 10});
    EXPECT_EQ(g.pressed(), 1);
    // The pointer has gone 30 down but is only 12 below the bar, whose height is 28.
    g.pointerMove({75, 40}); // past the slop, not yet too far
    EXPECT_EQ(g.pressed(), 1);
    // x has not changed since the press, so vertical movement alone must be enough to drop the
    // pressed segment.
    g.pointerMove({75, 120}); // straight down, well past 50 below the bar
    EXPECT_EQ(g.pressed(), -1);
    g.pointerUp({75, 120});
    EXPECT_TRUE(r.reported.empty());
    EXPECT_EQ(g.highlighted(), 0);
}

TEST(TabBarGestures, HeldPressEndsLikeADrag) {
    Recorder r;
    TabBarGestures g = r.make(0);
    g.pointerDown({120, 10});
    EXPECT_TRUE(g.longPressPending());
    // The test plays the timer itself. After it the release counts as the end of a drag, so the
    // highlight moves to 2; a plain tap here would have left it at 0.
    g.longPressTimeout();
    g.pointerUp({120, 10});
    EXPECT_EQ(g.highlighted(), 2);
    EXPECT_EQ(r.reported, std::vector<int>{2});
}

TEST(TabBarGestures, ThumbDragReportsOnceAtRelease) {
    Recorder r;
    TabBarGestures g = r.make(0);
    g.pointerDown({20, 10});
    ASSERT_TRUE(g.thumbDragging());
    // Dragging the thumb moves the highlight during the drag, whereas a drag begun on another
    // segment moves it only on release.
    g.pointerMove({80, 10});
    EXPECT_EQ(g.highlighted(), 1);
    g.pointerMove({140, 10});
    EXPECT_EQ(g.highlighted(), 2);
    EXPECT_EQ(r.thumbMoves, 2); // each crossing springs again from where the thumb is
    EXPECT_TRUE(r.reported.empty());
    // The owner's new value during the drag waits until after it.
    g.setGroupValue(1);
    // Taking the owner's value now would pull the thumb from under the pointer.
    EXPECT_EQ(g.highlighted(), 2);
    g.pointerDown({75, 10}); // a second pointer during a thumb drag is ignored
    g.pointerUp({140, 10});
    EXPECT_EQ(r.reported, std::vector<int>{2});
    EXPECT_EQ(r.scales, (std::vector<bool>{true, false}));
    // With the drag over, the owner's value takes effect again, even against the segment just
    // reported.
    g.setGroupValue(1);
    EXPECT_EQ(g.highlighted(), 1);
}

TEST(TabBarGestures, CancelGrowsTheThumbBackAndReportsNothing) {
    Recorder r;
    TabBarGestures g = r.make(0);
    g.pointerDown({20, 10});
    g.pointerMove({80, 10});
    g.pointerCancel();
    EXPECT_EQ(r.scales, (std::vector<bool>{true, false}));
    EXPECT_TRUE(r.reported.empty());
    // The owner was told nothing and its value is still 0, so the two differ until it sets a value
    // again.
    EXPECT_EQ(g.highlighted(), 1); // stays where the drag left it
}

TEST(TabBarGestures, ValueNotAmongKeysHasNoThumbAndAnyTapReports) {
    Recorder r;
    TabBarGestures g = r.make(-1);
    EXPECT_EQ(g.highlighted(), -1);
    g.pointerDown({20, 10});
    // With no highlighted segment a press cannot land on the thumb, so it stays an ordinary tap.
    EXPECT_FALSE(g.thumbDragging());
    g.pointerUp({20, 10});
    EXPECT_EQ(r.reported, std::vector<int>{0});
}

// ---- springs

TEST(Spring, ThumbSpringIsNearlyCriticalAndSettlesInAboutFourTenths) {
    // Critical damping for mass 1 and stiffness 503.551 is 2 * sqrt(503.551), about 44.88,
    // practically the damping given. That is why the loop can demand a steady rise without
    // overshoot.
    const SpringSimulation s(1.0, 503.551, 44.8799);
    double previous = 0;
    for (double t = 0.01; t < 1.0; t += 0.01) {
        EXPECT_LE(s.x(t), 1.0 + 1e-9) << "no overshoot at " << t;
        EXPECT_GE(s.x(t), previous - 1e-12);
        previous = s.x(t);
    }
    // For a critically damped spring the rest is (1 + wt) * exp(-wt) with w about 22.44: roughly
    // 0.0034 at 0.35 and 0.0008 at 0.42, either side of the 0.001 threshold.
    EXPECT_GT(std::abs(1 - s.x(0.35)), 0.001);
    EXPECT_LT(std::abs(1 - s.x(0.42)), 0.001);
}

TEST(Spring, DropSpringOvershootsAndIsDoneOnlyWhenSlow) {
    const SpringSimulation s(1, 100, 10);
    EXPECT_DOUBLE_EQ(s.x(0), 0);
    EXPECT_DOUBLE_EQ(s.dx(0), 0);
    // Stiffness 100 and damping 10 give a damping ratio of 0.5, so the spring swings at 10 *
    // sqrt(0.75), about 8.66. Half a period is about 0.363, where the overshoot is exp(-5 *
    // 0.363), about 0.16.
    const double peak = M_PI / (10 * std::sqrt(0.75)); // first maximum
    EXPECT_NEAR(s.x(peak), 1 + std::exp(-5 * peak), 1e-9);
    EXPECT_NEAR(s.dx(peak), 0, 1e-9);
    EXPECT_TRUE(s.isDone(peak, 0.5, 0.01)); // within 0.5 of the end and momentarily still
    // Still well within 0.5 of the end, but moving back faster than 0.01: being done needs both
    // limits met at the same moment.
    EXPECT_FALSE(s.isDone(peak + 0.016, 0.5, 0.01));
    // About 0.66 from the end and still moving fast, so neither limit is met.
    EXPECT_FALSE(s.isDone(0.1, 0.5, 0.01));
    EXPECT_TRUE(s.isDone(3.0, 0.5, 0.01));
}

TEST(Curves, NamedCubicsHitTheirEnds) {
    EXPECT_DOUBLE_EQ(curves::emphasizedAccelerate(0), 0);
    EXPECT_DOUBLE_EQ(curves::emphasizedAccelerate(1), 1);
    EXPECT_LT(curves::emphasizedAccelerate(0.5), 0.2); // slow start
    EXPECT_NEAR(curves::easeInOut(0.5), 0.5, 1e-6);
}

} // namespace
