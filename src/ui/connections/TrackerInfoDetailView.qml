import QtQuick
import Varnel.App
import Varnel.Components
import Varnel.Shell

// Every known detail of one connection or request, as it was when its row was pressed: a list of
// label / value entries, the proxy chains last as chips wrapped from the end. `details` is what
// TrackerListModel.detailsAt answers: { entries: [{labelKey, value}], chains }.
//
// The text is one selection, like one document: a drag runs across labels and values of any entries,
// Ctrl+A takes everything, and Ctrl+C copies the selected part as lines of "label<TAB>value".
Flickable {
    id: view
    property var details: ({ entries: [], chains: [] })

    objectName: "trackerDetailView"
    contentWidth: width
    contentHeight: column.implicitHeight + 24
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    activeFocusOnTab: true

    // The selectable texts in reading order: label and value of each entry, then the chains' label.
    function segments() {
        const out = []
        for (let i = 0; i < entries.count; ++i) {
            const entry = entries.itemAt(i)
            if (entry) {
                out.push(entry.labelEdit)
                out.push(entry.valueEdit)
            }
        }
        out.push(chainsLabel)
        return out
    }
    // The place in the text under a point of the column: {segment, position}.
    function placeAt(x, y) {
        const list = segments()
        for (let i = 0; i < list.length; ++i) {
            const seg = list[i]
            const row = seg.parent
            const top = row.y
            if (y < top)
                return { segment: i, position: 0 }
            if (y >= top + row.height)
                continue
            // The label takes the row up to its value's start, the value the rest.
            const isLabel = i % 2 === 0 && i + 1 < list.length && list[i + 1].parent === row
            if (isLabel && x >= list[i + 1].x)
                continue
            const p = seg.mapFromItem(column, x, y)
            return { segment: i, position: seg.positionAt(p.x, p.y) }
        }
        const last = list.length - 1
        return { segment: last, position: list[last].length }
    }
    property var anchorPlace: null
    property var focusPlace: null
    function showSelection() {
        const list = segments()
        if (!view.anchorPlace || !view.focusPlace) {
            for (const seg of list)
                seg.deselect()
            return
        }
        const before = (a, b) => a.segment < b.segment || (a.segment === b.segment && a.position <= b.position)
        const from = before(view.anchorPlace, view.focusPlace) ? view.anchorPlace : view.focusPlace
        const to = from === view.anchorPlace ? view.focusPlace : view.anchorPlace
        for (let i = 0; i < list.length; ++i) {
            if (i < from.segment || i > to.segment) {
                list[i].deselect()
                continue
            }
            list[i].select(i === from.segment ? from.position : 0, i === to.segment ? to.position : list[i].length)
        }
    }
    function selectAll() {
        const list = segments()
        view.anchorPlace = { segment: 0, position: 0 }
        view.focusPlace = { segment: list.length - 1, position: list[list.length - 1].length }
        view.showSelection()
    }
    // The selected part, one line per entry that has any of it selected.
    function selectedText() {
        const list = segments()
        const lines = []
        for (let i = 0; i + 1 < list.length; i += 2) {
            const parts = [list[i].selectedText, list[i + 1].selectedText].filter((t) => t !== "")
            if (parts.length > 0)
                lines.push(parts.join("\t"))
        }
        const chainsText = list[list.length - 1].selectedText
        if (chainsText !== "") {
            const chains = view.details && view.details.chains ? view.details.chains : []
            const fully = chainsText === list[list.length - 1].text
            lines.push(fully && chains.length > 0 ? chainsText + "\t" + chains.join(", ") : chainsText)
        }
        return lines.join("\n")
    }
    function copySelection() {
        const text = view.selectedText()
        if (text !== "")
            Shell.copyText(text)
    }

    Keys.onPressed: (event) => {
        if (event.matches(StandardKey.Copy)) {
            view.copySelection()
            event.accepted = true
        } else if (event.matches(StandardKey.SelectAll)) {
            view.selectAll()
            event.accepted = true
        }
    }

    Column {
        id: column
        y: 12
        width: view.width

        Repeater {
            id: entries
            model: view.details ? view.details.entries : []
            Item {
                id: entry
                required property var modelData
                readonly property alias labelEdit: label
                readonly property alias valueEdit: value
                objectName: "detailEntry_" + modelData.labelKey
                width: column.width
                implicitHeight: Math.max(48, Math.max(label.implicitHeight, value.implicitHeight) + 24)
                TextEdit {
                    id: label
                    textFormat: Text.PlainText
                    objectName: "detailLabel"
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    readOnly: true
                    activeFocusOnPress: false
                    selectionColor: Theme.alpha(Theme.primary, 102)
                    selectedTextColor: Theme.onSurface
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
                    activeFocusOnPress: false
                    selectionColor: Theme.alpha(Theme.primary, 102)
                    selectedTextColor: Theme.onSurfaceVariant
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
            TextEdit {
                id: chainsLabel
                textFormat: Text.PlainText
                x: 16
                y: 12
                readOnly: true
                activeFocusOnPress: false
                selectionColor: Theme.alpha(Theme.primary, 102)
                selectedTextColor: Theme.onSurface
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

    // The drag that selects: over the whole list, from the press to wherever the pointer is.
    MouseArea {
        x: column.x
        y: column.y
        width: column.width
        height: column.height
        z: 1
        preventStealing: true
        cursorShape: Qt.IBeamCursor
        onPressed: (mouse) => {
            view.forceActiveFocus()
            view.anchorPlace = view.placeAt(mouse.x, mouse.y)
            view.focusPlace = view.anchorPlace
            view.showSelection()
        }
        onPositionChanged: (mouse) => {
            if (!pressed)
                return
            view.focusPlace = view.placeAt(mouse.x, mouse.y)
            view.showSelection()
        }
    }
}
