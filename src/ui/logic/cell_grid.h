#pragma once
// Placement of the cell grid: equal columns, each child spanning some of them, every child put at the
// lowest column top where enough adjacent columns are free (the leftmost such run on a tie).

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <optional>
#include <vector>

namespace varnel::ui {

// Tops within this distance count as the same top. It is about a pixel on purpose: measured heights
// carry rounding, and a tile a fraction of a pixel lower must not open a new row.
inline constexpr double kGridTolerance = 1.0000000001;

struct GridOrigin {
    int x = 0;    // leftmost column of the run
    double y = 0; // top of the child
    bool operator==(const GridOrigin&) const = default;
};

// Where a child spanning `span` columns goes on the given column tops.
GridOrigin gridOrigin(const std::vector<double>& columnTops, int span);

struct GridCell {
    std::optional<int> crossAxisCellCount; // none counts as one column
    std::optional<int> mainAxisCellCount;  // none: the child's own height at its width
};

struct GridLayout {
    double pitch = 0;          // column width plus one gap
    std::vector<QRectF> rects; // one per child, in child order
    QSizeF computedSize;       // before clamping; the height is -mainAxisSpacing without children
};

// Lays the children out in `width`. `ownHeight(i, w)` answers the height child i takes at width w
// (asked only for children without a main-axis cell count).
GridLayout layoutGrid(double width, int crossAxisCount, double mainAxisSpacing, double crossAxisSpacing,
                      const std::vector<GridCell>& cells,
                      const std::function<double(int, double)>& ownHeight);

// Rows instead of packing: children fill a row from the left, each spanning its columns, a child that
// does not fit in what is left of the row starts the next one, and every child of a row is as high as
// the row's highest (its own height, or its cells). Used where neighbours should line up (cards of
// one kind) rather than fill every gap.
GridLayout layoutRows(double width, int crossAxisCount, double mainAxisSpacing, double crossAxisSpacing,
                      const std::vector<GridCell>& cells,
                      const std::function<double(int, double)>& ownHeight);

// The computed size clamped into constraints, and whether it had to be cut (the grid then clips).
struct GridFit {
    QSizeF size;
    bool overflow = false;
};
GridFit fitGrid(const QSizeF& computed, const QSizeF& minSize, const QSizeF& maxSize);

} // namespace varnel::ui
