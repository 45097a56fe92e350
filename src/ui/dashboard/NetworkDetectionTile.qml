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
        id: body
        implicitHeight: 0
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0

        // A tile too narrow for the label beside the flag (or the state icon) and the info button, as
        // at twelve columns in the default window, gives the label the whole top line: the flag moves
        // down before the address, the info button to the end of that line, and the state icon, only
        // an ornament, is left out. The tile has no height for a second line of label.
        readonly property real innerWidth: body.width - 2 * Theme.baseInfoInset
        readonly property bool compact: Math.ceil(titleMetrics.advanceWidth) + 8 + 24 + 2 + Theme.ap(16)
                                        > body.innerWidth
        TextMetrics {
            id: titleMetrics
            font: Theme.titleSmall
            text: AppLocalizations.networkDetection
        }
        // The address is what the tile is for: on the shared line the flag gives way before the
        // address is cut.
        TextMetrics {
            id: addressMetrics
            font: DashboardStyle.bodyMediumPlus
            text: root.addresses.ip
        }
        readonly property bool flagFitsLine: Math.ceil(lineFlag.implicitWidth) + 6 + Math.ceil(addressMetrics.advanceWidth)
                                             + 6 + infoButton.width <= body.innerWidth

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
                visible: !body.compact && root.addresses.detectionState === "address"
                text: root.addresses.flag
                font: Qt.font({ family: Theme.emojiFamily, pixelSize: Theme.titleMedium.pixelSize })
                color: Theme.alpha(Theme.onSurface, 204)
            }
            Icon {
                visible: !body.compact && root.addresses.detectionState !== "address"
                name: "network_check"
                size: 24
                color: Theme.onSurfaceVariant
            }
            TooltipText {
                objectName: "infoTitle"
                Layout.fillWidth: true
                Layout.leftMargin: body.compact ? 0 : 8
                text: AppLocalizations.networkDetection
                font: Theme.titleSmall
                color: Theme.onSurfaceVariant
            }
            // Where the info button sits while it shares the label's line.
            Item {
                id: infoSlot
                visible: !body.compact
                Layout.leftMargin: 2
                implicitWidth: infoButton.width
                implicitHeight: infoButton.height
            }
        }

        // The button is as wide as its icon, so the label keeps the room; the press and hover area
        // reaches round it.
        Item {
            id: infoButton
            objectName: "detectionInfoButton"
            x: body.compact ? valueLine.x + valueLine.width - infoButton.width : header.x + infoSlot.x
            y: body.compact ? valueLine.y + (valueLine.height - infoButton.height) / 2
                            : header.y + infoSlot.y + (infoSlot.height - infoButton.height) / 2
            width: infoIcon.width
            height: infoIcon.height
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

        // The value's line: in the narrow tile it also holds the flag and the info button.
        Item {
            id: valueLine
            x: Theme.baseInfoInset
            y: parent.height - height - Theme.baseInfoInset
            width: body.innerWidth
            height: Theme.bodyMediumHeight + 2
        }
        Text {
            id: lineFlag
            textFormat: Text.PlainText
            objectName: "detectionLineFlag"
            visible: body.compact && body.flagFitsLine && root.addresses.detectionState === "address"
            x: valueLine.x
            anchors.verticalCenter: valueLine.verticalCenter
            text: root.addresses.flag
            font: Qt.font({ family: Theme.emojiFamily, pixelSize: Theme.titleMedium.pixelSize })
            color: Theme.alpha(Theme.onSurface, 204)
        }

        FadeThroughBox {
            objectName: "detectionValue"
            x: valueLine.x + (lineFlag.visible ? lineFlag.width + 6 : 0)
            y: valueLine.y
            width: valueLine.x + valueLine.width - x - (body.compact ? infoButton.width + 6 : 0)
            height: valueLine.height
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
