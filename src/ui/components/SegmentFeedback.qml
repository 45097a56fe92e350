import QtQuick
import Varnel.Components

// What one segment of a SegmentedRow shows of the pointer, applied to what the segment draws
// (`target`, a child of the segment): a pressed segment away from the thumb fades to a fifth over
// 470 ms and back on release, and the thumb's own segment shrinks to 95 % on a spring while the thumb
// is dragged, towards the row's edge at the two ends. Every bar built on SegmentedRow gives the same
// feedback through it:
//
//   SegmentFeedback { id: feedback; row: row; index: segment.index; target: label }
//   Text { id: label; opacity: feedback.contentOpacity; transform: feedback.contentScale }
QtObject {
    id: feedback
    required property SegmentedRow row
    required property int index
    property Item target: null

    readonly property bool highlighted: feedback.row.highlighted === feedback.index
    readonly property bool pressed: feedback.row.pressed === feedback.index
    readonly property bool scaled: feedback.pressed && feedback.highlighted && feedback.row.thumbDragging
    readonly property bool faded: feedback.pressed && !feedback.highlighted
    readonly property real contentOpacity: 0.2 + 0.8 * Curves.transform("ease", feedback._fade.value)
    readonly property Scale contentScale: Scale {
        readonly property Item segment: feedback.target ? feedback.target.parent : null
        readonly property int location: feedback.row.location(feedback.index)
        readonly property real s: feedback._scaleFrom + (feedback._scaleTo - feedback._scaleFrom) * feedback._press.value
        xScale: s
        yScale: s
        origin.x: !feedback.target || !segment ? 0
                  : location === 0 ? -feedback.target.x
                  : location === 1 ? segment.width - feedback.target.x : feedback.target.width / 2
        origin.y: feedback.target ? feedback.target.height / 2 : 0
    }

    property real _scaleFrom: 1
    property real _scaleTo: 1
    property SpringController _press: SpringController {}
    property AnimationController _fade: AnimationController {
        duration: 470
        value: 1
    }
    onScaledChanged: {
        feedback._scaleFrom = feedback._scaleFrom + (feedback._scaleTo - feedback._scaleFrom) * feedback._press.value
        feedback._scaleTo = feedback.scaled ? 0.95 : 1.0
        feedback._press.start()
    }
    onFadedChanged: feedback.faded ? feedback._fade.reverse() : feedback._fade.forward()
}
