import QtQuick
import Varnel.Components

// The selectable preview of one seed colour: the generated primary (left half), secondary and tertiary
// colours in a 72 by 72 tile, a check badge while selected, and an eyedropper mark when it stands for
// the system's colour (no `primaryColor`).
PrimaryColorBox {
    id: root
    property bool isSelected: false
    signal pressed()

    implicitWidth: 72 + 16
    implicitHeight: 72 + 16

    CommonCard {
        id: card
        width: Math.min(root.width, root.height)
        height: width
        type: "plain"
        pressable: true
        isSelected: root.isSelected
        onPressed: root.pressed()
        selectOverlay: Component {
            Item {
                SelectIcon { anchors.centerIn: parent }
            }
        }
        Item {
            x: 8
            y: 8
            width: card.width - 16
            height: card.height - 16
            // Three cells of a 2-column grid; each cuts its part out of one rounded square, so the
            // tile's corners are round without a mask.
            CellGrid {
                id: cells
                anchors.fill: parent
                crossAxisCount: 2
                GridItem {
                    crossAxisCellCount: 1
                    mainAxisCellCount: 2
                    Item {
                        clip: true
                        Rectangle {
                            objectName: "primaryCell"
                            x: 0
                            y: 0
                            width: cells.width
                            height: cells.height
                            radius: Math.min(36, width / 2)
                            color: root.scheme.primary
                        }
                    }
                }
                GridItem {
                    crossAxisCellCount: 1
                    mainAxisCellCount: 1
                    Item {
                        clip: true
                        Rectangle {
                            objectName: "secondaryCell"
                            x: -cells.pitch
                            y: 0
                            width: cells.width
                            height: cells.height
                            radius: Math.min(36, width / 2)
                            color: root.scheme.secondary
                        }
                    }
                }
                GridItem {
                    crossAxisCellCount: 1
                    mainAxisCellCount: 1
                    Item {
                        clip: true
                        Rectangle {
                            objectName: "tertiaryCell"
                            x: -cells.pitch
                            y: -cells.pitch
                            width: cells.width
                            height: cells.height
                            radius: Math.min(36, width / 2)
                            color: root.scheme.tertiary
                        }
                    }
                }
            }
        }
    }
    Icon {
        objectName: "eyedropper"
        visible: !root.primaryColor
        name: "colorize"
        size: 20
        color: Theme.onSurfaceVariant
        x: card.width - width - 4
        y: card.height - height - 4
    }
}
