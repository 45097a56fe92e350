import QtQuick
import Varnel.App
import Varnel.Components

// The memory of the client and the core, refreshed every two seconds while the tile is shown (the
// figure is shared by every memory tile and kept when the last one goes). A press asks the core to
// release memory; the next refresh shows the effect.
DashboardCard {
    id: root
    readonly property var memory: App.dashboard.memory

    objectName: "memoryInfoTile"
    cells: 1
    pressable: true
    info: ({ label: AppLocalizations.memoryInfo, icon: "memory" })
    onPressed: App.dashboard.requestGc()

    Component.onCompleted: root.memory.watch()
    Component.onDestruction: root.memory.unwatch()

    Item {
        implicitHeight: 0
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0

        Row {
            x: Theme.baseInfoInset
            y: parent.height - height - Theme.baseInfoInset
            height: Theme.bodyMediumHeight + 2
            spacing: 8
            Text {
                textFormat: Text.PlainText
                objectName: "memoryValue"
                anchors.verticalCenter: parent.verticalCenter
                text: root.memory.value
                font: DashboardStyle.bodyMediumPlus
                color: Theme.alpha(Theme.onSurface, 204)
            }
            Text {
                textFormat: Text.PlainText
                objectName: "memoryUnit"
                anchors.verticalCenter: parent.verticalCenter
                text: root.memory.unit
                font: DashboardStyle.bodyMediumPlus
                color: Theme.alpha(Theme.onSurface, 204)
            }
        }
    }
}
