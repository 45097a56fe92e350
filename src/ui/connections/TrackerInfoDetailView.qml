import QtQuick
import Varnel.App
import Varnel.Components

// Every known detail of one connection or request, as it was when its row was pressed: a list of
// label / value entries (values selectable and copyable), the proxy chains last as chips wrapped from
// the end. `details` is what TrackerListModel.detailsAt answers: { entries: [{labelKey, value}], chains }.
Flickable {
    id: view
    property var details: ({ entries: [], chains: [] })

    objectName: "trackerDetailView"
    contentWidth: width
    contentHeight: column.implicitHeight + 24
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    Column {
        id: column
        y: 12
        width: view.width

        Repeater {
            model: view.details ? view.details.entries : []
            Item {
                id: entry
                required property var modelData
                objectName: "detailEntry_" + modelData.labelKey
                width: column.width
                implicitHeight: Math.max(48, Math.max(label.implicitHeight, value.implicitHeight) + 24)
                Text {
                    id: label
                    textFormat: Text.PlainText
                    objectName: "detailLabel"
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    text: AppLocalizations.localeName, AppLocalizations.text(entry.modelData.labelKey)
                    font: Theme.bodyLarge
                    color: Theme.onSurface
                }
                TextEdit {
                    id: value
                    textFormat: TextEdit.PlainText
                    objectName: "detailValue"
                    x: label.x + label.implicitWidth + 16
                    width: Math.max(0, entry.width - x - 16)
                    anchors.verticalCenter: parent.verticalCenter
                    horizontalAlignment: TextEdit.AlignRight
                    wrapMode: TextEdit.WrapAnywhere
                    readOnly: true
                    selectByMouse: true
                    selectionColor: Theme.alpha(Theme.primary, 102)
                    text: entry.modelData.value
                    font: Theme.bodyMedium
                    color: Theme.onSurfaceVariant
                }
            }
        }

        Item {
            id: chainsEntry
            objectName: "detailEntry_proxyChains"
            width: column.width
            implicitHeight: Math.max(48, chainsLabel.implicitHeight + 20 + chainChips.implicitHeight + 24)
            Text {
                id: chainsLabel
                textFormat: Text.PlainText
                x: 16
                y: 12
                text: AppLocalizations.localeName, AppLocalizations.text("proxyChains")
                font: Theme.bodyLarge
                color: Theme.onSurface
            }
            // The chips in the chains' order, wrapped into lines, each line against the end (a Flow
            // laid out right to left would reverse their order).
            Item {
                id: chainChips
                objectName: "detailChains"
                readonly property real spacing: 8
                x: 16
                y: chainsLabel.y + chainsLabel.implicitHeight + 20
                width: parent.width - 32
                implicitHeight: 0

                function relayout() {
                    const chips = []
                    for (let i = 0; i < children.length; ++i) {
                        if (children[i].objectName === "detailChain")
                            chips.push(children[i])
                    }
                    let lines = []
                    let line = []
                    let used = 0
                    for (const chip of chips) {
                        const need = (line.length > 0 ? spacing : 0) + chip.width
                        if (line.length > 0 && used + need > width) {
                            lines.push({ chips: line, width: used })
                            line = []
                            used = 0
                        }
                        used += (line.length > 0 ? spacing : 0) + chip.width
                        line.push(chip)
                    }
                    if (line.length > 0)
                        lines.push({ chips: line, width: used })
                    let y = 0
                    for (const l of lines) {
                        let x = Math.max(0, width - l.width)
                        let tallest = 0
                        for (const chip of l.chips) {
                            chip.x = x
                            chip.y = y
                            x += chip.width + spacing
                            tallest = Math.max(tallest, chip.height)
                        }
                        y += tallest + spacing
                    }
                    implicitHeight = lines.length > 0 ? y - spacing : 0
                }
                onWidthChanged: relayout()

                Repeater {
                    model: view.details ? view.details.chains : []
                    CommonChip {
                        required property string modelData
                        objectName: "detailChain"
                        label: modelData
                        labelFont: Theme.bodySmall
                        labelColor: Theme.onSurfaceVariant
                        onWidthChanged: chainChips.relayout()
                        Component.onCompleted: chainChips.relayout()
                    }
                }
            }
        }
    }
}
