import QtQuick
import Varnel.Components

// Keeps a growing list at its end while `enable` is on. Turning it on scrolls to the end; with it on, a
// data source that differs item by item from the previous one scrolls again. Each such scroll waits for
// the next frame (so the list has laid out its new items), does nothing when the list is already at its
// end or the box has left the view, and otherwise animates the list there over 200 ms (ease-out); a
// newer scroll replaces one still running. Nothing moves when the box is first shown.
//
// The user's own scrolling (each change of its direction, and its end) reports cancelToEnd(), upon
// which the screen turns `enable` off; the scroll that turning on started is exempt, so a user scroll
// meanwhile does not switch it off again.
//
//   flickable: the list inside; dataSource: its items; enable
//   equals(a, b): item equality (=== by default; records that compare by value pass their own)
//   isFast (the scroll of turning on is running), scrolling, cancelToEnd()
Item {
    id: root
    property Flickable flickable
    property var dataSource: []
    property bool enable: false
    property var equals: (a, b) => a === b
    default property alias content: holder.data

    readonly property bool isFast: root._isFast
    readonly property bool scrolling: scroll.running
    signal cancelToEnd()

    property bool _isFast: false
    property bool _wasEnabled: false
    property var _previous: []
    property bool _ready: false
    // Outlives the box in the closures that wait for a frame, which must not touch a removed box.
    property var _life: ({ alive: true })
    property int _userDirection: 0

    function _differs(a, b) {
        if (!a || !b || a.length !== b.length)
            return true
        for (let i = 0; i < a.length; ++i) {
            if (!root.equals(a[i], b[i]))
                return true
        }
        return false
    }

    function _maxExtent() {
        const f = root.flickable
        return Math.max(f.originY - f.topMargin, f.originY + f.contentHeight + f.bottomMargin - f.height)
    }

    // Runs fn(mounted) after the window's next frame; a box removed by then is not called back.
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

    // Try-to-end; `fast` marks the scroll of turning on, whose end (or replacement) clears isFast.
    function _tryToEnd(fast) {
        root._afterNextFrame(function(mounted) {
            const f = mounted ? root.flickable : null
            const target = f ? root._maxExtent() : 0
            if (!f || Math.abs(f.contentY - target) < 0.5) {
                if (fast)
                    root._isFast = false
                return
            }
            // A scroll replaced mid-way has ended for whoever waited on it.
            if (scroll.running && scroll.fast)
                root._isFast = false
            scroll.from = f.contentY
            scroll.to = target
            scroll.fast = fast
            scroll.value = 0
            scroll.forward()
        })
    }

    function _configChanged() {
        if (!root._ready)
            return
        if (root.enable && !root._wasEnabled) {
            root._isFast = true
            root._previous = root._copy()
            root._tryToEnd(true)
        } else if (root.enable) {
            const data = root._copy()
            if (root._differs(root._previous, data))
                root._tryToEnd(false)
            root._previous = data
        }
        root._wasEnabled = root.enable
    }
    function _copy() {
        return root.dataSource ? Array.from(root.dataSource) : []
    }

    function _userScrolled() {
        if (!root._isFast)
            root.cancelToEnd()
    }

    onEnableChanged: root._configChanged()
    onDataSourceChanged: root._configChanged()
    Component.onCompleted: {
        root._wasEnabled = root.enable
        root._previous = root.enable ? root._copy() : []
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
                root.flickable.contentY = scroll.from + (scroll.to - scroll.from) * Curves.transform("easeOut", scroll.value)
        }
        onStatusChanged: {
            if (scroll.running || scroll.value < 1)
                return
            if (root.flickable)
                root.flickable.contentY = scroll.to
            if (scroll.fast) {
                scroll.fast = false
                root._isFast = false
            }
        }
    }

    // The user's scrolling: a new direction, and the return to rest, are each one notification.
    Connections {
        target: root.flickable
        property real lastY: root.flickable ? root.flickable.contentY : 0
        function onContentYChanged() {
            const f = root.flickable
            const delta = f.contentY - lastY
            lastY = f.contentY
            if (!(f.dragging || f.flicking || f.moving) || delta === 0)
                return
            const direction = delta > 0 ? 1 : -1
            if (direction === root._userDirection)
                return
            root._userDirection = direction
            root._userScrolled()
        }
        function onMovementEnded() {
            if (root._userDirection === 0)
                return
            root._userDirection = 0
            root._userScrolled()
        }
    }

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height
    Item {
        id: holder
        anchors.fill: parent
    }
}
