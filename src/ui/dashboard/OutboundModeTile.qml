import QtQuick
import Varnel.App
import Varnel.Components

// The outbound mode as three radio rows (rule, global, direct) without ink effects; tapping a row, even
// the current one, or choosing its radio sets that mode.
DashboardCard {
    id: root
    readonly property var settings: App.dashboard.settings
    readonly property real factor: Theme.scaleFactor

    objectName: "outboundModeTile"
    cells: 2
    titleLines: 2
    info: ({ label: AppLocalizations.outboundMode, icon: "call_split" })

    Item {
        implicitHeight: 0
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0

        Column {
            id: rows
            y: 12
            width: parent.width
            readonly property real rowHeight: Math.min((parent.height - 24) / 3, Theme.bodyMediumHeight + 16)
            Repeater {
                model: root.settings.modes
                Item {
                    id: modeRow
                    required property string modelData
                    readonly property bool chosen: root.settings.mode === modeRow.modelData
                    objectName: "modeRow_" + modeRow.modelData
                    width: rows.width
                    height: Math.max(0, rows.rowHeight)

                    RadioMark {
                        id: mark
                        objectName: "modeRadio"
                        x: 12 * root.factor - (width - 20) / 2
                        anchors.verticalCenter: parent.verticalCenter
                        checked: modeRow.chosen
                        // A press on the chosen mark unchooses nothing: only a mode is ever set.
                        onPressedMark: if (!modeRow.chosen) App.dashboard.changeMode(modeRow.modelData)
                    }
                    Text {
                        textFormat: Text.PlainText
                        x: 12 * root.factor + 20 + 8
                        width: Math.max(0, parent.width - x - 16 * root.factor)
                        anchors.verticalCenter: parent.verticalCenter
                        text: AppLocalizations.localeName, AppLocalizations.text(modeRow.modelData)
                        font: DashboardStyle.adjusted(Theme.bodyMedium, 0, 500)
                        color: Theme.onSurface
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    TapHandler {
                        gesturePolicy: TapHandler.ReleaseWithinBounds
                        onTapped: App.dashboard.changeMode(modeRow.modelData)
                    }
                }
            }
        }
    }
}
