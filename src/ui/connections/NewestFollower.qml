import QtQuick
import Varnel.Components

// Keeps a list whose newest entry is its first row at its start while `enable` is on. Turning it on
// scrolls to the start; with it on, each new `revision` (rows arrived) scrolls there again. Each such
// scroll waits for the next frame (so the list has laid out its new rows), does nothing when the list
// is already at its start or has left the view, and otherwise animates the list there over 200 ms
// (ease-out); a newer scroll replaces one still running. Nothing moves when it is first shown.
//
// The user's own scrolling (each change of its direction, and its end) reports cancelToEnd(), upon
// which the page turns `enable` off; the follower's own scrolls are exempt, and a drag that takes
// hold of the list during one of them stops it there.
//
// ScrollToEndBox does the same toward a list's end (its bottom); the live lists here show the newest
// entry on top, so their "end" is the start of the list.
//
//   flickable: the list; revision: a number that changes when rows arrive; enable
Item {
    id: root
    property Flickable flickable
    property int revision: 0
    property bool enable: false

    readonly property bool isFast: root._isFast
    readonly property bool scrolling: scroll.running
    signal cancelToEnd()

    property bool _isFast: false
    property bool _wasEnabled: false
    property bool _ready: false
    property var _life: ({ alive: true })
    property int _userDirection: 0

    // Moves the list on the follower's behalf: such changes are not the user's.
    property bool _ownMove: false
    function _setY(y) {
        root._ownMove = true
        root.flickable.contentY = y
        root._ownMove = false
    }

    // A list of rows of different heights only estimates where its start is until those rows are
    // built: the animation's target can fall short by the rows laid out on the way. The list's own
    // positioning finishes the move once they are.
    function _settle() {
        const f = root.flickable
        if (f && root.enable && !f.dragging && typeof f.positionViewAtBeginning === "function") {
            root._ownMove = true
            f.positionViewAtBeginning()
            root._ownMove = false
        }
    }

    function _start() {
        const f = root.flickable
        return f.originY - f.topMargin
    }

    // Runs fn(mounted) after the window's next frame; not at all once this item is gone.
    function _afterNextFrame(fn) {
        const life = root._life
        const w = root.Window.window
        if (!w) {
            fn(false)
            return
        }
        const once = function() {
            w.frameSwapped.disconnect(once)
            if (life.alive)
                fn(root.Window.window !== null)
        }
        w.frameSwapped.connect(once)
        w.update()
    }

    function _tryToStart(fast) {
        root._afterNextFrame(function(mounted) {
            // Following may have been turned off (by a user scroll) while this waited for its frame.
            const f = mounted && root.enable ? root.flickable : null
            const target = f ? root._start() : 0
            if (!f || f.dragging || Math.abs(f.contentY - target) < 0.5) {
                if (fast)
                    root._isFast = false
                return
            }
            if (scroll.running && scroll.fast)
                root._isFast = false
            scroll.from = f.contentY
            scroll.to = target
            scroll.fast = fast
            scroll.value = 0
            scroll.forward()
        })
    }

    onEnableChanged: {
        if (!root._ready)
            return
        if (root.enable && !root._wasEnabled) {
            root._isFast = true
            root._tryToStart(true)
        }
        // Turned off (a user scroll): a scroll toward the newest entry still running stops where it is.
        if (!root.enable && scroll.running) {
            if (scroll.fast) {
                scroll.fast = false
                root._isFast = false
            }
            scroll.stop()
        }
        root._wasEnabled = root.enable
    }
    onRevisionChanged: {
        if (root._ready && root.enable)
            root._tryToStart(false)
    }
    Component.onCompleted: {
        root._wasEnabled = root.enable
        root._ready = true
    }
    Component.onDestruction: root._life.alive = false

    AnimationController {
        id: scroll
        property real from: 0
        property real to: 0
        property bool fast: false
        duration: 200
        onValueChanged: {
            if (root.flickable && scroll.running)
                root._setY(scroll.from + (scroll.to - scroll.from) * Curves.transform("easeOut", scroll.value))
        }
        onStatusChanged: {
            if (scroll.running || scroll.value < 1)
                return
            if (root.flickable) {
                root._setY(scroll.to)
                root._settle()
            }
            if (scroll.fast) {
                scroll.fast = false
                root._isFast = false
            }
        }
    }

    Connections {
        target: root.flickable
        property real lastY: root.flickable ? root.flickable.contentY : 0
        function onContentYChanged() {
            const f = root.flickable
            const delta = f.contentY - lastY
            lastY = f.contentY
            if (!(f.dragging || f.flicking || f.moving) || delta === 0 || root._ownMove)
                return
            // The user took hold of the list while it was being brought to the newest entry: the
            // user wins, the animation stops where the list is.
            if (scroll.running && f.dragging) {
                if (scroll.fast) {
                    scroll.fast = false
                    root._isFast = false
                }
                scroll.stop()
            }
            const direction = delta > 0 ? 1 : -1
            if (direction === root._userDirection)
                return
            root._userDirection = direction
            if (!root._isFast)
                root.cancelToEnd()
        }
        function onMovementEnded() {
            if (root._userDirection === 0)
                return
            root._userDirection = 0
            if (!root._isFast)
                root.cancelToEnd()
        }
    }
}
