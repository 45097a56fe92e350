import QtQuick
import Varnel.Components

// A modal bottom sheet: black barrier at alpha 138 that closes it on a tap, a surface that slides up
// over 250 ms and down over 200 ms (decelerate curve) and closes when dragged down far or fast. Unless
// scroll-controlled its height is capped at 9/16 of the view; its content scrolls or is clipped inside.
// Its look is the standard sheet: top corners of 28, at most 640 wide, centred.
RouteHost {
    id: host
    property bool isScrollControlled: false
    property string sheetType: "bottomSheet"
    readonly property real maxSheetHeight: host.isScrollControlled ? host.height : host.height * 0.5625
    readonly property real sheetHeight: host.contentItem
        ? Math.min(host.maxSheetHeight, Math.max(0, host.contentItem.implicitHeight)) : 0
    readonly property real eased: Curves.transform("legacyDecelerate", host.value)
    property real dragOffset: 0
    readonly property alias sheet: surface

    barrierColor: Qt.rgba(0, 0, 0, 138 / 255)
    barrierDismissible: true
    enterDuration: 250
    exitDuration: 200
    contentParent: clipper

    SuperellipseBox {
        id: surface
        width: Math.min(host.width, 640)
        height: host.sheetHeight
        x: (host.width - width) / 2
        y: host.height - host.sheetHeight * host.eased + host.dragOffset
        topLeftRadius: 28
        topRightRadius: 28
        color: Theme.surfaceContainerLow

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
        }
        Item {
            id: clipper
            anchors.fill: parent
            clip: true
        }
        DragHandler {
            id: drag
            target: null
            xAxis.enabled: false
            property real startOffset: 0
            onActiveChanged: {
                if (active) {
                    startOffset = host.dragOffset
                    return
                }
                const v = centroid.velocity.y
                if (host.dragOffset > host.sheetHeight / 2 || v > 700)
                    host.dismiss()
                // Back where it was unless it goes (a guard may keep it, or ask first).
                if (!host.closing)
                    host.dragOffset = 0
            }
            onTranslationChanged: if (active) host.dragOffset = Math.max(0, startOffset + translation.y)
        }
    }

    onContentItemChanged: {
        if (!host.contentItem)
            return
        if ("sheetType" in host.contentItem)
            host.contentItem.sheetType = host.sheetType
        host.contentItem.width = Qt.binding(() => clipper.width)
        host.contentItem.height = Qt.binding(() => host.sheetHeight)
    }
}
