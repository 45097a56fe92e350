#pragma once
// The cell grid as Qt Quick items. `Grid` (QML: CellGrid, as QtQuick has a Grid of its own) lays its
// child items out in equal columns; a child wrapped in a `GridItem` spans its crossAxisCellCount
// columns and is mainAxisCellCount cells high, or as high as its content when that is unset; any other
// child spans one column at its own height. A grid given less height than it needs clips its children.
// With sharedRowHeights the children are laid out in rows instead (layoutRows): each plain child is
// made as high as its row.

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace varnel::ui {

class GridItem : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int crossAxisCellCount READ crossAxisCellCount WRITE setCrossAxisCellCount NOTIFY cellsChanged)
    // Below 1 (the default -1): the content's own height.
    Q_PROPERTY(int mainAxisCellCount READ mainAxisCellCount WRITE setMainAxisCellCount NOTIFY cellsChanged)
public:
    explicit GridItem(QQuickItem* parent = nullptr);
    int crossAxisCellCount() const { return m_cross; }
    void setCrossAxisCellCount(int n);
    int mainAxisCellCount() const { return m_main; }
    void setMainAxisCellCount(int n);
    // The height the content takes at the current width.
    double contentHeight() const;

signals:
    void cellsChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void fitContent();
    int m_cross = 1;
    int m_main = -1;
};

class Grid : public QQuickItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(CellGrid)
    Q_PROPERTY(int crossAxisCount READ crossAxisCount WRITE setCrossAxisCount NOTIFY layoutInputsChanged)
    Q_PROPERTY(
        double mainAxisSpacing READ mainAxisSpacing WRITE setMainAxisSpacing NOTIFY layoutInputsChanged)
    Q_PROPERTY(
        double crossAxisSpacing READ crossAxisSpacing WRITE setCrossAxisSpacing NOTIFY layoutInputsChanged)
    Q_PROPERTY(
        bool sharedRowHeights READ sharedRowHeights WRITE setSharedRowHeights NOTIFY layoutInputsChanged)
    Q_PROPERTY(bool hasOverflow READ hasOverflow NOTIFY laidOut)
    Q_PROPERTY(double pitch READ pitch NOTIFY laidOut)
public:
    explicit Grid(QQuickItem* parent = nullptr);
    int crossAxisCount() const { return m_count; }
    void setCrossAxisCount(int n);
    double mainAxisSpacing() const { return m_mainSpacing; }
    void setMainAxisSpacing(double v);
    double crossAxisSpacing() const { return m_crossSpacing; }
    void setCrossAxisSpacing(double v);
    bool sharedRowHeights() const { return m_rows; }
    void setSharedRowHeights(bool on);
    bool hasOverflow() const { return m_overflow; }
    double pitch() const { return m_pitch; }

    // Lays out at once (normally done before the next frame).
    Q_INVOKABLE void forceLayout();
    // Lays out before the next frame after a change the grid is not told of: its children restacked
    // (a repeater following a model's move).
    Q_INVOKABLE void relayout() { polish(); }

signals:
    void layoutInputsChanged();
    void laidOut();

protected:
    void updatePolish() override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void componentComplete() override;

private:
    void watch(QQuickItem* child);
    void layout();
    int m_count = 1;
    double m_mainSpacing = 0, m_crossSpacing = 0;
    bool m_rows = false;
    bool m_overflow = false;
    bool m_inLayout = false;
    double m_pitch = 0;
};

} // namespace varnel::ui
