import QtQuick
import Varnel.Components

// The edit mode of a cell grid: the tiles shake, carry a delete badge, can be dragged to new places
// (the others slide aside once the dragged tile has rested 300 ms on one of them) and are dropped with
// a spring. `tiles` is read once: a list of objects with crossAxisCellCount and, optionally,
// mainAxisCellCount; `tileDelegate` draws one (its root declares `property var tile`). The grid reports
// every change of its list through updated(), with currentChildren already holding the new order.
//
// Each tile carries an internal key, so a delete acts on the tile whose badge was pressed whatever
// happened to the order meanwhile; while a delete runs, the grid takes no other input.
//
// Inside a scrolling view (the nearest Flickable around it) a drag that reaches past the view's top or
// bottom edge scrolls it, step after step while the drag is held there; the dragged tile stays under
// the pointer as the tiles move by.
Item {
    id: root

    property var tiles: []
    property real mainAxisSpacing: 0
    property real crossAxisSpacing: 0
    property int crossAxisCount: 8
    property Component tileDelegate

    readonly property var currentChildren: root._reported
    readonly property int length: root._tiles.length
    readonly property int crossCount: root.crossAxisCount
    readonly property bool dropping: root._dropping
    readonly property bool deleting: root._deleting
    readonly property bool dragging: root._dragging
    readonly property int dragIndex: engine.dragIndex
    readonly property var slotOrder: engine.slotOrder
    readonly property alias engine: engine

    signal updated()

    // Appends a tile, shown at once without animation. While a drag, drop or delete is under way the
    // tile waits for it to end, as rebuilding the grid then would lose the tile or stall the operation.
    function handleAdd(tile) {
        if (root._dragging || root._dropping || root._deleting) {
            root._pendingAdds.push(tile)
            return
        }
        const t = root._tiles.slice()
        const k = root._keys.slice()
        t.push(tile)
        k.push(root._nextKey++)
        root._setList(t, k)
    }

    // Calls back with true once no drop is in flight: at once (on a later turn of the event loop) when
    // none is, else when the last drop has landed.
    function whenSettled(callback) {
        if (root._inFlight)
            root._settleWaiters.push(callback)
        else
            Qt.callLater(() => callback(true))
    }

    property var _tiles: []
    property var _keys: []
    property int _nextKey: 1
    property var _reported: []
    property bool _dropping: false
    property bool _inFlight: false
    property bool _deleting: false
    property bool _dragging: false
    property var _settleWaiters: []
    property var _pendingAdds: []
    property var _pendingList: null
    property int _pendingWill: -1
    property int _lastEntered: -1
    property int _deleteKey: -1
    property point _grab: Qt.point(0, 0)
    property point _pointerScene: Qt.point(0, 0)
    property point _feedbackPos: Qt.point(0, 0)
    property point _flyFrom: Qt.point(0, 0)
    property point _flyTo: Qt.point(0, 0)
    property size _dragSize: Qt.size(0, 0)
    property var _dragTile: null

    implicitWidth: grid.implicitWidth
    implicitHeight: grid.implicitHeight

    function _setList(tiles, keys) {
        root._tiles = tiles
        root._keys = keys
        engine.resetSlots(tiles.length)
        engine.reset()
        root._reported = tiles.slice()
        root.updated()
    }

    function _cell(i) { return repeater.itemAt(i) }

    function _flushAdds() {
        const adds = root._pendingAdds
        root._pendingAdds = []
        for (const tile of adds)
            root.handleAdd(tile)
    }

    function _measure() {
        grid.forceLayout()
        const rects = []
        for (let i = 0; i < repeater.count; ++i) {
            const c = root._cell(i)
            rects.push(c ? Qt.rect(c.x, c.y, c.width, c.height) : Qt.rect(0, 0, 0, 0))
        }
        engine.setSpacing(root.mainAxisSpacing, root.crossAxisSpacing)
        engine.measure(rects, Qt.size(grid.width, grid.height))
    }

    function _dragStarted(index, grab) {
        if (root._dropping || root._deleting || root._dragging)
            return false
        slide.stop()
        engine.reset()
        root._measure()
        engine.startDrag(index)
        const size = engine.sizeOf(index)
        root._dragSize = Qt.size(size.width, size.height)
        root._dragTile = root._tiles[index]
        root._grab = grab
        const at = engine.offsetOf(index)
        root._feedbackPos = Qt.point(at.x, at.y)
        root._lastEntered = -1
        root._dragging = true
        autoScroller.flickable = root._scrollView()
        return true
    }

    function _scrollView() {
        for (let p = root.parent; p; p = p.parent) {
            if (p instanceof Flickable)
                return p
        }
        return null
    }

    // The dragged tile's rectangle in the scrolling view: the tile's own column, moved with the pointer
    // vertically only.
    function _dragRectIn(view) {
        if (!root._dragging || !view)
            return null
        const at = engine.offsetOf(engine.dragIndex)
        return root.mapToItem(view, at.x, root._feedbackPos.y, root._dragSize.width, root._dragSize.height)
    }

    // The pointer is held still while the content scrolls under it.
    function _followPointer() {
        const p = root.mapFromItem(null, root._pointerScene.x, root._pointerScene.y)
        root._dragMoved(Qt.point(p.x, p.y))
    }

    function _dragMoved(p) {
        if (!root._dragging)
            return
        root._feedbackPos = Qt.point(p.x - root._grab.x, p.y - root._grab.y)
        let target = -1
        for (let i = repeater.count - 1; i >= 0; --i) {
            if (i === engine.dragIndex)
                continue
            const c = root._cell(i)
            if (!c)
                continue
            const shift = engine.translation(i)
            const x = c.x + shift.x, y = c.y + shift.y
            if (p.x >= x && p.x < x + c.width && p.y >= y && p.y < y + c.height) {
                target = i
                break
            }
        }
        if (target === root._lastEntered)
            return
        root._lastEntered = target
        if (target < 0)
            return
        // Each entry restarts the wait: the step runs 300 ms after the last entry into any tile.
        root._pendingWill = target
        willTimer.value = 0
        willTimer.forward()
    }

    function _runWill() {
        const t = root._pendingWill
        root._pendingWill = -1
        if (t >= 0 && engine.handleWill(t)) {
            slide.value = 0
            slide.forward()
        }
    }

    function _dragEnded() {
        autoScroller.stop()
        willTimer.stop()
        root._pendingWill = -1
        if (!root._dragging)
            return
        root._dragging = false
        const d = engine.dragIndex, t = engine.targetIndex
        if (d < 0 || t < 0) {
            root._flushAdds()
            return
        }
        const tiles = root._tiles.slice()
        const keys = root._keys.slice()
        tiles.splice(t, 0, tiles.splice(d, 1)[0])
        keys.splice(t, 0, keys.splice(d, 1)[0])
        root._reported = tiles.slice()
        root._pendingList = { tiles: tiles, keys: keys }
        root._flyFrom = root._feedbackPos
        const to = engine.targetOffset
        root._flyTo = Qt.point(to.x, to.y)
        root._dropping = true
        root._inFlight = true
        drop.start()
    }

    function _dropLanded() {
        root._inFlight = false
        const waiters = root._settleWaiters
        root._settleWaiters = []
        for (const w of waiters)
            Qt.callLater(() => w(true))
        root._dropping = false
        engine.clearTranslations()
        const next = root._pendingList
        root._pendingList = null
        root._dragTile = null
        root._setList(next.tiles, next.keys)
        root._flushAdds()
    }

    function _deletePressed(key) {
        if (root._deleting || root._dropping || root._dragging)
            return false
        root._deleting = true
        root._deleteKey = key
        return true
    }

    // After the badge's tile has shrunk: the others slide together, then the list loses that tile.
    function _handleDelete(key) {
        const index = root._keys.indexOf(key)
        if (index < 0) {
            root._deleting = false
            root._flushAdds()
            return
        }
        engine.reset()
        root._measure()
        if (engine.removeFromSlots(index)) {
            slide.value = 0
            slide.forward()
        } else {
            root._finishDelete()
        }
    }

    function _finishDelete() {
        const index = root._keys.indexOf(root._deleteKey)
        root._deleteKey = -1
        root._deleting = false
        if (index >= 0) {
            const tiles = root._tiles.slice()
            const keys = root._keys.slice()
            tiles.splice(index, 1)
            keys.splice(index, 1)
            root._setList(tiles, keys)
        }
        root._flushAdds()
    }

    Component.onCompleted: {
        const keys = []
        for (let i = 0; i < root.tiles.length; ++i)
            keys.push(root._nextKey++)
        root._setList(root.tiles.slice(), keys)
        shake.repeat(true)
    }

    SuperGridEngine { id: engine }
    EdgeAutoScroller {
        id: autoScroller
        velocityScalar: 40
        currentRect: () => root._dragRectIn(autoScroller.flickable)
        onStepped: root._followPointer()
    }
    AnimationController {
        id: slide
        duration: 300
        onValueChanged: engine.progress = slide.value
        onStatusChanged: {
            if (!slide.running && slide.value >= 1 && root._deleteKey >= 0)
                root._finishDelete()
        }
    }
    AnimationController {
        id: willTimer
        duration: 300
        onStatusChanged: if (!willTimer.running && willTimer.value >= 1) root._runWill()
    }
    SpringController {
        id: drop
        mass: 1
        stiffness: 100
        damping: 10
        distanceTolerance: 0.5
        velocityTolerance: 0.01
        onFinished: root._dropLanded()
    }
    AnimationController {
        id: shake
        duration: 120
    }

    ActivateBox {
        id: gridLayer
        width: root.width
        height: grid.height
        active: !root._dropping && !root._deleting

        CellGrid {
            id: grid
            width: gridLayer.width
            crossAxisCount: root.crossAxisCount
            mainAxisSpacing: root.mainAxisSpacing
            crossAxisSpacing: root.crossAxisSpacing

            Repeater {
                id: repeater
                model: root._tiles
                delegate: GridItem {
                    id: cell
                    required property var modelData
                    required property int index
                    readonly property int tileKey: root._keys[cell.index] ?? -1
                    readonly property bool isDragged: engine.dragIndex === cell.index
                    readonly property bool isHole: root._dropping && cell.isDragged
                    readonly property point shift: {
                        engine.revision
                        return engine.translation(cell.index)
                    }
                    readonly property real amplitude: Math.random() * 0.3 + 0.7
                    readonly property bool shaking: !root._dropping && !cell.isDragged
                    property bool showBadge: true

                    crossAxisCellCount: cell.modelData.crossAxisCellCount ?? 1
                    mainAxisCellCount: cell.modelData.mainAxisCellCount ?? -1

                    Item {
                        id: body
                        implicitHeight: content.item ? content.item.implicitHeight : 0

                        Item {
                            id: moving
                            anchors.fill: parent
                            visible: !cell.isHole
                            transform: Translate { x: cell.shift.x; y: cell.shift.y }

                            Item {
                                id: shaker
                                anchors.fill: parent
                                rotation: cell.shaking
                                    ? (-0.012 + 0.024 * Curves.transform("easeInOut", shake.value)) * cell.amplitude * 180 / Math.PI
                                    : 0

                                Item {
                                    id: deletable
                                    anchors.fill: parent
                                    scale: 1 - 0.6 * Curves.transform("easeIn", shrink.value)
                                    opacity: cell.isDragged ? 0.6 : 1 - Curves.transform("easeIn", shrink.value)

                                    CommonCard {
                                        anchors.fill: parent
                                        visible: cell.isDragged
                                    }
                                    // The tile's own controls take no input here: Qt Quick would still offer
                                    // a tap that the drag area or the badge took to the handlers below
                                    // (a badge tap also opened the tile's sheet).
                                    Loader {
                                        id: content
                                        anchors.fill: parent
                                        enabled: false
                                        sourceComponent: root.tileDelegate
                                        onLoaded: content.item.tile = Qt.binding(() => cell.modelData)
                                    }
                                }
                                // The whole tile starts drags; its own controls get no taps in edit mode.
                                MouseArea {
                                    id: dragArea
                                    objectName: "dragArea"
                                    anchors.fill: parent
                                    preventStealing: true
                                    property point pressAt
                                    property bool started: false
                                    onPressed: (m) => {
                                        dragArea.pressAt = Qt.point(m.x, m.y)
                                        dragArea.started = false
                                    }
                                    onPositionChanged: (m) => {
                                        if (!dragArea.started) {
                                            const moved = Math.hypot(m.x - dragArea.pressAt.x, m.y - dragArea.pressAt.y)
                                            if (moved < Qt.styleHints.startDragDistance)
                                                return
                                            dragArea.started = root._dragStarted(cell.index, dragArea.pressAt)
                                            if (!dragArea.started)
                                                return
                                        }
                                        root._pointerScene = dragArea.mapToItem(null, m.x, m.y)
                                        root._followPointer()
                                        autoScroller.start()
                                    }
                                    onReleased: {
                                        if (dragArea.started)
                                            root._dragEnded()
                                        dragArea.started = false
                                    }
                                    onCanceled: {
                                        if (dragArea.started)
                                            root._dragEnded()
                                        dragArea.started = false
                                    }
                                }
                                // Delete badge: 8 above the tile and 8 past its right edge.
                                Rectangle {
                                    id: badge
                                    objectName: "deleteBadge"
                                    x: parent.width - width + 8
                                    y: -8
                                    width: 24
                                    height: 24
                                    radius: 12
                                    visible: cell.showBadge && cell.shaking
                                    color: badgeTap.pressed ? Qt.darker(Theme.primary, 1.15) : Theme.primary
                                    Icon {
                                        anchors.centerIn: parent
                                        name: "close"
                                        size: 20
                                        color: Theme.onPrimary
                                    }
                                    TapHandler {
                                        id: badgeTap
                                        onTapped: {
                                            if (!root._deletePressed(cell.tileKey))
                                                return
                                            cell.showBadge = false
                                            shrink.forward()
                                        }
                                    }
                                }
                            }
                        }
                        AnimationController {
                            id: shrink
                            duration: 300
                            onStatusChanged: {
                                if (!shrink.running && shrink.value >= 1)
                                    root._handleDelete(cell.tileKey)
                            }
                        }
                    }
                }
            }
        }
    }

    // The dragged tile under the pointer, raised.
    Item {
        id: feedback
        objectName: "dragFeedback"
        visible: root._dragging
        x: root._feedbackPos.x
        y: root._feedbackPos.y
        width: root._dragSize.width
        height: root._dragSize.height
        z: 10
        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 4
            anchors.bottomMargin: -6
            radius: Theme.cardRadius
            color: Theme.alpha(Theme.shadow, 60)
            opacity: 0.6
        }
        CommonCard {
            anchors.fill: parent
        }
        Loader {
            anchors.fill: parent
            active: root._dragging
            sourceComponent: root.tileDelegate
            onLoaded: item.tile = Qt.binding(() => root._dragTile)
        }
    }

    // A dropped tile flying from where it was let go into its place.
    ActivateBox {
        id: flying
        objectName: "flyingTile"
        active: false
        visible: root._dropping && engine.dragIndex >= 0
        x: root._flyFrom.x + (root._flyTo.x - root._flyFrom.x) * drop.value
        y: root._flyFrom.y + (root._flyTo.y - root._flyFrom.y) * drop.value
        width: root._dragSize.width
        height: root._dragSize.height
        z: 9
        Loader {
            width: flying.width
            height: flying.height
            active: root._dropping
            sourceComponent: root.tileDelegate
            onLoaded: item.tile = Qt.binding(() => root._dragTile)
        }
    }
}
