import QtQuick
import Varnel.Components

// A button of the account screens with an icon: filled (primary), outlined (a border in `color`) or
// text (tinted label only). While `busy` an 18 × 18 ring replaces the icon. Space and Enter press it
// while it has focus.
Item {
    id: button
    property string text
    property string icon
    property string kind: "filled" // "filled", "outlined", "text"
    property color color: Theme.primary
    property bool busy: false
    property bool centered: true
    property real horizontalPadding: 12
    readonly property bool hovered: mouse.containsMouse
    signal pressed()

    implicitWidth: row.implicitWidth + 2 * button.horizontalPadding
    implicitHeight: 48
    opacity: button.enabled ? 1 : 0.5
    activeFocusOnTab: button.enabled

    readonly property color foreground: button.kind === "filled" ? Theme.onPrimary : button.color

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: button.kind === "filled" ? Theme.primary : "transparent"
        border.width: button.kind === "outlined" ? 1 : 0
        border.color: Theme.alpha(button.color, 89)
    }
    Rectangle {
        // State layer on hover, press and focus.
        anchors.fill: parent
        radius: height / 2
        color: button.foreground
        opacity: !button.enabled ? 0 : mouse.pressed ? 0.12 : (mouse.containsMouse || button.activeFocus) ? 0.08 : 0
    }
    Row {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        x: button.centered ? (button.width - width) / 2 : button.horizontalPadding
        width: Math.min(implicitWidth, button.width - 2 * button.horizontalPadding)
        spacing: 8
        Item {
            width: 18
            height: 18
            anchors.verticalCenter: parent.verticalCenter
            visible: button.icon !== "" || button.busy
            Icon {
                anchors.centerIn: parent
                visible: !button.busy
                name: button.icon
                size: 18
                color: button.foreground
            }
            BusyRing {
                anchors.fill: parent
                visible: button.busy
                color: button.foreground
            }
        }
        Text {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, row.width - (button.icon !== "" || button.busy ? 26 : 0))
            text: button.text
            font: Theme.labelLarge
            color: button.foreground
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        enabled: button.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: button.pressed()
    }
    Keys.onSpacePressed: if (button.enabled) button.pressed()
    Keys.onReturnPressed: if (button.enabled) button.pressed()
    Keys.onEnterPressed: if (button.enabled) button.pressed()
}
