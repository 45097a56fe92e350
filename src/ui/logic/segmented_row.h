#pragma once
// The row of the segmented tab bar: n equal segments with a 1-wide separator between neighbours
// (children in display order: segment, separator, segment, ...), the thumb behind the highlighted
// segment, and the mapping from a horizontal position to a segment.

#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

namespace varnel::ui::segmented {

inline constexpr double kMinRowHeight = 28;
inline constexpr double kSegmentPadding = 20; // 10 on each side of the widest label
inline constexpr double kSeparatorWidth = 1;
inline constexpr double kThumbOutset = 1;
inline constexpr double kThumbRadius = 8;
inline constexpr double kPressedScale = 0.95;

enum class Location { leftmost, rightmost, inbetween };

inline double totalSeparatorWidth(int segments) {
    return kSeparatorWidth * (segments > 0 ? segments - 1 : 0);
}

// The one width every segment gets: the widest label plus padding, at least the share of the minimum
// width, at most the share of the maximum width (the cap wins).
double segmentWidth(const std::vector<double>& maxIntrinsicWidths, double minWidth, double maxWidth);
// The row height: the tallest segment, at least 28.
double rowHeight(const std::vector<double>& segmentHeights);
// Intrinsic width of the row from the segments' intrinsic widths (min or max alike).
double intrinsicWidth(const std::vector<double>& segmentIntrinsicWidths);

struct RowLayout {
    double segmentWidth = 0;
    double height = 0;
    std::vector<QRectF> children; // 2n - 1 rectangles in display order
    QSizeF size;                  // the row's own size within the constraints
};

// `separatorWidths` holds the natural width of each separator (n - 1 entries; 1 for the stock one).
RowLayout layoutRow(const std::vector<double>& maxIntrinsicWidths, const std::vector<double>& heights,
                    const std::vector<double>& separatorWidths, const QSizeF& minSize, const QSizeF& maxSize);

// The segment nearest to dx: positions left of the row give 0, right of it n - 1, and a separator
// belongs to the segment on its right.
int closestSegmentIndex(const std::vector<QRectF>& children, double dx);

// The horizontal extent of rect clamped to the row plus the thumb outset; the row's vertical extent.
std::optional<QRectF> moveThumbRectInBound(const std::optional<QRectF>& rect,
                                           const std::vector<QRectF>& children);

Location thumbLocation(int highlightedIndex, int childCount);

// The thumb's rectangle at rest: the highlighted segment grown by the outset on both sides.
QRectF thumbTarget(const std::vector<QRectF>& children, int highlightedIndex);

// The pressed thumb: scaled about its centre, except that a leftmost thumb keeps its left edge and a
// rightmost one its right edge.
QRectF scaledThumbRect(const QRectF& unscaled, double scale, Location location);

// The thumb's movement between paints. A movement starts where the thumb was last painted; when the
// target changes during a movement, the new tween runs over what is left of it.
class ThumbTracker {
public:
    // The unscaled thumb rectangle for this paint.
    QRectF paint(const QRectF& target, bool running, double value, const std::vector<QRectF>& children);
    void clearTween() { m_tween.reset(); }
    void noHighlight() { m_last.reset(); }
    std::optional<QRectF> lastThumbRect() const { return m_last; }
    bool hasTween() const { return m_tween.has_value(); }

private:
    struct Tween {
        QRectF begin, end;
        double from = 0; // the controller value the tween starts at
        QRectF at(double value) const;
    };
    std::optional<Tween> m_tween;
    std::optional<QRectF> m_last;
};

// More than 50 away from the component's box (size `box`, position relative to the row).
bool draggedTooFar(const QPointF& position, const QSizeF& box);

} // namespace varnel::ui::segmented
