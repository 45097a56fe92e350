import QtQuick
import Varnel.Components

// Keeps a growing list at its end while `enable` is on. Turning it on scrolls to the end at once; with
// it on, a data source that differs item by item scrolls again after the next frame (only when the
// list is not already there). A scroll by the user's hand reports cancelToEnd(), except during the
// scroll that turning on started. Nothing moves when the box is first shown.
Item {
    id: root
    property Flickable flickable
    property var dataSource: []
    property bool enable: false
    // Item equality of the data source; records that compare by value pass their own.
    property var equals: (a, b) => a === b
    default property alias content: holder.data

    readonly property bool isFast: root._isFast
    signal cancelToEnd()

    property bool _isFast: false
    property bool _wasEnabled: false
    property var _previous: []
    property bool _ready: false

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
        return Math.max(0, f.contentHeight - f.height + f.topMargin + f.bottomMargin) - f.topMargin + f.originY
    }

    // After the next frame, so that the list has laid out its new items when its end is measured.
    function _tryToEnd(fast) {
        Qt.callLater(() => {
            const f = root.flickable
            if (!f || !root.visible) {
                if (fast)
                    root._isFast = false
                return
            }
            const target = root._maxExtent()
            if (Math.abs(f.contentY - target) < 0.5) {
                if (fast)
                    root._isFast = false
                return
            }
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
        const data = root.dataSource ? Array.from(root.dataSource) : []
        if (root.enable && !root._wasEnabled) {
            root._isFast = true
            root._tryToEnd(true)
        } else if (root.enable && root._differs(root._previous, data)) {
            root._tryToEnd(false)
        }
        root._wasEnabled = root.enable
        root._previous = data
    }

    onEnableChanged: root._configChanged()
    onDataSourceChanged: root._configChanged()
    Component.onCompleted: {
        root._wasEnabled = root.enable
        root._previous = root.dataSource ? Array.from(root.dataSource) : []
        root._ready = true
    }

    AnimationController {
        id: scroll
        property real from: 0
        property real to: 0
        property bool fast: false
        duration: 200
        onValueChanged: if (root.flickable) root.flickable.contentY = scroll.from + (scroll.to - scroll.from) * Curves.transform("easeOut", scroll.value)
        onStatusChanged: {
            if (!scroll.running && scroll.fast) {
                scroll.fast = false
                root._isFast = false
            }
        }
    }

    Connections {
        target: root.flickable
        function onMovementStarted() { if (!root._isFast) root.cancelToEnd() }
        function onMovementEnded() { if (!root._isFast) root.cancelToEnd() }
    }

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height
    Item {
        id: holder
        anchors.fill: parent
    }
}
