import QtQuick
import Varnel.App
import Varnel.Components

// A global rule with its switch for one profile: the line in the monospace face and a switch. Moving
// the switch or pressing the card elsewhere gives the new state.
Item {
    id: root
    property string line
    property bool active: true
    signal switched(bool value)

    implicitWidth: 320
    implicitHeight: Math.max(Theme.bodyMediumHeight + 32, lineText.implicitHeight + 24) + 8

    CommonCard {
        id: card
        y: 4
        width: root.width
        height: root.height - 8
        type: "filled"
        radius: 18
        pressable: true
        onPressed: root.switched(!root.active)
    }
    Text {
        id: lineText
        textFormat: Text.PlainText
        objectName: "ruleLine"
        x: 16
        width: Math.max(0, root.width - 32 - toggle.width - 12)
        anchors.verticalCenter: parent.verticalCenter
        text: root.line
        font.family: Theme.monoFamily
        font.pixelSize: Theme.bodyMedium.pixelSize
        color: card.contentColor
        wrapMode: Text.WrapAnywhere
        maximumLineCount: 3
        elide: Text.ElideRight
    }
    CommonSwitch {
        id: toggle
        objectName: "ruleSwitch"
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        checked: root.active
        onToggled: (value) => root.switched(value)
    }
}
