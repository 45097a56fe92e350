/*
 * Turns a list of child cells into rectangles, either packed into the lowest free columns or set
 * in rows whose children share one height. Both layouts derive the pitch from the width and take
 * each child's size from cellExtent; they differ in where they put it. Packing keeps a running top
 * for every column and asks gridOrigin for the place, while rows need just the current row's top,
 * height and next column. fitGrid is a separate last step on the computed size.
 */
#include "ui/logic/cell_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace varnel::ui {

// Tries each column top as a height v and looks for the first run of `span` columns with no top
// below v on the page. For tops {100, 0, 0} and a span of 2, v = 100 gives column 0, then v = 0
// gives column 1 and wins. A span wider than the grid finds no run and leaves y infinite, so
// callers clamp it first.
GridOrigin gridOrigin(const std::vector<double>& columnTops, int span) {
    const int count = int(columnTops.size());
    GridOrigin best{0, std::numeric_limits<double>::infinity()};
    for (int i = 0; i < count; ++i) {
        const double v = columnTops[size_t(i)];
        if (v > best.y)
            continue;
        // A later top has to be lower by at least the tolerance to replace the best, which keeps
        // the leftmost run on a tie.
        if (std::abs(best.y - v) < kGridTolerance)
            continue;
        int run = 0;
        int start = 0;
        for (int j = 0; run < span && j < count && count - j >= span - run; ++j) {
            const double c = columnTops[size_t(j)];
            if (c < v || std::abs(c - v) < kGridTolerance) {
                ++run;
            } else {
                run = 0;
                start = j + 1;
            }
        }
        if (run == span)
            best = GridOrigin{start, v};
    }
    return best;
}

namespace {

struct CellExtent {
    int span;
    double width;
    double height;
};

// A cell's columns, width and height: a fixed count of cells high, else as high as its content.
CellExtent cellExtent(const GridCell& cell, int index, int crossAxisCount, double pitch,
                      double mainAxisSpacing, double crossAxisSpacing,
                      const std::function<double(int, double)>& ownHeight) {
    const int span = std::clamp(cell.crossAxisCellCount.value_or(1), 1, crossAxisCount);
    // The pitch includes one gap, so the last one comes off: width 320, gap 10 and 3 columns give
    // a pitch of 110, and a span of 2 is 210 wide.
    const double w = span * pitch - crossAxisSpacing;
    const double h = cell.mainAxisCellCount ? *cell.mainAxisCellCount * pitch - mainAxisSpacing
                                            : (ownHeight ? ownHeight(index, w) : 0.0);
    return {span, w, h};
}

} // namespace

GridLayout layoutGrid(double width, int crossAxisCount, double mainAxisSpacing, double crossAxisSpacing,
                      const std::vector<GridCell>& cells,
                      const std::function<double(int, double)>& ownHeight) {
    GridLayout out;
    crossAxisCount = std::max(1, crossAxisCount);
    out.pitch = (width + crossAxisSpacing) / crossAxisCount;
    std::vector<double> tops(size_t(crossAxisCount), 0.0);
    out.rects.reserve(cells.size());
    for (size_t i = 0; i < cells.size(); ++i) {
        const auto [span, w, h] = cellExtent(cells[i], int(i), crossAxisCount, out.pitch, mainAxisSpacing,
                                             crossAxisSpacing, ownHeight);
        const GridOrigin origin = gridOrigin(tops, span);
        out.rects.emplace_back(origin.x * out.pitch, origin.y, w, h);
        for (int c = origin.x; c < origin.x + span; ++c)
            tops[size_t(c)] = origin.y + h + mainAxisSpacing;
    }
    const double highest = *std::max_element(tops.begin(), tops.end());
    out.computedSize = QSizeF(width, highest - mainAxisSpacing);
    return out;
}

GridLayout layoutRows(double width, int crossAxisCount, double mainAxisSpacing, double crossAxisSpacing,
                      const std::vector<GridCell>& cells,
                      const std::function<double(int, double)>& ownHeight) {
    GridLayout out;
    crossAxisCount = std::max(1, crossAxisCount);
    out.pitch = (width + crossAxisSpacing) / crossAxisCount;
    out.rects.reserve(cells.size());
    double top = 0;
    double rowHeight = 0;
    int column = 0;
    size_t rowStart = 0;
    // The final height is known once the row is complete, so children are placed with their own
    // height first and stretched here.
    const auto closeRow = [&](size_t end) {
        for (size_t i = rowStart; i < end; ++i)
            out.rects[i].setHeight(rowHeight);
        top += rowHeight + mainAxisSpacing;
        rowHeight = 0;
        column = 0;
        rowStart = end;
    };
    for (size_t i = 0; i < cells.size(); ++i) {
        const auto [span, w, h] = cellExtent(cells[i], int(i), crossAxisCount, out.pitch, mainAxisSpacing,
                                             crossAxisSpacing, ownHeight);
        // Runs before child i is added, so the closed row ends just before it; with 3 columns, a
        // second child of span 2 starts a new row.
        if (column > 0 && column + span > crossAxisCount)
            closeRow(i);
        out.rects.emplace_back(column * out.pitch, top, w, h);
        rowHeight = std::max(rowHeight, h);
        column += span;
    }
    if (!cells.empty())
        closeRow(cells.size());
    out.computedSize = QSizeF(width, top - mainAxisSpacing);
    return out;
}

GridFit fitGrid(const QSizeF& computed, const QSizeF& minSize, const QSizeF& maxSize) {
    // std::clamp needs its lower bound not to exceed the upper, so a maximum below the minimum is
    // raised to it.
    const QSizeF size(
        std::clamp(computed.width(), minSize.width(), std::max(minSize.width(), maxSize.width())),
        std::clamp(computed.height(), minSize.height(), std::max(minSize.height(), maxSize.height())));
    return {size, size != computed};
}

} // namespace varnel::ui
