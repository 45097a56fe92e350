import QtQuick
import Varnel.App
import Varnel.Components

// A selectable row of a rule list: the rule line in the monospace face and a round check box. A press
// on the row edits the rule; the check box selects it; a press and hold picks the row up for a drag
// (pointer positions in window coordinates, which do not move with the dragged row).
Item {
    id: root
    property string line
    property bool isSelected: false
    property bool dragging: false
    signal edit()
    signal selectToggled()
    signal pickedUp(real y)
    signal dragMoved(real y)
    signal dropped()

    implicitWidth: 320
    implicitHeight: Math.max(Theme.bodyMediumHeight + 32, lineText.implicitHeight + 24) + 8

    CommonCard {
        id: card
        x: 16
        y: 4
        width: root.width - 32
        height: root.height - 8
        type: "filled"
        radius: 18
        isSelected: root.isSelected
        scale: root.dragging ? 1.03 : 1
    }
    MouseArea {
        objectName: "rowArea"
        anchors.fill: card
        pressAndHoldInterval: 400
        cursorShape: root.dragging ? Qt.ClosedHandCursor : Qt.PointingHandCursor
        onClicked: if (!root.dragging) root.edit()
        id: rowArea
        onPressAndHold: (m) => root.pickedUp(rowArea.mapToItem(null, m.x, m.y).y)
        onPositionChanged: (m) => { if (root.dragging) root.dragMoved(rowArea.mapToItem(null, m.x, m.y).y) }
        onReleased: if (root.dragging) root.dropped()
        onCanceled: if (root.dragging) root.dropped()
    }
    Text {
        id: lineText
        textFormat: Text.PlainText
        objectName: "ruleLine"
        x: 32
        width: Math.max(0, root.width - 64 - 40)
        anchors.verticalCenter: parent.verticalCenter
        text: root.line
        font.family: Theme.monoFamily
        font.pixelSize: Theme.bodyMedium.pixelSize
        color: card.contentColor
        wrapMode: Text.WrapAnywhere
        maximumLineCount: 3
        elide: Text.ElideRight
    }
    CommonCheckBox {
        objectName: "selectBox"
        anchors.right: parent.right
        anchors.rightMargin: 32
        anchors.verticalCenter: parent.verticalCenter
        value: root.isSelected
        isCircle: true
        onToggled: root.selectToggled()
    }
}
