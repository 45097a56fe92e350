import QtQuick
import Varnel.Components

// The frame every dashboard tile shares: a box as tall as its cells by the height rule, holding a plain
// card (never drawn selected), with an optional header (label and icon) and a tap action.
Item {
    id: root
    property int cells: 1
    property var info: null
    property bool pressable: false
    default property alias content: card.content
    readonly property alias card: card

    signal pressed()

    implicitHeight: Theme.widgetHeight(root.cells)

    CommonCard {
        id: card
        anchors.fill: parent
        info: root.info
        pressable: root.pressable
        onPressed: root.pressed()
    }
}
