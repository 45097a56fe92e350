import QtQuick
import Varnel.App
import Varnel.Components

// The outbound mode as a sliding segmented bar in one cell, the thumb and the band along the bottom
// in the current mode's colour.
DashboardCard {
    id: root
    readonly property var settings: App.dashboard.settings
    readonly property var modeColors: ({
        rule: { color: Theme.secondaryContainer, label: Theme.onSecondaryContainer },
        global: { color: Theme.darken3PrimaryContainer, label: Theme.onPrimaryContainer },
        direct: { color: Theme.tertiaryContainer, label: Theme.onTertiaryContainer }
    })
    readonly property color currentColor: root.modeColors[root.settings.mode]
                                          ? root.modeColors[root.settings.mode].color : Theme.secondaryContainer

    objectName: "outboundModeV2Tile"
    cells: 1

    Item {
        implicitHeight: 0
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        clip: true

        ModeSegmentedBar {
            objectName: "modeBar"
            x: 12
            y: 12
            width: Math.max(0, parent.width - 24)
            height: segmentHeight
            segmentHeight: Math.max(0, root.height - Theme.ap(8) - 24)
            groupValue: root.settings.mode
            model: root.settings.modes.map(m => ({
                value: m,
                label: (AppLocalizations.localeName, AppLocalizations.text(m)),
                color: root.modeColors[m].color,
                selectedLabelColor: root.modeColors[m].label
            }))
            onChosen: (value) => App.dashboard.changeMode(value)
        }
        // The band follows the card's rounded bottom corners: the lower strip of a rounded box.
        Item {
            objectName: "modeBand"
            anchors.bottom: parent.bottom
            width: parent.width
            height: Theme.ap(8)
            clip: true
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: Math.max(parent.height, 2 * root.card.cornerRadius)
                radius: root.card.cornerRadius
                color: Theme.alpha(root.currentColor, 128)
            }
        }
    }
}
