import QtQuick
import Varnel.Components

Column {
    id: page
    spacing: 20
    readonly property alias editGrid: edit

    // Picks up the first tile and rests it on the third, as a hand would, without letting go.
    function startDemoDrag() {
        if (!edit._dragStarted(0, Qt.point(60, 30)))
            return false
        const third = edit._cell(2)
        edit._dragMoved(Qt.point(third.x + third.width * 0.3, third.y + 40))
        return true
    }
    function endDemoDrag() { edit._dragEnded() }

    readonly property var tiles: [
        { crossAxisCellCount: 4, title: "Network speed", icon: "speed", lines: 3 },
        { crossAxisCellCount: 4, title: "Outbound mode", icon: "call_split", lines: 2 },
        { crossAxisCellCount: 4, title: "Traffic usage", icon: "data_usage", lines: 2 },
        { crossAxisCellCount: 4, title: "Network detection", icon: "network_check", lines: 1 },
        { crossAxisCellCount: 8, title: "System proxy", icon: "lan", lines: 1 },
        { crossAxisCellCount: 4, title: "TUN", icon: "vpn_lock", lines: 1 },
        { crossAxisCellCount: 4, title: "Memory", icon: "memory", lines: 2 },
        { crossAxisCellCount: 4, title: "Intranet IP", icon: "devices", lines: 1 }
    ]

    component Tile: CommonCard {
        id: tileCard
        property var tile
        info: tileCard.tile ? ({ label: tileCard.tile.title, icon: tileCard.tile.icon }) : null
        Column {
            x: 16
            y: 4
            height: (tileCard.tile ? tileCard.tile.lines : 1) * 20 + 14
            spacing: 6
            Repeater {
                model: tileCard.tile ? tileCard.tile.lines : 0
                Rectangle {
                    required property int index
                    width: 80 + ((index * 53) % 90)
                    height: 14
                    radius: 7
                    color: Theme.alpha(Theme.onSurfaceVariant, 40)
                }
            }
        }
    }

    Row {
        spacing: 24
        Section {
            width: (page.width - 24) / 2
            title: "CellGrid — view mode: gap 14, tiles of 4 and 8 columns"
            CellGrid {
                width: (page.width - 24) / 2
                crossAxisCount: 8
                mainAxisSpacing: 14
                crossAxisSpacing: 14
                Repeater {
                    model: page.tiles
                    GridItem {
                        required property var modelData
                        crossAxisCellCount: modelData.crossAxisCellCount
                        Tile { tile: parent.modelData }
                    }
                }
            }
        }
        Section {
            width: (page.width - 24) / 2
            title: "SuperGrid — edit mode: shaking, badges, drag onto a tile"
            Item {
                width: (page.width - 24) / 2
                height: edit.height + 12
                SuperGrid {
                    id: edit
                    y: 12
                    width: parent.width - 10
                    crossAxisCount: 8
                    mainAxisSpacing: 14
                    crossAxisSpacing: 14
                    tiles: page.tiles
                    tileDelegate: Component { Tile {} }
                }
            }
        }
    }
}
