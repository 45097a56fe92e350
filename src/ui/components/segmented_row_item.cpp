/*
 * Lays out child items as a row with separators and slides a painted thumb behind the highlighted
 * one. Mouse events go to m_gestures, which answers through the hooks set in the constructor: they
 * start the move and scale springs, report a chosen value or ask for a refresh. Spring changes,
 * layout and gesture changes meet in refreshThumb(), which works out the thumb rectangle and
 * schedules its repaint. Segments are indexed in child order, and mirroring is applied when an
 * index is turned into a place on screen or back.
 */
#include "ui/components/segmented_row_item.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyleHints>

#include <algorithm>

#include "ui/components/spring_controller.h"

namespace varnel::ui {

using namespace segmented;

namespace {
constexpr int kLongPressMs = 500;
constexpr double kFrameRadius = 9;
constexpr double kSeparatorInset = 5;
} // namespace

// The corner length is capped at half of each side, so corners cannot overlap: radius 9 on a
// 100x28 rectangle gives 11.52, on 100x10 it gives 5. An empty rectangle gives an empty path.
QPainterPath continuousRect(const QRectF& rect, double radius) {
    QPainterPath path;
    if (rect.isEmpty())
        return path;
    // The corner starts 1.28 radii along each side and bends through handles that hug the corner.
    const double e = std::min({radius * 1.28, rect.width() / 2, rect.height() / 2});
    const double h = e * 0.36;
    const double l = rect.left(), t = rect.top(), r = rect.right(), b = rect.bottom();
    path.moveTo(l + e, t);
    path.lineTo(r - e, t);
    path.cubicTo(r - h, t, r, t + h, r, t + e);
    path.lineTo(r, b - e);
    path.cubicTo(r, b - h, r - h, b, r - e, b);
    path.lineTo(l + e, b);
    path.cubicTo(l + h, b, l, b - h, l, b - e);
    path.lineTo(l, t + e);
    path.cubicTo(l, t + h, l + h, t, l + e, t);
    path.closeSubpath();
    return path;
}

SegmentedThumb::SegmentedThumb(SegmentedRow* row) : QQuickPaintedItem(row), m_row(row) {
    setAntialiasing(true);
    // The negative z puts the thumb beneath the segments, which are its siblings.
    setZ(-1);
}

void SegmentedThumb::paint(QPainter* painter) {
    const QRectF thumb = m_row->thumbRect();
    if (thumb.isEmpty())
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    // This item covers the frame: row coordinates are shifted by the frame padding.
    const double p = m_row->framePadding();
    painter->setClipPath(continuousRect(QRectF(0, 0, width(), height()), kFrameRadius));
    const QRectF shape = thumb.translated(p, p);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor::fromRgba(0x0A000000));
    // Half a unit larger than the thumb on every side, this faint black shape shows as a hairline
    // around it.
    painter->drawPath(continuousRect(shape.adjusted(-0.5, -0.5, 0.5, 0.5), kThumbRadius + 0.5));
    painter->setBrush(m_row->thumbColor());
    painter->drawPath(continuousRect(shape, kThumbRadius));
}

SegmentedRow::SegmentedRow(QQuickItem* parent) : QQuickItem(parent) {
    setAcceptedMouseButtons(Qt::LeftButton);
    m_thumb = new SegmentedThumb(this);
    m_thumbSpring = new SpringController(this);
    m_scaleSpring = new SpringController(this);
    // At 1, thumbScale() rests on its end value. The jump comes before the connections because
    // their handlers call refreshThumb(), which needs m_gestures, created further down.
    m_scaleSpring->jumpTo(1);
    connect(m_thumbSpring, &AnimationController::valueChanged, this, [this] { refreshThumb(); });
    connect(m_thumbSpring, &AnimationController::statusChanged, this, [this] {
        refreshThumb();
        emit thumbMovingChanged();
    });
    connect(m_scaleSpring, &AnimationController::valueChanged, this, [this] {
        refreshThumb();
        emit thumbScaleChanged();
    });
    m_longPress.setSingleShot(true);
    m_longPress.setInterval(kLongPressMs);
    // Once the press has lasted long enough, the grab is kept so that a scrolling view around the
    // row cannot take over the drag.
    connect(&m_longPress, &QTimer::timeout, this, [this] {
        m_gestures->longPressTimeout();
        setKeepMouseGrab(true);
    });

    TabBarGestures::Hooks hooks;
    hooks.segmentForX = [this](double dx) { return segmentForX(dx); };
    hooks.tooFar = [this](const QPointF& p) {
        const QSizeF box = m_outerSize.isValid() ? m_outerSize : size();
        return draggedTooFar(p, box);
    };
    hooks.valueChanged = [this](int v) { emit valueChosen(v); };
    hooks.thumbMoveStarted = [this] {
        // The order matters: starting the spring can signal a status change, whose handler calls
        // refreshThumb(), and that reads the tracker.
        m_tracker.clearTween();
        m_thumbSpring->start();
    };
    hooks.thumbScale = [this](bool shrink) { startScale(shrink); };
    hooks.changed = [this] {
        refreshThumb();
        emit interactionChanged();
    };
    m_gestures = std::make_unique<TabBarGestures>(std::move(hooks), -1);
    m_gestures->setSlop(QGuiApplication::styleHints()->startDragDistance());
}

