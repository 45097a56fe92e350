import QtQuick
import Varnel.Components

// A light popup route: nothing is dimmed, a tap outside closes it, 250 ms both ways. The content sits
// at its anchor and follows it while open (the anchor is an object with live `x`, `y` in the
// coordinates of the navigator's overlay layer, where the route is drawn):
//   placement "topRight": the content's top-right corner goes 48 right of and 8 above the anchor point
//                         (level with the right edge of a 48-wide anchor button) and it extends left
//                         and down;
//   placement "below":    its top-left corner goes to the anchor point (a menu under its button).
// Either way it keeps 16 from the right and bottom edges and never passes the left or top edge.
// It appears along ease-out-back: opacity and scale from its anchored corner, and a slide of 2 % of
// its height from above.
RouteHost {
    id: host
    property var anchor: null
    property string placement: "topRight"
    readonly property real c: Curves.transform("easeOutBack", host.value)
    readonly property real popupWidth: host.contentItem ? Math.min(host.width, host.contentItem.implicitWidth) : 0
    readonly property real popupHeight: host.contentItem ? Math.min(host.height, host.contentItem.implicitHeight) : 0
    readonly property point anchorPoint: host.anchor ? Qt.point(host.anchor.x, host.anchor.y) : Qt.point(0, 0)
    readonly property point position: host.placement === "below"
        ? OverlayGeometry.popupPosition(Qt.point(host.anchorPoint.x + host.popupWidth, host.anchorPoint.y),
                                        Qt.size(host.popupWidth, host.popupHeight),
                                        Qt.size(host.width, host.height))
        : OverlayGeometry.popupPosition(Qt.point(host.anchorPoint.x + 48, host.anchorPoint.y - 8),
                                        Qt.size(host.popupWidth, host.popupHeight),
                                        Qt.size(host.width, host.height))
    readonly property alias frame: box

    barrierColor: "transparent"
    barrierDismissible: true
    enterDuration: 250
    exitDuration: 250
    contentParent: box

    Item {
        id: box
        x: host.position.x
        y: host.position.y - 0.02 * host.popupHeight * (1 - host.c)
        width: host.popupWidth
        height: host.popupHeight
        opacity: Math.max(0, Math.min(1, host.c))
        transform: Scale {
            origin.x: host.placement === "below" ? 0 : box.width
            origin.y: 0
            xScale: Math.max(0, host.c)
            yScale: Math.max(0, host.c)
        }
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
        }
    }

    onContentItemChanged: {
        if (!host.contentItem)
            return
        host.contentItem.width = Qt.binding(() => host.popupWidth)
        host.contentItem.height = Qt.binding(() => host.popupHeight)
    }
}
