import QtQuick
import QtQuick.Layouts
import Varnel.App
import Varnel.Components

// The totals since the proxy started: a two-part ring (upload, download), a legend when it fits beside
// the ring, and the two totals with their units.
DashboardCard {
    id: root
    readonly property var traffic: App.dashboard.traffic
    readonly property color upColor: Theme.darken3PrimaryContainer
    readonly property color downColor: Theme.darken2SecondaryContainer
    readonly property real legendWidth: Math.max(uploadMetrics.advanceWidth, downloadMetrics.advanceWidth) + 24
    readonly property bool legendShown: root.legendWidth <= ringRow.width - ring.width - 8

    objectName: "trafficUsageTile"
    cells: 2
    titleLines: 2
    info: ({ label: AppLocalizations.trafficUsage, icon: "data_saver_off" })

    TextMetrics { id: uploadMetrics; font: Theme.bodySmall; text: AppLocalizations.upload }
    TextMetrics { id: downloadMetrics; font: Theme.bodySmall; text: AppLocalizations.download }

    Item {
        implicitHeight: 0
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0

        ColumnLayout {
            anchors.fill: parent
            anchors.leftMargin: Theme.baseInfoInset
            anchors.rightMargin: Theme.baseInfoInset
            anchors.bottomMargin: Theme.baseInfoInset
            spacing: 0

            Item {
                id: ringRow
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.topMargin: 12
                Layout.bottomMargin: 12

                DonutChart {
                    id: ring
                    objectName: "trafficRing"
                    width: Math.max(0, ringRow.height)
                    height: width
                    duration: 300
                    entries: [{ value: root.traffic.upTotal, color: root.upColor },
                              { value: root.traffic.downTotal, color: root.downColor }]
                }
                Column {
                    objectName: "trafficLegend"
                    x: ring.width + 8
                    anchors.verticalCenter: ring.verticalCenter
                    width: Math.max(0, ringRow.width - x)
                    spacing: 4
                    visible: root.legendShown
                    Repeater {
                        model: [{ text: AppLocalizations.upload, color: root.upColor },
                                { text: AppLocalizations.download, color: root.downColor }]
                        Row {
                            required property var modelData
                            spacing: 4
                            Rectangle {
                                width: 20
                                height: 8
                                radius: 3
                                color: parent.modelData.color
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            Text {
                                textFormat: Text.PlainText
                                width: Math.max(0, ringRow.width - ring.width - 8 - 24)
                                text: parent.modelData.text
                                font: Theme.bodySmall
                                color: Theme.onSurface
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                        }
                    }
                }
            }
            TotalLine {
                objectName: "uploadLine"
                Layout.fillWidth: true
                icon: "arrow_upward"
                iconColor: root.upColor
                value: root.traffic.upValue
                unit: root.traffic.upUnit
            }
            Item { implicitHeight: 8; Layout.fillWidth: true }
            TotalLine {
                objectName: "downloadLine"
                Layout.fillWidth: true
                icon: "arrow_downward"
                iconColor: root.downColor
                value: root.traffic.downValue
                unit: root.traffic.downUnit
            }
        }
    }

    component TotalLine: Item {
        id: line
        property string icon
        property color iconColor
        property string value
        property string unit
        implicitHeight: Math.max(14, valueText.implicitHeight)
        Icon {
            id: arrow
            anchors.verticalCenter: parent.verticalCenter
            name: line.icon
            size: 14
            color: line.iconColor
        }
        Text {
            id: valueText
            textFormat: Text.PlainText
            objectName: "totalValue"
            x: arrow.width + 8
            width: Math.max(0, unitText.x - x - 4)
            anchors.verticalCenter: parent.verticalCenter
            text: line.value
            font: Theme.bodySmall
            color: Theme.onSurface
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            id: unitText
            textFormat: Text.PlainText
            objectName: "totalUnit"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: line.unit
            font: Theme.bodySmall
            color: Theme.alpha(Theme.onSurface, 153)
        }
    }
}