SegmentedRow::~SegmentedRow() = default;

// Blends between the two scales as the spring value runs from 0 to 1: going from 1 to 0.9, a
// spring value of 0.5 gives 0.95.
double SegmentedRow::thumbScale() const {
    return m_scaleFrom + (m_scaleTo - m_scaleFrom) * m_scaleSpring->value();
}

bool SegmentedRow::thumbMoving() const {
    return m_thumbSpring->running();
}

void SegmentedRow::startScale(bool shrink) {
    // Read before the target changes and the spring restarts, so a press released halfway turns
    // back without a jump.
    m_scaleFrom = thumbScale();
    m_scaleTo = shrink ? kPressedScale : 1.0;
    m_scaleSpring->start();
    emit thumbScaleChanged();
}

void SegmentedRow::setGroupIndex(int i) {
    if (i == m_group)
        return;
    m_group = i;
    m_gestures->setGroupValue(i);
    emit groupIndexChanged();
}

void SegmentedRow::setMirrored(bool on) {
    if (on == m_mirrored)
        return;
    m_mirrored = on;
    // polish() defers the work to updatePolish(), so several property changes before the next
    // frame share one layout.
    polish();
    emit layoutChanged();
}

void SegmentedRow::setThumbColor(const QColor& c) {
    if (c == m_thumbColor)
        return;
    m_thumbColor = c;
    refreshThumb();
    emit thumbColorChanged();
}

void SegmentedRow::setMaxWidth(double w) {
    if (w == m_maxWidth)
        return;
    m_maxWidth = w;
    polish();
    emit layoutChanged();
}

void SegmentedRow::setMinWidth(double w) {
    if (w == m_minWidth)
        return;
    m_minWidth = w;
    polish();
    emit layoutChanged();
}

void SegmentedRow::setFramePadding(double p) {
    if (p == m_framePadding)
        return;
    m_framePadding = p;
    polish();
    emit layoutChanged();
}

void SegmentedRow::setOuterSize(const QSizeF& s) {
    if (s == m_outerSize)
        return;
    m_outerSize = s;
    emit layoutChanged();
}

std::vector<QQuickItem*> SegmentedRow::segments() const {
    std::vector<QQuickItem*> out;
    for (QQuickItem* c : childItems()) {
        // A Repeater is itself a child item but not a segment. The items that remain keep child
        // order, which defines their index.
        if (c == m_thumb || c->inherits("QQuickRepeater"))
            continue;
        out.push_back(c);
    }
    return out;
}

int SegmentedRow::displayIndex(int index) const {
    const int n = segmentCount();
    return m_mirrored ? n - 1 - index : index;
}

// Answers by place on screen: 0 for leftmost, 1 for rightmost, 2 for in between. A lone segment
// gives 0.
int SegmentedRow::location(int index) const {
    const int n = segmentCount();
    if (!m_mirrored)
        return index == 0 ? 0 : index == n - 1 ? 1 : 2;
    return index == n - 1 ? 0 : index == 0 ? 1 : 2;
}

int SegmentedRow::segmentForX(double dx) const {
    const int k = closestSegmentIndex(m_layout.children, dx);
    return m_mirrored ? segmentCount() - 1 - k : k;
}

QRectF SegmentedRow::segmentRect(int index) const {
    // Segments and separators alternate in the layout, so segments have even positions: with three
    // mirrored segments, index 0 is displayed at 2 and is child 4. A negative display index wraps
    // to a huge value and yields the empty rectangle.
    const size_t i = size_t(2 * displayIndex(index));
    return i < m_layout.children.size() ? m_layout.children[i] : QRectF();
}

