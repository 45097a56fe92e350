#pragma once
// The row of the segmented tab bar as a Qt Quick item. Its child items are the segments, in the order
// of the caller's values; the row gives them one width, leaves a 1-wide separator between neighbours
// (mirrored when `mirrored` is set), paints the sprung thumb behind the highlighted one and turns pointer
// input into the bar's choices (see TabBarGestures). Values are positions in the caller's order.

#include <QColor>
#include <QQuickPaintedItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include "ui/logic/segmented_row.h"
#include "ui/logic/tab_gestures.h"

namespace varnel::ui {

class SpringController;
class SegmentedRow;

// Paints the thumb (and clips it to the bar's rounded frame).
class SegmentedThumb : public QQuickPaintedItem {
    Q_OBJECT
public:
    explicit SegmentedThumb(SegmentedRow* row);
    void paint(QPainter* painter) override;

private:
    SegmentedRow* m_row;
};

class SegmentedRow : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int groupIndex READ groupIndex WRITE setGroupIndex NOTIFY groupIndexChanged)
    Q_PROPERTY(bool mirrored READ mirrored WRITE setMirrored NOTIFY layoutChanged)
    Q_PROPERTY(QColor thumbColor READ thumbColor WRITE setThumbColor NOTIFY thumbColorChanged)
    Q_PROPERTY(double maxWidth READ maxWidth WRITE setMaxWidth NOTIFY layoutChanged)
    Q_PROPERTY(double minWidth READ minWidth WRITE setMinWidth NOTIFY layoutChanged)
    // Inset between the frame's outline and the row; the thumb is clipped to that outline.
    Q_PROPERTY(double framePadding READ framePadding WRITE setFramePadding NOTIFY layoutChanged)
    // The component's outermost box, for the "dragged too far" test.
    Q_PROPERTY(QSizeF outerSize READ outerSize WRITE setOuterSize NOTIFY layoutChanged)
    Q_PROPERTY(int highlighted READ highlighted NOTIFY interactionChanged)
    Q_PROPERTY(int pressed READ pressed NOTIFY interactionChanged)
    Q_PROPERTY(bool thumbDragging READ thumbDragging NOTIFY interactionChanged)
    Q_PROPERTY(double thumbScale READ thumbScale NOTIFY thumbScaleChanged)
    Q_PROPERTY(double segmentWidth READ segmentWidth NOTIFY layoutChanged)
    Q_PROPERTY(int segmentCount READ segmentCount NOTIFY layoutChanged)
    Q_PROPERTY(bool thumbMoving READ thumbMoving NOTIFY thumbMovingChanged)
    Q_PROPERTY(QRectF thumbRect READ thumbRect NOTIFY thumbPainted)
public:
    explicit SegmentedRow(QQuickItem* parent = nullptr);
    ~SegmentedRow() override;

    int groupIndex() const { return m_group; }
    void setGroupIndex(int i);
    bool mirrored() const { return m_mirrored; }
    void setMirrored(bool on);
    QColor thumbColor() const { return m_thumbColor; }
    void setThumbColor(const QColor& c);
    double maxWidth() const { return m_maxWidth; }
    void setMaxWidth(double w);
    double minWidth() const { return m_minWidth; }
    void setMinWidth(double w);
    double framePadding() const { return m_framePadding; }
    void setFramePadding(double p);
    QSizeF outerSize() const { return m_outerSize; }
    void setOuterSize(const QSizeF& s);

    int highlighted() const { return m_gestures->highlighted(); }
    int pressed() const { return m_gestures->pressed(); }
    bool thumbDragging() const { return m_gestures->thumbDragging(); }
    double thumbScale() const;
    double segmentWidth() const { return m_layout.segmentWidth; }
    int segmentCount() const { return int(segments().size()); }
    bool thumbMoving() const;
    QRectF thumbRect() const { return m_lastPainted; }

    // Display position of a segment (mirrored layouts count from the right), and its location.
    Q_INVOKABLE int displayIndex(int index) const;
    Q_INVOKABLE int location(int index) const; // 0 leftmost, 1 rightmost, 2 in between
    Q_INVOKABLE int segmentForX(double dx) const;
    Q_INVOKABLE QRectF segmentRect(int index) const;

    bool contains(const QPointF& point) const override;

    // The thumb for the next frame (scaled, row coordinates; empty when none), worked out on the UI
    // thread whenever something it depends on moves; the painter only reads it.
    void refreshThumb();
    const std::vector<QRectF>& displayRects() const { return m_layout.children; }

signals:
    void groupIndexChanged();
    void layoutChanged();
    void thumbColorChanged();
    void interactionChanged();
    void thumbScaleChanged();
    void thumbMovingChanged();
    void thumbPainted();
    void valueChosen(int index);

protected:
    void updatePolish() override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void componentComplete() override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseUngrabEvent() override;

private:
    std::vector<QQuickItem*> segments() const;
    void layout();
    void startScale(bool shrink);

    std::unique_ptr<TabBarGestures> m_gestures;
    SegmentedThumb* m_thumb = nullptr;
    SpringController* m_thumbSpring = nullptr;
    SpringController* m_scaleSpring = nullptr;
    double m_scaleFrom = 1, m_scaleTo = 1;
    segmented::ThumbTracker m_tracker;
    segmented::RowLayout m_layout;
    QRectF m_lastPainted;
    QTimer m_longPress;
    int m_group = -1;
    bool m_mirrored = false;
    QColor m_thumbColor = Qt::white;
    double m_maxWidth = std::numeric_limits<double>::infinity();
    double m_minWidth = 0;
    double m_framePadding = 0;
    QSizeF m_outerSize;
    bool m_complete = false;
};

// A rectangle with continuous corners: each corner eases into its straight sides instead of meeting
// them at a quarter circle's sharp change of curvature.
QPainterPath continuousRect(const QRectF& rect, double radius);

} // namespace varnel::ui
