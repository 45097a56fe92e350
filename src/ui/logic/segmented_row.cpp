/*
 * Lays out a segmented control as equal segments with separators between them, maps a pointer to a
 * segment, and places and animates the thumb that marks the highlighted one. layoutRow produces
 * the child rectangles that the other functions take, with segments at even indices and separators
 * at odd ones. A thumb rectangle goes from thumbTarget to ThumbTracker::paint, whose unscaled
 * result suits scaledThumbRect. The tracker alone keeps state between calls: the running tween and
 * the last rectangle it returned.
 */
#include "ui/logic/segmented_row.h"

#include <algorithm>
#include <cmath>

namespace varnel::ui::segmented {

double segmentWidth(const std::vector<double>& maxIntrinsicWidths, double minWidth, double maxWidth) {
    // At least one, so an empty list doesn't divide by zero.
    const int n = std::max<int>(1, int(maxIntrinsicWidths.size()));
    const double separators = totalSeparatorWidth(n);
    const double floor = (minWidth - separators) / n;
    double widest = 0;
    for (double w : maxIntrinsicWidths)
        widest = std::max(widest, w + kSegmentPadding);
    const double w = std::max(floor, widest);
    const double cap = (maxWidth - separators) / n;
    // The cap comes last and wins over both the content and the minimum width, so segments shrink
    // rather than outgrow maxWidth.
    return std::min(w, cap);
}

double rowHeight(const std::vector<double>& segmentHeights) {
    double h = kMinRowHeight;
    for (double s : segmentHeights)
        h = std::max(h, s);
    return h;
}

double intrinsicWidth(const std::vector<double>& segmentIntrinsicWidths) {
    const int n = int(segmentIntrinsicWidths.size());
    double widest = 0;
    for (double w : segmentIntrinsicWidths)
        widest = std::max(widest, w);
    return (widest + kSegmentPadding) * n + totalSeparatorWidth(n);
}

RowLayout layoutRow(const std::vector<double>& maxIntrinsicWidths, const std::vector<double>& heights,
                    const std::vector<double>& separatorWidths, const QSizeF& minSize,
                    const QSizeF& maxSize) {
    RowLayout out;
    const int n = int(maxIntrinsicWidths.size());
    if (n == 0)
        return out;
    out.segmentWidth = segmentWidth(maxIntrinsicWidths, minSize.width(), maxSize.width());
    out.height = rowHeight(heights);
    double x = 0;
    // n segments have n - 1 separators between them, so three segments give five children.
    for (int i = 0; i < 2 * n - 1; ++i) {
        double w = out.segmentWidth;
        if (i % 2 == 1) {
            const size_t s = size_t(i / 2);
            w = s < separatorWidths.size() ? separatorWidths[s] : kSeparatorWidth;
        }
        out.children.emplace_back(x, 0, w, out.height);
        x += w;
    }
    const QSizeF natural(out.segmentWidth * n + totalSeparatorWidth(n), out.height);
    // The inner max keeps each upper bound at or above its lower one, which std::clamp requires;
    // if the two conflict, the minimum wins.
    out.size =
        QSizeF(std::clamp(natural.width(), minSize.width(), std::max(minSize.width(), maxSize.width())),
               std::clamp(natural.height(), minSize.height(), std::max(minSize.height(), maxSize.height())));
    return out;
}

// A right edge belongs to its own segment, and a position on a separator counts for the segment
// after it. Left of the row gives 0; past the end k reaches n and is brought back to the last
// segment.
int closestSegmentIndex(const std::vector<QRectF>& children, double dx) {
    const int n = int(children.size()) / 2 + 1;
    if (children.empty())
        return 0;
    int k = 0;
    for (size_t i = 0; i < children.size(); i += 2) {
        const QRectF& r = children[i];
        if (dx <= r.x() + r.width())
            break;
        ++k;
    }
    return std::min(k, n - 1);
}

// Clips only the outer sides, to the row plus the thumb's outset, and takes top and height from
// the first child, so a rectangle kept from an earlier layout fits the current row.
std::optional<QRectF> moveThumbRectInBound(const std::optional<QRectF>& rect,
                                           const std::vector<QRectF>& children) {
    if (!rect || children.empty())
        return std::nullopt;
    const QRectF& first = children.front();
    const QRectF& last = children.back();
    const double left = std::max(rect->left(), first.left() - kThumbOutset);
    const double right = std::min(rect->right(), last.left() + last.width() + kThumbOutset);
    return QRectF(QPointF(left, first.top()), QPointF(right, first.top() + first.height()));
}

Location thumbLocation(int highlightedIndex, int childCount) {
    if (highlightedIndex == 0)
        return Location::leftmost;
    // With 2n - 1 children the halved count is the last segment's index: 5 / 2 is 2. A lone
    // segment has already answered leftmost.
    if (highlightedIndex == childCount / 2)
        return Location::rightmost;
    return Location::inbetween;
}

QRectF thumbTarget(const std::vector<QRectF>& children, int highlightedIndex) {
    const size_t i = size_t(2 * highlightedIndex);
    if (highlightedIndex < 0 || i >= children.size())
        return {};
    return children[i].adjusted(-kThumbOutset, 0, kThumbOutset, 0);
}

QRectF scaledThumbRect(const QRectF& unscaled, double scale, Location location) {
    const double w = unscaled.width(), h = unscaled.height();
    double delta = 0;
    if (location == Location::leftmost)
        delta = w - w * scale;
    else if (location == Location::rightmost)
        delta = w * scale - w;
    // Shifting the centre by half the lost width pins the outer edge. At width 100 and scale 0.95
    // a leftmost thumb moves its centre 2.5 left, so its left edge stays put while the right one
    // comes in by 5.
    const QPointF centre = unscaled.center() - QPointF(delta / 2, 0);
    return QRectF(centre.x() - w * scale / 2, centre.y() - h * scale / 2, w * scale, h * scale);
}

QRectF ThumbTracker::Tween::at(double value) const {
    // Stretches the rest of the animation, from `from` to 1, over the whole tween: started at
    // 0.25, a value of 0.5 is a third of the way. A start at 1 goes straight to the end and avoids
    // dividing by zero.
    const double t = from >= 1.0 ? 1.0 : std::clamp((value - from) / (1.0 - from), 0.0, 1.0);
    auto lerp = [t](double a, double b) { return a + (b - a) * t; };
    return QRectF(QPointF(lerp(begin.left(), end.left()), lerp(begin.top(), end.top())),
                  QPointF(lerp(begin.right(), end.right()), lerp(begin.bottom(), end.bottom())));
}

// Call it once for each painted frame, since every call stores the rectangle that the next tween
// starts from.
QRectF ThumbTracker::paint(const QRectF& target, bool running, double value,
                           const std::vector<QRectF>& children) {
    if (running) {
        // A target that changes mid-run starts a new tween from the last rectangle at the current
        // value, so the thumb turns without a jump. The first tween of a run counts from 0, and
        // with no earlier rectangle it begins at the target.
        if (!m_tween || m_tween->at(1.0) != target) {
            const QRectF begin = moveThumbRectInBound(m_last, children).value_or(target);
            m_tween = Tween{begin, target, m_tween ? value : 0.0};
        }
    } else {
        m_tween.reset();
    }
    const QRectF unscaled = m_tween ? m_tween->at(value) : target;
    m_last = unscaled;
    return unscaled;
}

bool draggedTooFar(const QPointF& position, const QSizeF& box) {
    const QPointF d = position - QPointF(box.width() / 2, box.height() / 2);
    const double ex = std::max(0.0, std::abs(d.x()) - box.width() / 2);
    const double ey = std::max(0.0, std::abs(d.y()) - box.height() / 2);
    // Compares squared distances from the box's edge, so 2500 means 50. For a 100 by 40 box, (130,
    // 80) is 30 and 40 outside, exactly 50 away, and still not too far.
    return ex * ex + ey * ey > 2500;
}

} // namespace varnel::ui::segmented
