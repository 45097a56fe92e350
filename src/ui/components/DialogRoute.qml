import QtQuick
import Varnel.Components

// A modal dialog over the current page: black barrier at 38 %, dismissed by a tap on it, faded and
// scaled in over 150 ms and out over 75 ms. With `filter` the page behind is blurred.
RouteHost {
    id: host
    property bool filter: true

    barrierColor: Qt.rgba(0, 0, 0, 97 / 255)
    barrierDismissible: true
    enterDuration: 150
    exitDuration: 75
    contentParent: frame

    BackdropBlur {
        anchors.fill: parent
        z: -1
        source: host.filter && host.navigator ? host.navigator._backdropFor(host) : null
        opacity: Math.min(1, host.value * 2)
    }

    Item {
        id: frame
        anchors.fill: parent
        opacity: Math.min(1, host.value / 0.3)
        scale: 0.8 + 0.2 * Curves.transform("legacyDecelerate", host.value)
        // Presses on the dialog itself never reach the barrier.
        MouseArea {
            visible: !!host.contentItem
            x: host.contentItem ? host.contentItem.x : 0
            y: host.contentItem ? host.contentItem.y : 0
            width: host.contentItem ? host.contentItem.width : 0
            height: host.contentItem ? host.contentItem.height : 0
            acceptedButtons: Qt.AllButtons
        }
    }

    onContentItemChanged: {
        if (!host.contentItem)
            return
        host.contentItem.anchors.centerIn = frame
    }
}
