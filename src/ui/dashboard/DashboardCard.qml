import QtQuick
import Varnel.Components

// The frame every dashboard tile shares: a box as tall as its cells by the height rule, holding a plain
// card (never drawn selected), with an optional header (label and icon) and a tap action.
Item {
    id: root
    property int cells: 1
    property var info: null
    // Lines the header's label may take: a tile with height to spare wraps its title rather than cut it.
    property int titleLines: 1
    property bool pressable: false
    default property alias content: card.content
    readonly property alias card: card

    signal pressed()

    implicitHeight: Theme.widgetHeight(root.cells)

    CommonCard {
        id: card
        anchors.fill: parent
        info: root.info
        infoMaxLines: root.titleLines
        pressable: root.pressable
        onPressed: root.pressed()
    }
}
