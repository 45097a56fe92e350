import QtQuick
import Varnel.Components

// Choice card of a settings screen: text only.
CommonCard {
    id: root
    property string text
    type: "plain"
    pressable: true
    implicitWidth: label.implicitWidth + 24
    implicitHeight: Theme.bodyMediumHeight + 24
    Text {
        id: label
        textFormat: Text.PlainText
        x: 12
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        text: root.text
        font: Theme.bodyMedium
        color: root.contentColor
    }
}
