#include "ui/logic/tab_gestures.h"

#include <cmath>

namespace varnel::ui {

TabBarGestures::TabBarGestures(Hooks hooks, int groupValue)
    : m_hooks(std::move(hooks)), m_groupValue(groupValue), m_highlighted(groupValue) {}

void TabBarGestures::changed() {
    if (m_hooks.changed)
        m_hooks.changed();
}

void TabBarGestures::setGroupValue(int value) {
    m_groupValue = value;
    if (thumbDragging())
        return; // taken up at the first change after the drag
    if (m_highlighted != value) {
        m_highlighted = value;
        if (m_hooks.thumbMoveStarted)
            m_hooks.thumbMoveStarted();
        changed();
    }
}

void TabBarGestures::pointerDown(const QPointF& pos) {
    if (m_tracking || thumbDragging())
        return; // one pointer at a time; none while the thumb is dragged
    m_tracking = true;
    m_dragAccepted = false;
    m_tapAlive = true;
    m_longAlive = true;
    m_downPos = pos;
    onDown(pos);
}

void TabBarGestures::pointerMove(const QPointF& pos) {
    if (!m_tracking)
        return;
    if (m_dragAccepted) {
        onUpdate(pos);
        return;
    }
    const QPointF moved = pos - m_downPos;
    if (std::hypot(moved.x(), moved.y()) > m_slop) {
        // The tap and the long press give up once the pointer has moved; the drag is then the last
        // member left and takes the pointer, whatever the direction, so a pull straight up or down
        // still lets go of the pressed segment once it is too far away.
        m_tapAlive = false;
        m_longAlive = false;
        m_dragAccepted = true;
        onUpdate(pos);
    }
}

void TabBarGestures::longPressTimeout() {
    if (!m_tracking || m_dragAccepted || !m_longAlive)
        return;
    // The long press wins for its team, whose captain is the drag: the tap loses.
    m_longAlive = false;
    m_tapAlive = false;
    m_dragAccepted = true;
}

void TabBarGestures::pointerUp(const QPointF& pos) {
    if (!m_tracking)
        return;
    m_tracking = false;
    if (m_dragAccepted) {
        onEnd();
        return;
    }
    onCancel(); // the drag gives up at the release
    if (m_tapAlive)
        onTapUp(pos);
}

void TabBarGestures::pointerCancel() {
    if (!m_tracking)
        return;
    m_tracking = false;
    onCancel();
}

void TabBarGestures::onDown(const QPointF& pos) {
    const int v = m_hooks.segmentForX ? m_hooks.segmentForX(pos.x()) : -1;
    const bool wasDragging = thumbDragging();
    m_startedOnHighlighted = (v == m_highlighted);
    pressedChanged(v);
    if (thumbDragging() != wasDragging)
        changed();
    if (thumbDragging() && m_hooks.thumbScale)
        m_hooks.thumbScale(true);
}

void TabBarGestures::onUpdate(const QPointF& pos) {
    if (thumbDragging()) {
        const int v = m_hooks.segmentForX ? m_hooks.segmentForX(pos.x()) : -1;
        pressedChanged(v);
        highlightChanged(v);
        return;
    }
    const bool far = m_hooks.tooFar && m_hooks.tooFar(pos);
    pressedChanged(far ? -1 : (m_hooks.segmentForX ? m_hooks.segmentForX(pos.x()) : -1));
}

void TabBarGestures::onEnd() {
    const int p = m_pressed;
    if (thumbDragging()) {
        if (m_hooks.thumbScale)
            m_hooks.thumbScale(false);
        if (m_highlighted != m_groupValue && m_hooks.valueChanged)
            m_hooks.valueChanged(m_highlighted);
    } else if (p != -1) {
        highlightChanged(p);
        if (m_highlighted != m_groupValue && m_hooks.valueChanged)
            m_hooks.valueChanged(m_highlighted);
    }
    const bool wasDragging = thumbDragging();
    pressedChanged(-1);
    m_startedOnHighlighted.reset();
    if (wasDragging)
        changed();
}

void TabBarGestures::onCancel() {
    const bool wasDragging = thumbDragging();
    if (wasDragging && m_hooks.thumbScale)
        m_hooks.thumbScale(false);
    pressedChanged(-1);
    m_startedOnHighlighted.reset();
    if (wasDragging)
        changed();
}

void TabBarGestures::onTapUp(const QPointF& pos) {
    if (thumbDragging())
        return;
    const int v = m_hooks.segmentForX ? m_hooks.segmentForX(pos.x()) : -1;
    pressedChanged(-1);
    if (v != m_groupValue && m_hooks.valueChanged)
        m_hooks.valueChanged(v);
}

void TabBarGestures::pressedChanged(int v) {
    if (v == m_pressed)
        return;
    m_pressed = v;
    changed();
}

void TabBarGestures::highlightChanged(int v) {
    if (v == m_highlighted)
        return;
    m_highlighted = v;
    changed();
    if (m_hooks.thumbMoveStarted)
        m_hooks.thumbMoveStarted();
}

} // namespace varnel::ui
