import QtQuick
import Varnel.Components

// Check box drawn as a circle (or a rounded square with `isCircle` false): filled primary with a check
// when on, a ring in onSurfaceVariant when off. `toggled(value)` carries the new value.
Item {
    id: root
    property bool value: false
    property bool isCircle: true
    signal toggled(bool value)

    implicitWidth: 24
    implicitHeight: 24
    opacity: root.enabled ? 1 : 0.38

    Rectangle {
        anchors.centerIn: parent
        width: 20
        height: 20
        radius: root.isCircle ? 10 : 2
        color: root.value ? Theme.primary : "transparent"
        border.width: root.value ? 0 : 2
        border.color: Theme.onSurfaceVariant
        Icon {
            anchors.centerIn: parent
            visible: root.value
            name: "check"
            size: 16
            color: Theme.onPrimary
        }
    }
    TapHandler {
        // Exclusive, so a row or card around the control does not take the same tap.
        gesturePolicy: TapHandler.ReleaseWithinBounds
        objectName: "checkTap"
        enabled: root.enabled
        onTapped: root.toggled(!root.value)
    }
}
