import QtQuick
import Varnel.Components

// An anchor that opens an anchored popup. Its children are the anchor (in practice a 48-wide icon
// button with the vertical three-dot icon); calling open() shows `popup` in a light route whose
// top-right corner goes 48 right of and 8 above the box's top-left corner, kept inside the view. While
// the popup is open it follows the box when the view is resized.
//
//   popup: Component of the popup content (a CommonPopupMenu in every use)
//   open(offset): offset (a point, default 0,0) shifts the anchor point, e.g. 20 down on wide views
//   isOpen, anchorPoint (where the navigator draws its routes: its overlay layer's coordinates), route
Item {
    id: box
    default property alias content: holder.data
    property Component popup: null
    property bool isOpen: false
    property point offset: Qt.point(0, 0)
    property Route route: null
    // The anchor point the popup route watches.
    readonly property QtObject anchorPoint: QtObject {
        property real x: 0
        property real y: 0
    }

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder
        anchors.fill: parent
    }

    function updateOffset() {
        const nav = Navigation.of(box)
        if (!nav || box.width <= 0 && box.height <= 0 && !box.visible)
            return
        const p = box.mapToItem(nav.overlayLayer, 0, 0)
        box.anchorPoint.x = p.x + box.offset.x
        box.anchorPoint.y = p.y + box.offset.y
    }

    function open(offset) {
        box.offset = offset === undefined ? Qt.point(0, 0) : offset
        box.updateOffset()
        const nav = Navigation.of(box)
        if (!nav || !box.popup)
            return null
        box.isOpen = true
        box.route = nav.showPopup(box.popup, {}, { anchor: box.anchorPoint, placement: "topRight" })
        box.route.then(function() {
            box.isOpen = false
            box.route = null
        })
        return box.route
    }

    // While open, a change of the box's place (the view resized) moves the popup with it.
    onXChanged: if (box.isOpen) Qt.callLater(box.updateOffset)
    onYChanged: if (box.isOpen) Qt.callLater(box.updateOffset)
    onWidthChanged: if (box.isOpen) Qt.callLater(box.updateOffset)
    Connections {
        target: box.isOpen && Navigation.of(box) ? Navigation.of(box).overlayLayer : null
        function onWidthChanged() { Qt.callLater(box.updateOffset) }
        function onHeightChanged() { Qt.callLater(box.updateOffset) }
    }
}
