import QtQuick
import Varnel.Components

// Choice card of a settings screen: icon and label.
CommonCard {
    id: root
    property var cardInfo: ({ label: "", icon: "" })
    type: "plain"
    pressable: true
    Row {
        id: row
        x: 12
        y: 12
        spacing: 8
        width: Math.min(implicitWidth, root.width - 24)
        Icon {
            name: root.cardInfo.icon || ""
            visible: !!root.cardInfo.icon
            color: Theme.primary
            size: 20
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            textFormat: Text.PlainText
            text: root.cardInfo.label || ""
            font: Theme.bodyMedium
            color: root.contentColor
            elide: Text.ElideRight
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    implicitWidth: row.implicitWidth + 24
    implicitHeight: Math.max(20, Theme.bodyMediumHeight) + 24
}
