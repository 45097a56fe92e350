import QtQuick
import Varnel.Components

// A selectable row of a list: a filled card (corner radius 18, 16 / 4 of outer margin) holding the
// title and, at the end, a circular check box that shows `isSelected`. The card's press runs
// pressed(); the check box runs selected().
Item {
    id: root
    property bool isSelected: false
    property string title
    signal selected()
    signal pressed()

    implicitWidth: 320
    implicitHeight: Math.max(Theme.bodyMediumHeight + 32, label.implicitHeight + 24) + 8

    CommonCard {
        id: card
        x: 16
        y: 4
        width: root.width - 32
        height: root.height - 8
        type: "filled"
        radius: 18
        isSelected: root.isSelected
        pressable: true
        onPressed: root.pressed()
    }
    Text {
        id: label
        textFormat: Text.PlainText
        x: 16 + 16
        width: Math.max(0, root.width - 32 - 32 - 24 - 16)
        anchors.verticalCenter: parent.verticalCenter
        text: root.title
        font: Theme.bodyLarge
        color: card.contentColor
        elide: Text.ElideRight
    }
    CommonCheckBox {
        objectName: "selectBox"
        anchors.right: parent.right
        anchors.rightMargin: 16 + 16
        anchors.verticalCenter: parent.verticalCenter
        value: root.isSelected
        isCircle: true
        onToggled: root.selected()
    }
}
