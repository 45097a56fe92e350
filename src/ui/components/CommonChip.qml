import QtQuick
import Varnel.Components

// The chip of the client: an action chip (the whole chip presses) or a delete chip (only its delete
// button reacts).
Item {
    id: root
    property string label
    property string type: "action"        // "action" | "delete"
    property string avatar: ""             // icon name, or empty
    property font labelFont: Theme.labelLarge
    property color labelColor: Theme.onSurfaceVariant
    signal pressed()

    implicitHeight: 32
    implicitWidth: row.implicitWidth + 16

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: root.type === "action" && tap.pressed ? Theme.alpha(Theme.onSurfaceVariant, 30) : "transparent"
        border.width: 1
        border.color: Theme.outlineVariant
        antialiasing: true
    }
    Row {
        id: row
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 0
        Icon {
            visible: root.avatar !== ""
            name: root.avatar
            size: 18
            color: Theme.primary
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            textFormat: Text.PlainText
            leftPadding: 4
            rightPadding: 4
            text: root.label
            font: root.labelFont
            color: root.labelColor
            anchors.verticalCenter: parent.verticalCenter
        }
        Item {
            visible: root.type === "delete"
            width: 18
            height: 18
            anchors.verticalCenter: parent.verticalCenter
            Icon {
                anchors.fill: parent
                name: "close"
                size: 18
                color: Theme.onSurfaceVariant
            }
            TopmostTapHandler {
                objectName: "deleteTap"
                onActivated: root.pressed()
            }
        }
    }
    // Through the tap gate: a chip on a row acts alone, not the row with it.
    TopmostTapHandler {
        id: tap
        enabled: root.type === "action"
        onActivated: root.pressed()
    }
}
