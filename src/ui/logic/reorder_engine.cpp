/*
 * Works out where grid tiles go while one is dragged or deleted, and slides them there as
 * translations on top of the measured layout. A change of the slot order in handleWill or
 * removeFromSlots leads to transform, which packs the tiles through placeSlots and records a slide
 * for each tile in the order. Sizes and offsets are looked up by tile index, places by slot.
 * measure and setSpacing must come before a drag or delete, because both the packing and the
 * slides are computed from their values.
 */
#include "ui/logic/reorder_engine.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ui/logic/cell_grid.h"
#include "ui/logic/curves.h"

namespace varnel::ui {

// Tries each segment's top as the tile's top and scans from the left for a run of segments no
// higher up the page than that, wide enough for the tile. On {(100, 50), (300, 0)} a tile 100 wide
// fits at (0, 50), then better at (100, 0). The y stays infinite when no run fits.
QPointF skylineNextOffset(const Skyline& skyline, const QSizeF& size, double containerWidth) {
    const double w = size.width();
    QPointF result(0, std::numeric_limits<double>::infinity());
    double best = std::numeric_limits<double>::infinity();
    for (const QPointF& candidate : skyline) {
        const double v = candidate.y();
        // Only a top that is smaller by more than the tolerance can replace the best, so rounding
        // noise in pixel sizes doesn't decide between equal rows.
        if (v > best || std::abs(best - v) < kGridTolerance)
            continue;
        double run = 0;
        double x0 = 0;
        for (size_t j = 0; run < w && j < skyline.size(); ++j) {
            if (x0 + w - containerWidth >= kGridTolerance)
                break;
            const QPointF& point = skyline[j];
            // This segment reaches below the tried top and would overlap the tile, so the run
            // starts again at its right end.
            if (point.y() - v >= kGridTolerance) {
                run = 0;
                x0 = point.x();
                continue;
            }
            run = point.x() - x0;
            if (w - run >= kGridTolerance)
                continue;
            result = QPointF(x0, v);
            best = v;
        }
    }
    return result;
}

void skylineAdd(Skyline& skyline, const QPointF& place, const QSizeF& size, const QSizeF& container,
                double mainAxisSpacing, double crossAxisSpacing) {
    // The spacing is built into the skyline, so the next tile starts past the gap. The cap at the
    // container's width lets the last column go without it: three tiles of 100 with gaps of 10 fit
    // exactly in 320.
    const double right = std::min(place.x() + size.width() + crossAxisSpacing, container.width());
    const double bottom = std::min(place.y() + size.height() + mainAxisSpacing, container.height());
    auto firstAtLeast = [&](double x) {
        size_t i = 0;
        while (i < skyline.size() && skyline[i].x() < x)
            ++i;
        return i;
    };
    const size_t j = firstAtLeast(place.x());
    size_t m = firstAtLeast(right);
    // The segment the tile starts in now ends at the tile's left edge. For a tile at x 0 that
    // leaves a segment of zero width, which keeps the point order intact.
    if (j != m && j < skyline.size() && skyline[j].x() != place.x())
        skyline[j] = QPointF(place.x(), skyline[j].y());
    if (m < skyline.size() && skyline[m].x() == right) {
        skyline[m] = QPointF(right, bottom);
    } else {
        skyline.insert(skyline.begin() + std::ptrdiff_t(std::min(m, skyline.size())), QPointF(right, bottom));
    }
    // Points j + 1 up to m lie under the tile; left in place, they would keep the old tops there.
    const size_t from = std::min(j + 1, m);
    if (from < m)
        skyline.erase(skyline.begin() + std::ptrdiff_t(from), skyline.begin() + std::ptrdiff_t(m));
}

std::vector<QPointF> placeSlots(const std::vector<int>& order, const std::vector<QSizeF>& sizes,
                                const QSizeF& container, double mainAxisSpacing, double crossAxisSpacing) {
    Skyline skyline{QPointF(container.width(), 0)};
    std::vector<QPointF> places;
    places.reserve(order.size());
    for (int k : order) {
        const QSizeF size = (k >= 0 && size_t(k) < sizes.size()) ? sizes[size_t(k)] : QSizeF();
        const QPointF p = skylineNextOffset(skyline, size, container.width());
        places.push_back(p);
        skylineAdd(skyline, p, size, container, mainAxisSpacing, crossAxisSpacing);
    }
    return places;
}

// Reads from the untouched order while writing to the copy, so the shift can't pick up overwritten
// values. Moving tile 0 from slot 0 to slot 2 turns {0, 1, 2, 3} into {1, 2, 0, 3}. An out of
// range slot returns the order unchanged.
std::vector<int> moveSlot(const std::vector<int>& order, int to, int current, int dragged) {
    std::vector<int> out = order;
    const int n = int(order.size());
    if (to < 0 || to >= n || current < 0 || current >= n)
        return out;
    out[size_t(to)] = dragged;
    if (to < current) {
        for (int i = to + 1; i <= current; ++i)
            out[size_t(i)] = order[size_t(i - 1)];
    } else if (current < to) {
        for (int i = current; i < to; ++i)
            out[size_t(i)] = order[size_t(i + 1)];
    }
    return out;
}

void ReorderEngine::resetSlots(int n) {
    m_slots.resize(size_t(std::max(0, n)));
    for (size_t i = 0; i < m_slots.size(); ++i)
        m_slots[i] = int(i);
}

// Keeps the slot order and the spacing; only resetSlots brings back the identity order. Clearing
// the offsets makes measured() false and handleWill refuse until the next measure.
void ReorderEngine::reset() {
    m_progress = 0;
    m_sizes.assign(m_slots.size(), QSizeF());
    m_offsets.clear();
    m_slides.clear();
    m_container = QSizeF();
    m_targetOffset = QPointF();
    m_dragIndex = -1;
    m_targetIndex = -1;
}

void ReorderEngine::measure(const std::vector<QSizeF>& sizes, const std::vector<QPointF>& offsets,
                            const QSizeF& container) {
    m_sizes = sizes;
    m_offsets = offsets;
    m_container = container;
}

void ReorderEngine::setSpacing(double mainAxisSpacing, double crossAxisSpacing) {
    m_mainSpacing = mainAxisSpacing;
    m_crossSpacing = crossAxisSpacing;
}

// Takes the tile's index as its starting slot, which holds while the slot order is the identity.
// Without a prior measure the target offset is (0, 0).
void ReorderEngine::startDrag(int index) {
    m_dragIndex = index;
    m_targetIndex = index;
    m_targetOffset = offsetOf(index);
}

QSizeF ReorderEngine::sizeOf(int index) const {
    return index >= 0 && size_t(index) < m_sizes.size() ? m_sizes[size_t(index)] : QSizeF();
}

QPointF ReorderEngine::offsetOf(int index) const {
    return index >= 0 && size_t(index) < m_offsets.size() ? m_offsets[size_t(index)] : QPointF();
}

bool ReorderEngine::handleWill(int index) {
    const int d = m_dragIndex;
    // Also refuses when nothing is measured, as the offsets are then empty.
    if (d < 0 || d > int(m_offsets.size()) - 1)
        return false;
    const auto it = std::find(m_slots.begin(), m_slots.end(), index);
    if (it == m_slots.end())
        return false;
    const int s = int(it - m_slots.begin());
    const int c = m_targetIndex;
    // The tile rested on already holds the target slot, which is the case when the dragged tile is
    // over itself.
    if (s == c)
        return false;
    m_slots = moveSlot(m_slots, s, c, d);
    // Set before transform, which reads it to find the new target offset.
    m_targetIndex = s;
    transform();
    return true;
}

bool ReorderEngine::removeFromSlots(int index) {
    const auto it = std::find(m_slots.begin(), m_slots.end(), index);
    if (it == m_slots.end())
        return false;
    m_slots.erase(it);
    transform();
    return true;
}

QPointF ReorderEngine::translation(int index) const {
    const auto it = m_slides.find(index);
    if (it == m_slides.end())
        return {};
    const double e = curves::emphasizedAccelerate(m_progress);
    return it->second.from + (it->second.to - it->second.from) * e;
}

void ReorderEngine::transform() {
    const std::vector<QPointF> places =
        placeSlots(m_slots, m_sizes, m_container, m_mainSpacing, m_crossSpacing);
    std::map<int, Slide> next;
    for (size_t slot = 0; slot < m_slots.size(); ++slot) {
        const int k = m_slots[slot];
        // Starts from the translation shown now, so a tile caught halfway doesn't jump. This needs
        // the old slides and the old progress, so both are replaced only after the loop.
        next[k] = Slide{translation(k), places[slot] - offsetOf(k)};
    }
    m_slides = std::move(next);
    if (m_targetIndex != -1 && m_targetIndex >= 0 && size_t(m_targetIndex) < places.size())
        m_targetOffset = places[size_t(m_targetIndex)];
    m_progress = 0;
}

} // namespace varnel::ui
