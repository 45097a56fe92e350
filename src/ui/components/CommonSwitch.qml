import QtQuick
import Varnel.Components

// Switch in the design system's look: a 52 by 32 track, a handle of 16 (off) or 24 (on) that grows
// while pressed. `toggled(value)` carries the new value; the switch does not change `checked` itself.
Item {
    id: root
    property bool checked: false
    signal toggled(bool value)

    implicitWidth: 52
    implicitHeight: 32
    activeFocusOnTab: root.enabled
    opacity: root.enabled ? 1 : 0.38

    Rectangle {
        id: track
        anchors.fill: parent
        radius: height / 2
        color: root.checked ? Theme.primary : Theme.surfaceContainerHighest
        border.width: root.checked ? 0 : 2
        border.color: Theme.outline
        Behavior on color { ColorAnimation { duration: 120 } }
    }
    Rectangle {
        id: handle
        property real side: tap.pressed ? 28 : root.checked ? 24 : 16
        width: side
        height: side
        radius: side / 2
        anchors.verticalCenter: parent.verticalCenter
        x: root.checked ? root.width - 4 - side : (tap.pressed ? 2 : 8)
        color: root.checked ? Theme.onPrimary : Theme.outline
        Behavior on x { NumberAnimation { duration: 120; easing.type: Easing.OutCubic } }
        Behavior on side { NumberAnimation { duration: 120 } }
        Icon {
            anchors.centerIn: parent
            visible: root.checked
            name: "check"
            size: 16
            color: Theme.onPrimaryContainer
        }
    }
    HoverHandler { id: hover; enabled: root.enabled }
    TapHandler {
        // Exclusive, so a row or card around the control does not take the same tap.
        gesturePolicy: TapHandler.ReleaseWithinBounds
        id: tap
        objectName: "switchTap"
        enabled: root.enabled
        onTapped: root.toggled(!root.checked)
    }
    Keys.onSpacePressed: if (root.enabled) root.toggled(!root.checked)
}
