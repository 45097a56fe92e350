import QtQuick
import Varnel.Components

// Scrolls a vertical Flickable while a dragged rectangle sticks out past its top or bottom edge. Each
// step moves the content by how far the rectangle sticks out (at most 20) in 1000 / velocityScalar ms,
// linearly, and then asks `currentRect()` again, so a drag held at the edge keeps scrolling until the
// content ends or the rectangle is back inside. Steps under one pixel are not taken.
//
//   flickable: the scrolling view (null: nothing scrolls)
//   velocityScalar: steps per second (40: a step every 25 ms)
//   currentRect: function() -> the dragged rectangle in the flickable's coordinates, or null
//   start(): scrolls when the rectangle is past an edge (while a step runs, its end asks again)
//   stop(), scrolling, stepped(): after each step, so the drag can follow the moved content
Item {
    id: root
    property Flickable flickable: null
    property real velocityScalar: 40
    property var currentRect: null
    readonly property real maxStep: 20
    readonly property bool scrolling: step.running
    signal stepped()

    // The next offset, or null when the rectangle is inside or the content cannot move that way.
    function _target() {
        const f = root.flickable
        if (!f || typeof root.currentRect !== "function")
            return null
        const r = root.currentRect()
        if (!r)
            return null
        const offset = f.contentY
        const low = f.originY - f.topMargin
        const high = Math.max(low, f.originY + f.contentHeight + f.bottomMargin - f.height)
        let next = null
        if (r.y < 0 && offset > low)
            next = Math.max(low, offset - Math.min(-r.y, root.maxStep))
        else if (r.y + r.height > f.height && offset < high)
            next = Math.min(high, offset + Math.min(r.y + r.height - f.height, root.maxStep))
        if (next === null || Math.abs(next - offset) < 1)
            return null
        return next
    }

    function start() {
        if (step.running)
            return
        const next = root._target()
        if (next === null)
            return
        step.from = root.flickable.contentY
        step.to = next
        step.duration = Math.max(1, Math.round(1000 / root.velocityScalar))
        step.value = 0
        step.forward()
    }

    function stop() {
        step.stop()
    }

    AnimationController {
        id: step
        property real from: 0
        property real to: 0
        onValueChanged: {
            if (step.running && root.flickable)
                root.flickable.contentY = step.from + (step.to - step.from) * step.value
        }
        onStatusChanged: {
            if (step.running || step.value < 1)
                return
            if (root.flickable)
                root.flickable.contentY = step.to
            root.stepped()
            root.start()
        }
    }
}
