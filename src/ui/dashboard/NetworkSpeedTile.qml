import QtQuick
import Varnel.App
import Varnel.Components
import Varnel.Dashboard

// The current up and down speed over the last 30 seconds: a header row with the newest sample's speed
// text, and the line of up + down per second below it, without a transition between samples.
DashboardCard {
    id: root
    readonly property var traffic: App.dashboard.traffic
    // The colour behind the card (its rounded corners are cut out of the chart in it).
    property color backdrop: Theme.surface

    objectName: "networkSpeedTile"
    cells: 2

    Item {
        implicitHeight: 0
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0

        InfoHeader {
            id: header
            width: Math.min(implicitWidth, root.width - speed.width - 8)
            info: ({ label: AppLocalizations.networkSpeed, icon: "speed" })
            bottomPadding: 0
        }
        Text {
            id: speed
            textFormat: Text.PlainText
            objectName: "speedText"
            anchors.right: parent.right
            anchors.rightMargin: Theme.baseInfoInset
            anchors.verticalCenter: header.verticalCenter
            anchors.verticalCenterOffset: header.topPadding / 2
            text: root.traffic.speedText
            font: Theme.bodySmall
            color: Theme.alpha(Theme.onSurfaceVariant, 204)
            maximumLineCount: 1
        }
        // Inside the card's one-pixel outline, which stays visible along the sides and the bottom; the
        // chart's fill reaches a little past its own bottom edge, so the area clips it.
        Item {
            x: 1
            y: header.height + 16
            width: Math.max(0, parent.width - 2)
            height: Math.max(0, parent.height - y - 1)
            clip: true
            SpeedChart {
                id: chart
                objectName: "speedChart"
                anchors.fill: parent
                color: Theme.primary
                duration: 0
                traffic: root.traffic
            }
        }
        CornerCap {
            corner: "bottomLeft"
            radius: root.card.cornerRadius
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            backdrop: root.backdrop
            outline: root.card.outlineColor
        }
        CornerCap {
            corner: "bottomRight"
            radius: root.card.cornerRadius
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            backdrop: root.backdrop
            outline: root.card.outlineColor
        }
    }
}
