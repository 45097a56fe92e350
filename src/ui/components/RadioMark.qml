import QtQuick
import Varnel.Components

// Radio mark: a 20 px ring in onSurfaceVariant, or in primary with a dot when chosen; compact tap
// target (its own 32 px box). `pressedMark()` tells the group it was pressed.
Item {
    id: root
    property bool checked: false
    signal pressedMark()

    implicitWidth: 32
    implicitHeight: 32

    Rectangle {
        anchors.centerIn: parent
        width: 32
        height: 32
        radius: 16
        color: root.checked ? Theme.primary : Theme.onSurface
        opacity: tap.pressed ? 0.12 : hover.hovered ? 0.08 : 0
    }
    Rectangle {
        anchors.centerIn: parent
        width: 20
        height: 20
        radius: 10
        color: "transparent"
        border.width: 2
        border.color: root.checked ? Theme.primary : Theme.onSurfaceVariant
        Rectangle {
            anchors.centerIn: parent
            width: 10
            height: 10
            radius: 5
            color: Theme.primary
            visible: root.checked
        }
    }
    HoverHandler { id: hover; enabled: root.enabled }
    TapHandler {
        // Exclusive, so a row or card around the control does not take the same tap.
        gesturePolicy: TapHandler.ReleaseWithinBounds
        id: tap
        objectName: "markTap"
        enabled: root.enabled
        onTapped: root.pressedMark()
    }
}
