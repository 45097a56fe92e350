import QtQuick
import Varnel.App
import Varnel.Components

// One connection or request: its destination, a line with its age, process and traffic, and its rule
// and proxy chains as chips. Pressing a chip hands its keyword (the rule text, or the chain name) to
// `keywordPressed`; pressing the row opens every detail of the record as it is at that moment, in a
// page on narrow windows and a side sheet on wide ones. The row keeps no state of its own.
//
//   the model roles (index, key, desc, sourceText, labels), listModel (for the details),
//   trailingControl: an optional Component after the chips, detailsTitle: the details' title
ListItem {
    id: row
    required property int index
    required property string key
    required property string desc
    required property string sourceText
    required property var labels
    property var listModel: null
    property Component trailingControl: null
    property string detailsTitle
    signal keywordPressed(string keyword)

    readonly property real subTitleHeight: Theme.bodySmallHeight + 20

    objectName: "trackerRow_" + row.key
    width: ListView.view ? ListView.view.width : implicitWidth
    leftPadding: 16
    rightPadding: 16
    topPadding: 4
    bottomPadding: 4
    minVerticalPadding: 12
    tileTitleAlignment: "center"

    titleComponent: Column {
        objectName: "trackerRowTexts"
        Text {
            textFormat: Text.PlainText
            objectName: "trackerDesc"
            width: parent.width
            text: row.desc
            font: Theme.bodyLarge
            color: Theme.onSurface
            wrapMode: Text.Wrap
        }
        Item { width: 1; height: 6 }
        Text {
            textFormat: Text.PlainText
            objectName: "trackerSource"
            width: parent.width
            text: row.sourceText
            font: Theme.bodyMedium
            color: Theme.onSurfaceVariant
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Item { width: 1; height: 8 }
        Item {
            width: parent.width
            height: row.subTitleHeight
            Flickable {
                id: chipStrip
                objectName: "trackerChips"
                width: parent.width - (trailing.item ? trailing.width + 8 : 0)
                height: parent.height
                contentWidth: chips.implicitWidth
                contentHeight: height
                flickableDirection: Flickable.HorizontalFlick
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                Row {
                    id: chips
                    height: chipStrip.height
                    spacing: 6
                    Repeater {
                        model: row.labels
                        Item {
                            required property var modelData
                            readonly property alias label: chip.label
                            objectName: "trackerChip"
                            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                            implicitWidth: chip.implicitWidth
                            implicitHeight: chip.implicitHeight
                            width: chip.implicitWidth
                            height: chip.implicitHeight
                            CommonChip {
                                id: chip
                                anchors.fill: parent
                                label: modelData.text
                                labelFont: Theme.bodySmall
                                labelColor: Theme.onSurfaceVariant
                                onPressed: row.keywordPressed(modelData.keyword)
                            }
                            // Claims the press, so the row under the chip does not open its details too.
                            TapHandler {
                                gesturePolicy: TapHandler.ReleaseWithinBounds
                            }
                        }
                    }
                }
            }
            Loader {
                id: trailing
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: row.trailingControl
                // The control's press is its own: the row under it does not open its details.
                TapHandler {
                    gesturePolicy: TapHandler.ReleaseWithinBounds
                }
            }
        }
    }

    onTap: {
        const nav = Navigation.of(row)
        if (!nav || !row.listModel)
            return
        nav.showExtend(detailsSheet, { title: row.detailsTitle, details: row.listModel.detailsAt(row.index) })
    }

    Component {
        id: detailsSheet
        AdaptiveSheetScaffold {
            id: sheet
            property var details
            objectName: "trackerDetailsSheet"
            TrackerInfoDetailView {
                anchors.fill: parent
                details: sheet.details
            }
        }
    }
}
