import QtQuick
import Varnel.Components

// Choice card of a settings screen: text only.
CommonCard {
    id: root
    property string text
    type: "plain"
    pressable: true
    implicitWidth: label.implicitWidth + 24
    implicitHeight: label.implicitHeight + 24
    Text {
        id: label
        x: 12
        y: 12
        text: root.text
        font: Theme.bodyMedium
        color: root.contentColor
    }
}