bool SegmentedRow::contains(const QPointF& point) const {
    for (size_t i = 0; i < m_layout.children.size(); ++i) {
        QRectF r = m_layout.children[i];
        // Separators take no hits within 5 of their ends: one from 0 to 28 accepts 5 up to 23.
        if (i % 2 == 1)
            r.adjust(0, kSeparatorInset, 0, -kSeparatorInset);
        // Left and top inclusive, right and bottom exclusive.
        if (point.x() >= r.left() && point.x() < r.right() && point.y() >= r.top() && point.y() < r.bottom())
            return true;
    }
    return false;
}

void SegmentedRow::itemChange(ItemChange change, const ItemChangeData& data) {
    if (change == ItemChildAddedChange && data.item && data.item != m_thumb) {
        connect(data.item, &QQuickItem::implicitWidthChanged, this, [this] { polish(); });
        connect(data.item, &QQuickItem::implicitHeightChanged, this, [this] { polish(); });
        polish();
        emit layoutChanged();
    } else if (change == ItemChildRemovedChange) {
        polish();
        emit layoutChanged();
    }
    QQuickItem::itemChange(change, data);
}

void SegmentedRow::componentComplete() {
    QQuickItem::componentComplete();
    m_complete = true;
    layout();
}

void SegmentedRow::updatePolish() {
    layout();
}

void SegmentedRow::layout() {
    const auto segs = segments();
    std::vector<double> widths, heights;
    for (QQuickItem* s : segs) {
        widths.push_back(s->implicitWidth());
        heights.push_back(s->implicitHeight());
    }
    // Three segments need two separators. The empty check is needed because size() - 1 would wrap
    // around at zero.
    m_layout =
        layoutRow(widths, heights, std::vector<double>(segs.empty() ? 0 : segs.size() - 1, kSeparatorWidth),
                  QSizeF(m_minWidth, 0), QSizeF(m_maxWidth, std::numeric_limits<double>::infinity()));
    for (size_t k = 0; k < segs.size(); ++k) {
        // segmentRect() reads m_layout, so this must follow its assignment; it also applies the
        // mirroring.
        const QRectF r = segmentRect(int(k));
        segs[k]->setPosition(r.topLeft());
        segs[k]->setSize(r.size());
    }
    setImplicitSize(m_layout.size.width(), m_layout.size.height());
    // The thumb item covers the row plus its padding: padding 2 around 300x28 gives 304x32 at (-2,
    // -2).
    m_thumb->setPosition(QPointF(-m_framePadding, -m_framePadding));
    m_thumb->setSize(m_layout.size + QSizeF(2 * m_framePadding, 2 * m_framePadding));
    refreshThumb();
    emit layoutChanged();
}

void SegmentedRow::refreshThumb() {
    const int h = m_gestures->highlighted();
    // With no highlight, or one beyond the current segments, the stored rectangle is emptied so
    // that no stale position remains.
    if (h < 0 || h >= segmentCount()) {
        m_tracker.noHighlight();
        m_lastPainted = QRectF();
        m_thumb->update();
        emit thumbPainted();
        return;
    }
    const int display = displayIndex(h);
    const QRectF target = thumbTarget(m_layout.children, display);
    const QRectF unscaled =
        m_tracker.paint(target, m_thumbSpring->running(), m_thumbSpring->value(), m_layout.children);
    const Location loc = thumbLocation(display, int(m_layout.children.size()));
    m_lastPainted = scaledThumbRect(unscaled, thumbScale(), loc);
    m_thumb->update();
    emit thumbPainted();
}

void SegmentedRow::mousePressEvent(QMouseEvent* e) {
    // A press outside the hit areas, or while a gesture is running, is ignored so that items
    // beneath may take it.
    if (!contains(e->position()) || m_gestures->tracking() || m_gestures->thumbDragging()) {
        e->ignore();
        return;
    }
    m_gestures->pointerDown(e->position());
    m_longPress.start();
    e->accept();
}

void SegmentedRow::mouseMoveEvent(QMouseEvent* e) {
    if (!m_gestures->tracking())
        return;
    m_gestures->pointerMove(e->position());
    // pointerMove() can settle the pending long press, so the state is read again after it. The
    // grab is kept only if the gesture is still tracking.
    if (!m_gestures->longPressPending())
        m_longPress.stop();
    if (!m_gestures->longPressPending() && m_gestures->tracking())
        setKeepMouseGrab(true);
}

void SegmentedRow::mouseReleaseEvent(QMouseEvent* e) {
    // Stopped first, so the long press cannot fire once the gesture has ended.
    m_longPress.stop();
    setKeepMouseGrab(false);
    m_gestures->pointerUp(e->position());
}

void SegmentedRow::mouseUngrabEvent() {
    m_longPress.stop();
    setKeepMouseGrab(false);
    m_gestures->pointerCancel();
}

} // namespace varnel::ui
