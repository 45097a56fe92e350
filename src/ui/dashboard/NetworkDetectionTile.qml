import QtQuick
import QtQuick.Layouts
import Varnel.App
import Varnel.Components

// The public address and its country's flag, as the last IP check found them: a spinner while a check
// runs, "timeout" when it found none. The info button explains where the address comes from.
DashboardCard {
    id: root
    readonly property var addresses: App.dashboard.addresses

    objectName: "networkDetectionTile"
    cells: 1

    Item {
        implicitHeight: 0
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0

        RowLayout {
            id: header
            x: Theme.baseInfoInset
            y: Theme.baseInfoInset
            width: parent.width - 2 * Theme.baseInfoInset
            height: Theme.titleMediumHeight + 16 - Theme.baseInfoInset
            spacing: 0

            Text {
                textFormat: Text.PlainText
                objectName: "detectionFlag"
                visible: root.addresses.detectionState === "address"
                text: root.addresses.flag
                font: Qt.font({ family: Theme.emojiFamily, pixelSize: Theme.titleMedium.pixelSize })
                color: Theme.alpha(Theme.onSurface, 204)
            }
            Icon {
                visible: root.addresses.detectionState !== "address"
                name: "network_check"
                size: 24
                color: Theme.onSurfaceVariant
            }
            TooltipText {
                objectName: "infoTitle"
                Layout.fillWidth: true
                Layout.leftMargin: 8
                text: AppLocalizations.networkDetection
                font: Theme.titleSmall
                color: Theme.onSurfaceVariant
            }
            // The button is as wide as its icon, so the label keeps the room; the press and hover
            // area reaches round it.
            Item {
                objectName: "detectionInfoButton"
                Layout.leftMargin: 2
                implicitWidth: infoIcon.width
                implicitHeight: infoIcon.height
                Icon {
                    id: infoIcon
                    anchors.centerIn: parent
                    name: "info_outline"
                    size: Theme.ap(16)
                    color: Theme.onSurfaceVariant
                }
                Item {
                    anchors.centerIn: parent
                    width: infoIcon.width + 8
                    height: infoIcon.height + 8
                    HoverHandler { id: infoHover }
                    Rectangle {
                        anchors.fill: parent
                        radius: width / 2
                        color: Theme.onSurfaceVariant
                        opacity: infoTap.pressed ? 0.12 : infoHover.hovered ? 0.08 : 0
                    }
                    TapHandler {
                        id: infoTap
                        gesturePolicy: TapHandler.ReleaseWithinBounds
                        onTapped: App.dashboard.showDetectionTip()
                    }
                }
            }
        }

        FadeThroughBox {
            objectName: "detectionValue"
            x: Theme.baseInfoInset
            y: parent.height - height - Theme.baseInfoInset
            width: parent.width - 2 * Theme.baseInfoInset
            height: Theme.bodyMediumHeight + 2
            // Sized by the tile, not by the text it shows.
            implicitWidth: 0
            implicitHeight: 0
            key: root.addresses.detectionState
            sourceComponent: root.addresses.detectionState === "address" ? addressText
                           : root.addresses.detectionState === "loading" ? spinner : timeoutText
        }
        Component {
            id: addressText
            TooltipText {
                objectName: "detectionAddress"
                width: parent ? parent.width : 0
                text: root.addresses.ip
                font: DashboardStyle.bodyMediumPlus
                color: Theme.alpha(Theme.onSurface, 204)
            }
        }
        Component {
            id: spinner
            Item {
                objectName: "detectionLoading"
                width: Theme.bodyMediumHeight + 2
                height: width
                CommonCircleLoading {
                    anchors.fill: parent
                    anchors.margins: 2
                }
            }
        }
        Component {
            id: timeoutText
            Text {
                textFormat: Text.PlainText
                objectName: "detectionTimeout"
                text: AppLocalizations.localeName, root.addresses.timeoutText()
                font: DashboardStyle.bodyMediumPlus
                color: DashboardStyle.failed
                maximumLineCount: 1
            }
        }
    }
}
