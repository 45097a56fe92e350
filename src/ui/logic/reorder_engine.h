#pragma once
// The reorder engine of the editable grid. While a tile is dragged the real grid keeps its layout:
// every tile is measured once, a slot order says which tile shows in which slot, and the places of the
// tiles in that order come from a skyline over the measured pixel sizes (the grid's own lowest, then
// leftmost rule). Tiles are moved there by a translation that slides from where each one is shown now.

#include <QPointF>
#include <QSizeF>

#include <map>
#include <vector>

namespace varnel::ui {

// A skyline point (x, top) stands for the segment from the previous point's x (0 for the first) to x.
using Skyline = std::vector<QPointF>;

// The place of a tile of `size` on the skyline of a grid `containerWidth` wide.
QPointF skylineNextOffset(const Skyline& skyline, const QSizeF& size, double containerWidth);

// Raises the skyline under a tile placed at `place`, keeping the spacing after it; bounded by the
// container.
void skylineAdd(Skyline& skyline, const QPointF& place, const QSizeF& size, const QSizeF& container,
                double mainAxisSpacing, double crossAxisSpacing);

// The places of the tiles shown in the given slot order (one place per slot).
std::vector<QPointF> placeSlots(const std::vector<int>& order, const std::vector<QSizeF>& sizes,
                                const QSizeF& container, double mainAxisSpacing, double crossAxisSpacing);

// The slot order after the dragged tile `dragged`, now in slot `current`, moves to slot `to`: the tiles
// between shift one slot toward the dragged tile's old slot.
std::vector<int> moveSlot(const std::vector<int>& order, int to, int current, int dragged);

class ReorderEngine {
public:
    // A new list of n tiles was built: identity slot order, nothing measured.
    void resetSlots(int n);
    // Back to rest: no drag, no measurements, no translations.
    void reset();
    // Measurements taken at a drag start or a delete (natural places, without translations).
    void measure(const std::vector<QSizeF>& sizes, const std::vector<QPointF>& offsets,
                 const QSizeF& container);
    void setSpacing(double mainAxisSpacing, double crossAxisSpacing);

    void startDrag(int index);
    int dragIndex() const { return m_dragIndex; }
    int targetIndex() const { return m_targetIndex; }
    QPointF targetOffset() const { return m_targetOffset; }
    const std::vector<int>& slotOrder() const { return m_slots; }
    bool measured() const { return !m_offsets.empty(); }
    QSizeF sizeOf(int index) const;
    QPointF offsetOf(int index) const;

    // The reorder step after the dragged tile rested on tile `index`. Answers whether the slot order
    // changed (and a slide started).
    bool handleWill(int index);
    // Takes the tile out of the slot order and slides the others together (a delete).
    bool removeFromSlots(int index);

    // The slide: progress runs 0 to 1 over the slide's duration, eased inside.
    void setProgress(double t) { m_progress = t; }
    double progress() const { return m_progress; }
    QPointF translation(int index) const;
    bool hasTranslation(int index) const { return m_slides.count(index) != 0; }
    // Computes the places of the current slot order and restarts the slide from where each tile is
    // shown now. The caller runs progress from 0 to 1.
    void transform();
    void clearTranslations() { m_slides.clear(); }

private:
    struct Slide {
        QPointF from, to;
    };
    std::vector<int> m_slots;
    std::vector<QSizeF> m_sizes;
    std::vector<QPointF> m_offsets;
    QSizeF m_container;
    double m_mainSpacing = 0, m_crossSpacing = 0;
    int m_dragIndex = -1;
    int m_targetIndex = -1;
    QPointF m_targetOffset;
    std::map<int, Slide> m_slides;
    double m_progress = 0;
};

} // namespace varnel::ui
