#pragma once
// What the segmented tab bar does with a pointer: which segment is pressed, which one carries the
// thumb, when the thumb moves or shrinks, and when the chosen value is reported. Values are segment
// positions in the caller's order (-1: none); the caller maps positions and keys.
//
// Recognition follows three recognisers sharing the pointer: a tap, a horizontal drag, and a long press
// that hands the pointer to the drag. A tap gives down, cancel, tap-up; a drag or a held press gives
// down, updates, end.

#include <QPointF>

#include <functional>
#include <optional>

namespace varnel::ui {

class TabBarGestures {
public:
    struct Hooks {
        std::function<int(double)> segmentForX;     // segment under a row position
        std::function<bool(const QPointF&)> tooFar; // more than 50 away from the component
        std::function<void(int)> valueChanged;      // the user's choice
        std::function<void()> thumbMoveStarted;     // restart the thumb's spring from where it is
        std::function<void(bool)> thumbScale;       // true: shrink while held; false: grow back
        std::function<void()> changed;              // pressed, highlighted or the drag flag changed
    };

    explicit TabBarGestures(Hooks hooks, int groupValue = -1);

    int highlighted() const { return m_highlighted; }
    int pressed() const { return m_pressed; }
    int groupValue() const { return m_groupValue; }
    bool thumbDragging() const { return m_startedOnHighlighted.value_or(false); }
    std::optional<bool> startedOnHighlighted() const { return m_startedOnHighlighted; }

    // The owner passed a new value (taken up only outside a thumb drag).
    void setGroupValue(int value);

    // Raw pointer input on the row. `slop` is the movement that makes a drag and ends a tap.
    void pointerDown(const QPointF& pos);
    void pointerMove(const QPointF& pos);
    void pointerUp(const QPointF& pos);
    void pointerCancel();
    // The press has been held still for the long-press time.
    void longPressTimeout();
    bool tracking() const { return m_tracking; }
    bool longPressPending() const { return m_tracking && m_longAlive && !m_dragAccepted; }
    void setSlop(double slop) { m_slop = slop; }

    // The recognisers' callbacks (public for tests that drive them one by one).
    void onDown(const QPointF& pos);
    void onUpdate(const QPointF& pos);
    void onEnd();
    void onCancel();
    void onTapUp(const QPointF& pos);

private:
    void pressedChanged(int v);
    void highlightChanged(int v);
    void changed();

    Hooks m_hooks;
    int m_groupValue = -1;
    int m_highlighted = -1;
    int m_pressed = -1;
    std::optional<bool> m_startedOnHighlighted;

    bool m_tracking = false;
    bool m_dragAccepted = false;
    bool m_tapAlive = false;
    bool m_longAlive = false;
    QPointF m_downPos;
    double m_slop = 10;
};

} // namespace varnel::ui
