import QtQuick
import Varnel.Components

// One tile in the add sheet: the live tile made inert, with a filled round "+" whose centre overhangs
// the tile's top-right corner.
Item {
    id: root
    property string widget
    property color backdrop: Theme.surface
    signal add()

    objectName: "addable_" + root.widget
    implicitHeight: tile.implicitHeight

    ActivateBox {
        anchors.fill: parent
        active: false
        DashboardTile {
            id: tile
            width: parent.width
            height: implicitHeight
            widget: root.widget
            backdrop: root.backdrop
        }
    }
    Rectangle {
        objectName: "addBadge"
        x: parent.width - width + 8
        y: -8
        width: 24
        height: 24
        radius: 12
        color: addTap.pressed ? Qt.darker(Theme.primary, 1.15) : Theme.primary
        Icon {
            anchors.centerIn: parent
            name: "add"
            size: 20
            color: Theme.onPrimary
        }
        TapHandler {
            id: addTap
            gesturePolicy: TapHandler.ReleaseWithinBounds
            onTapped: root.add()
        }
    }
}
