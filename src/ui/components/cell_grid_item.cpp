/*
 * Arranges child items in equal columns: their measured heights go to layoutRows or layoutGrid,
 * and the rectangles that come back are set on the children. Changes of the inputs, the children
 * or the grid's size ask for this through polish(), so several before a frame end in one layout();
 * completion and forceLayout() run it at once. A GridItem reports changes of its cell counts and
 * of its content's height through cellsChanged, which the grid listens to.
 */
#include "ui/components/cell_grid_item.h"

#include <cmath>

#include "ui/logic/cell_grid.h"

namespace varnel::ui {

GridItem::GridItem(QQuickItem* parent) : QQuickItem(parent) {}

void GridItem::setCrossAxisCellCount(int n) {
    if (n == m_cross)
        return;
    m_cross = n;
    emit cellsChanged();
}

void GridItem::setMainAxisCellCount(int n) {
    if (n == m_main)
        return;
    m_main = n;
    emit cellsChanged();
}

// The lowest bottom edge among the children, or 0 with none: a child at y 10 with implicit height
// 30 gives 40. Implicit heights are read because fitContent() may have stretched the real ones to
// the cell.
double GridItem::contentHeight() const {
    double h = 0;
    for (QQuickItem* c : childItems())
        h = std::max(h, c->y() + c->implicitHeight());
    return h;
}

void GridItem::fitContent() {
    // The content is sized to the cell: its width always, its height when the cell height is given.
    for (QQuickItem* c : childItems()) {
        // The width goes first: wrapping text takes its implicit height from it, and that height
        // may be read just below.
        c->setWidth(width());
        if (m_main > 0)
            c->setHeight(height());
        else
            c->setHeight(c->implicitHeight());
    }
}

void GridItem::itemChange(ItemChange change, const ItemChangeData& data) {
    if (change == ItemChildAddedChange && data.item) {
        QQuickItem* c = data.item;
        connect(c, &QQuickItem::implicitHeightChanged, this, [this] {
            fitContent();
            emit cellsChanged();
        });
        // A child may arrive after the cell has its size, when no geometryChange would come to fit
        // it.
        fitContent();
        emit cellsChanged();
    }
    QQuickItem::itemChange(change, data);
}

// Grid::layout() depends on this: its setWidth() on a tile comes here, so the content has the new
// width before contentHeight() is read.
void GridItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    fitContent();
}

Grid::Grid(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents, false);
}

void Grid::setCrossAxisCount(int n) {
    if (n == m_count)
        return;
    m_count = n;
    emit layoutInputsChanged();
    polish();
}

void Grid::setMainAxisSpacing(double v) {
    // A NaN never equals the stored value, so it always asks for a layout.
    if (v == m_mainSpacing)
        return;
    m_mainSpacing = v;
    emit layoutInputsChanged();
    polish();
}

void Grid::setCrossAxisSpacing(double v) {
    if (v == m_crossSpacing)
        return;
    m_crossSpacing = v;
    emit layoutInputsChanged();
    polish();
}

void Grid::setSharedRowHeights(bool on) {
    if (on == m_rows)
        return;
    m_rows = on;
    emit layoutInputsChanged();
    polish();
}

// Visibility counts as well as height, since a hidden child gives up its cell and the ones after
// it move.
void Grid::watch(QQuickItem* child) {
    connect(child, &QQuickItem::implicitHeightChanged, this, [this] { polish(); });
    connect(child, &QQuickItem::visibleChanged, this, [this] { polish(); });
    if (auto* cell = qobject_cast<GridItem*>(child))
        connect(cell, &GridItem::cellsChanged, this, [this] { polish(); });
}

void Grid::itemChange(ItemChange change, const ItemChangeData& data) {
    if (change == ItemChildAddedChange && data.item) {
        watch(data.item);
        polish();
    } else if (change == ItemChildRemovedChange) {
        polish();
    }
    QQuickItem::itemChange(change, data);
}

void Grid::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // layout() sets the implicit height, which also moves the real height when none is given; the
    // m_inLayout test keeps that from asking for yet another layout.
    if (newGeometry.width() != oldGeometry.width())
        polish();
    else if (newGeometry.height() != oldGeometry.height() && !m_inLayout)
        polish(); // the clip depends on the height the parent gives
}

void Grid::componentComplete() {
    QQuickItem::componentComplete();
    // Without waiting for the first polish, so the implicit height is there as soon as the
    // component is complete.
    layout();
}

void Grid::updatePolish() {
    layout();
}

void Grid::forceLayout() {
    layout();
}

void Grid::layout() {
    if (m_inLayout)
        return;
    // Resizing children below runs their handlers, which may call forceLayout(); the flag turns
    // such a nested call away.
    m_inLayout = true;
    // The two lists run in parallel: the index given to ownHeight and the index into l.rects both
    // mean items[i].
    std::vector<QQuickItem*> items;
    std::vector<GridCell> cells;
    for (QQuickItem* c : childItems()) {
        // Hidden children and the Repeater that makes the tiles take no cell (as in a Column).
        if (!c->isVisible() || c->inherits("QQuickRepeater"))
            continue;
        items.push_back(c);
        GridCell cell;
        if (auto* g = qobject_cast<GridItem*>(c)) {
            cell.crossAxisCellCount = g->crossAxisCellCount();
            if (g->mainAxisCellCount() > 0)
                cell.mainAxisCellCount = g->mainAxisCellCount();
        }
        cells.push_back(cell);
    }
    const double w = width();
    // Measures a child at its column width, set first because the height may depend on it. An item
    // without an implicit height counts with its current one: a plain Rectangle of height 40 takes
    // 40.
    const auto ownHeight = [&](int i, double cw) {
        QQuickItem* c = items[size_t(i)];
        c->setWidth(cw);
        if (auto* g = qobject_cast<GridItem*>(c))
            return g->contentHeight();
        return c->implicitHeight() > 0 ? c->implicitHeight() : c->height();
    };
    const GridLayout l = m_rows ? layoutRows(w, m_count, m_mainSpacing, m_crossSpacing, cells, ownHeight)
                                : layoutGrid(w, m_count, m_mainSpacing, m_crossSpacing, cells, ownHeight);
    for (size_t i = 0; i < items.size(); ++i) {
        const QRectF& r = l.rects[i];
        items[i]->setPosition(r.topLeft());
        items[i]->setSize(r.size());
    }
    m_pitch = l.pitch;
    const double computed = l.computedSize.height();
    setImplicitWidth(w);
    setImplicitHeight(std::max(0.0, computed));
    // An explicit height smaller than the content cuts it: the children are clipped to the grid.
    const bool overflow =
        heightValid() && std::abs(height() - std::max(0.0, computed)) > 1e-9 && height() < computed;
    // Content of 180 in a given height of 100 is clipped; a given height of 200, or none, is not.
    m_overflow = overflow;
    setClip(overflow);
    // Cleared before the signal, so a handler of laidOut that calls forceLayout() gets a real
    // layout.
    m_inLayout = false;
    emit laidOut();
}

} // namespace varnel::ui
