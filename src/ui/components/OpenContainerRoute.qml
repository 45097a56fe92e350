import QtQuick
import Varnel.Components

// The route of an OpenContainer: opaque, no barrier, `transitionDuration` both ways. The container's
// rectangle runs from the closed form's rectangle to the whole navigator along the fast-out-slow-in
// curve; over it the page fades in during the second fifth of the run and stays opaque for the last
// three fifths. A full closing run plays the curve and the opacity sequence mirrored in time; a run
// that turns around mid-way keeps the forward ones, so the container reverses without a jump.
RouteHost {
    id: host
    property Item container: null
    property int transitionDuration: 300
    property rect beginRect: Qt.rect(0, 0, 0, 0)
    readonly property bool flip: host.reverseRun && !host.interrupted
    readonly property real curved: host.flip ? 1 - Curves.transform("legacy", 1 - host.value)
                                             : Curves.transform("legacy", host.value)
    readonly property real openOpacity: host.completed ? 1 : OverlayGeometry.containerOpenOpacity(host.value, host.flip)
    readonly property real closedOpacity: OverlayGeometry.containerClosedOpacity(host.value, host.flip)
    readonly property rect currentRect: Qt.rect(host.beginRect.x * (1 - host.curved),
                                                host.beginRect.y * (1 - host.curved),
                                                host.beginRect.width + (host.width - host.beginRect.width) * host.curved,
                                                host.beginRect.height + (host.height - host.beginRect.height) * host.curved)
    readonly property alias containerBox: box
    readonly property alias openPart: openSlot
    readonly property alias closedPart: closedSlot

    barrierColor: "transparent"
    barrierDismissible: false
    enterDuration: host.transitionDuration
    exitDuration: host.transitionDuration
    contentParent: openSlot

    Rectangle {
        id: box
        x: host.currentRect.x
        y: host.currentRect.y
        width: host.currentRect.width
        height: host.currentRect.height
        color: Theme.surface
        clip: true
        antialiasing: true

        Item {
            id: closedSlot
            width: host.beginRect.width
            height: host.beginRect.height
            opacity: host.closedOpacity
            transformOrigin: Item.TopLeft
            scale: host.beginRect.width > 0 ? box.width / host.beginRect.width : 1
        }
        Item {
            id: openSlot
            width: Math.max(box.width, host.width)
            height: Math.max(box.height, host.height)
            opacity: host.openOpacity
        }
    }

    onAboutToOpen: {
        if (host.container)
            host.beginRect = host.container._takeOut(host, closedSlot)
    }
    onCloseStarted: {
        if (host.container)
            host.beginRect = host.container._takeOut(host, closedSlot)
    }
    onFinishedOpening: {
        if (host.container)
            host.container._putBack(false)
    }
    onRemoved: {
        if (host.container) {
            host.container._putBack(true)
            host.container._routeGone()
        }
    }
    onContentItemChanged: {
        if (!host.contentItem)
            return
        host.contentItem.anchors.fill = openSlot
        if ("closeContainer" in host.contentItem)
            host.contentItem.closeContainer = function(v) { host.route.close(v) }
    }
}
