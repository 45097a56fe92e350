import QtQuick
import Varnel.Components

// The body of the list and map editing pages (ListInputPage, MapInputPage): the entries in a list with
// add, edit by tap, reorder by long press and drag, selection with select all and delete, and a reset
// to the opening entries after a confirmation. The page never writes a setting: it hands its entries
// back through finished() when the user leaves it with back().
Item {
    id: root
    property string title
    property bool mapMode: false
    // Row texts: from the entry's text (list) or from its key and value (map).
    property var titleBuilder: null
    property var subtitleBuilder: null

    property string addText: "Add"
    property string editText: "Edit"
    property string selectAllText: "Select all"
    property string noDataText: "No data"
    property string keyText: "Key"
    property string valueText: "Value"
    property string confirmText: "Confirm"
    property string cancelText: "Cancel"
    property string tipText: "Tip"
    property string resetPageChangesTipText: "The current page has changes. Are you sure you want to reset?"
    property var existsTip: (label) => label + " already exists"
    property var emptyTip: (label) => label + " cannot be empty"

    readonly property alias model: entries
    readonly property bool selecting: entries.selecting
    readonly property bool dialogOpen: editor.visible || confirm.visible

    // The page closes with the entries: a list of texts, or a list of {key, value} in page order.
    signal finished(var result)

    // Back navigation: a selection is cleared first; otherwise the page closes with its entries.
    function back() {
        if (editor.visible) {
            editor.close(null)
            return
        }
        if (confirm.visible) {
            confirm.close(false)
            return
        }
        if (entries.selecting) {
            entries.clearSelection()
            return
        }
        root.finished(root.mapMode ? entries.resultEntries() : entries.resultList())
    }
    function add() { editor.open(0, "", "") }
    function edit(row) { editor.open(entries.idAt(row), entries.keyAt(row), entries.valueAt(row)) }
    function reset() { confirm.open() }

    ListEditModel {
        id: entries
        mapMode: root.mapMode
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.surface
    }

    // App bar: back, title, then Delete or Reset, then Select all or Add.
    Item {
        id: bar
        width: root.width
        height: 56
        CommonIconButton {
            id: backButton
            objectName: "backButton"
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            icon: "arrow_back"
            onPressed: root.back()
        }
        Text {
            x: backButton.x + backButton.width + 8
            anchors.verticalCenter: parent.verticalCenter
            width: actions.x - x - 8
            elide: Text.ElideRight
            text: root.title
            font: Theme.titleLarge
            color: Theme.onSurface
        }
        Row {
            id: actions
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            CommonMinIconButtonTheme {
                visible: entries.selecting || entries.changed
                anchors.verticalCenter: parent.verticalCenter
                CommonIconButton {
                    objectName: entries.selecting ? "deleteAction" : "resetAction"
                    icon: entries.selecting ? "delete" : "replay"
                    color: Theme.onSecondaryContainer
                    Rectangle {
                        z: -1
                        anchors.fill: parent
                        anchors.margins: -4
                        radius: height / 2
                        color: Theme.secondaryContainer
                    }
                    onPressed: entries.selecting ? entries.deleteSelected() : root.reset()
                }
            }
            Item { width: 8; height: 1 }
            CommonMinFilledButtonTheme {
                anchors.verticalCenter: parent.verticalCenter
                CommonFilledButton {
                    objectName: entries.selecting ? "selectAllAction" : "addAction"
                    text: entries.selecting ? root.selectAllText : root.addText
                    onPressed: entries.selecting ? entries.selectAll() : root.add()
                }
            }
            Item { width: 8; height: 1 }
        }
    }

    NullStatus {
        objectName: "emptyState"
        anchors.fill: list
        visible: entries.count === 0
        label: root.noDataText
        illustration: Component { DataEmptyIllustration {} }
    }

    ListView {
        id: list
        objectName: "entryList"
        y: bar.height
        width: root.width
        height: root.height - bar.height
        visible: entries.count > 0
        clip: true
        topMargin: 16
        bottomMargin: 80
        leftMargin: 16
        rightMargin: 16
        model: entries
        interactive: dragRow.index < 0
        property int movingFrom: -1

        delegate: Item {
            id: row
            required property int index
            required property var entryId
            required property string key
            required property string value
            required property bool selected
            required property bool isFirst
            required property bool isLast
            width: list.width - 32
            height: 56 + (root.mapMode ? 18 : 0)
            opacity: dragRow.index === row.index ? 0 : 1

            RowBody {
                anchors.fill: parent
                entryKey: row.key
                entryValue: row.value
                selected: row.selected
                isFirst: row.isFirst
                isLast: row.isLast
            }
            MouseArea {
                anchors.fill: parent
                pressAndHoldInterval: 500
                onClicked: entries.selecting ? entries.toggleSelected(row.entryId) : root.edit(row.index)
                onPressAndHold: (m) => dragRow.start(row.index, row.y - list.contentY, m.y)
                onPositionChanged: (m) => { if (dragRow.index >= 0) dragRow.moveTo(mapToItem(list, m.x, m.y).y) }
                onReleased: if (dragRow.index >= 0) dragRow.drop()
                onCanceled: if (dragRow.index >= 0) dragRow.drop()
            }
            // The check box: toggles the selection from anywhere.
            Rectangle {
                objectName: "rowCheck"
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                visible: entries.selecting
                width: 20
                height: 20
                radius: 4
                color: row.selected ? Theme.primary : "transparent"
                border.width: row.selected ? 0 : 2
                border.color: Theme.onSurfaceVariant
                Icon {
                    anchors.centerIn: parent
                    visible: row.selected
                    name: "check"
                    size: 16
                    color: Theme.onPrimary
                }
                TapHandler { onTapped: entries.toggleSelected(row.entryId) }
            }
        }
    }

    // The row being dragged, under the pointer, raised and scaled a little.
    Item {
        id: dragRow
        property int index: -1
        property real grab: 0
        property int target: -1
        x: 16
        width: root.width - 32
        height: 56 + (root.mapMode ? 18 : 0)
        visible: dragRow.index >= 0
        z: 5
        function start(i, rowTop, grabY) {
            dragRow.index = i
            dragRow.target = i
            dragRow.grab = grabY
            dragRow.y = list.y + rowTop
            list.movingFrom = i
        }
        function moveTo(yInList) {
            dragRow.y = list.y + yInList - dragRow.grab
            const pitch = dragRow.height
            const at = Math.floor((yInList + list.contentY) / pitch)
            dragRow.target = Math.max(0, Math.min(entries.count - 1, at))
        }
        function drop() {
            const from = dragRow.index, to = dragRow.target
            dragRow.index = -1
            list.movingFrom = -1
            if (from >= 0 && to >= 0 && from !== to)
                entries.move(from, to)
        }
        ProxyDecorator {
            anchors.fill: parent
            progress: 1
            RowBody {
                width: dragRow.width
                height: dragRow.height
                entryKey: entries.keyAt(dragRow.index)
                entryValue: entries.valueAt(dragRow.index)
                selected: false
                isFirst: true
                isLast: true
                raised: true
            }
        }
    }

    component RowBody: Rectangle {
        id: body
        property string entryKey
        property string entryValue
        property bool selected
        property bool isFirst
        property bool isLast
        property bool raised: false
        radius: 0
        color: body.selected ? Theme.secondaryContainer : Theme.surfaceContainerLow
        border.width: body.raised ? 1 : 0
        border.color: Theme.outlineVariant
        Rectangle {
            // Rounded ends of the group: the first row's top and the last row's bottom.
            anchors.fill: parent
            radius: 14
            color: parent.color
            visible: body.isFirst || body.isLast || body.raised
        }
        Rectangle {
            visible: (body.isFirst || body.isLast) && !(body.isFirst && body.isLast) && !body.raised
            x: 0
            width: parent.width
            height: parent.height / 2
            y: body.isFirst ? parent.height / 2 : 0
            color: parent.color
        }
        Column {
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 72
            Text {
                width: parent.width
                elide: Text.ElideRight
                text: root.titleBuilder ? root.titleBuilder(root.mapMode ? { key: body.entryKey, value: body.entryValue } : body.entryKey)
                                        : body.entryKey
                font: Theme.bodyLarge
                color: body.selected ? Theme.onSecondaryContainer : Theme.onSurface
            }
            Text {
                visible: root.mapMode
                width: parent.width
                elide: Text.ElideRight
                text: root.subtitleBuilder ? root.subtitleBuilder({ key: body.entryKey, value: body.entryValue }) : body.entryValue
                font: Theme.bodyMedium
                color: Theme.onSurfaceVariant
            }
        }
    }

    // Add and Edit: key (map pages) and value fields, checked for uniqueness before emptiness.
    Item {
        id: editor
        objectName: "entryEditor"
        anchors.fill: parent
        visible: false
        z: 10
        property var editingId: 0
        property string error: ""

        function open(id, key, value) {
            editor.editingId = id
            keyField.text = root.mapMode ? key : ""
            valueField.text = root.mapMode ? value : key
            editor.error = ""
            editor.visible = true
            ;(root.mapMode ? keyField : valueField).focusInput()
        }
        function validate() {
            const uniqueText = root.mapMode ? keyField.text : valueField.text
            const label = root.mapMode ? root.keyText : root.valueText
            if (!entries.isUnique(uniqueText, editor.editingId))
                return root.existsTip(label)
            return uniqueText === "" ? root.emptyTip(label) : ""
        }
        function submit() {
            editor.error = editor.validate()
            if (editor.error !== "")
                return
            editor.close(root.mapMode ? { key: keyField.text, value: valueField.text } : { key: valueField.text, value: "" })
        }
        function close(result) {
            editor.visible = false
            if (!result)
                return
            if (editor.editingId === 0)
                entries.add(result.key, result.value)
            else
                entries.edit(editor.editingId, result.key, result.value)
        }

        Rectangle {
            anchors.fill: parent
            color: Qt.rgba(0, 0, 0, 138 / 255)
            // The barrier takes the press, so nothing below it (or it below the card) sees it too.
            MouseArea {
                anchors.fill: parent
                onClicked: editor.close(null)
            }
        }
        Rectangle {
            id: editorCard
            anchors.centerIn: parent
            width: Math.min(400, root.width - 48)
            height: editorColumn.implicitHeight + 48
            radius: 28
            color: Theme.surfaceContainerHigh
            MouseArea { anchors.fill: parent }
            Column {
                id: editorColumn
                x: 24
                y: 24
                width: parent.width - 48
                spacing: 16
                Text {
                    text: editor.editingId === 0 ? root.addText : root.editText
                    font: Theme.headlineSmall
                    color: Theme.onSurface
                }
                InputBox { id: keyField; objectName: "keyField"; visible: root.mapMode; label: root.keyText; width: parent.width }
                InputBox { id: valueField; objectName: "valueField"; label: root.valueText; width: parent.width }
                Text {
                    objectName: "editorError"
                    visible: editor.error !== ""
                    text: editor.error
                    font: Theme.bodySmall
                    color: Theme.error
                }
                Row {
                    anchors.right: parent.right
                    spacing: 8
                    CommonIconButton { icon: "close"; onPressed: editor.close(null) }
                    CommonFilledButton { objectName: "submitButton"; text: root.confirmText; onPressed: editor.submit() }
                }
            }
        }
    }

    component InputBox: Column {
        id: box
        property string label
        property alias text: input.text
        spacing: 4
        function focusInput() { input.forceActiveFocus() }
        Text { text: box.label; font: Theme.labelMedium; color: Theme.onSurfaceVariant }
        Rectangle {
            width: box.width
            height: 44
            radius: 8
            color: "transparent"
            border.width: input.activeFocus ? 2 : 1
            border.color: input.activeFocus ? Theme.primary : Theme.outline
            TextInput {
                id: input
                x: 12
                width: parent.width - 24
                anchors.verticalCenter: parent.verticalCenter
                clip: true
                font: Theme.bodyLarge
                color: Theme.onSurface
                selectionColor: Theme.primary
                selectedTextColor: Theme.onPrimary
                onAccepted: editor.submit()
            }
        }
    }

    // Reset asks first; only Confirm restores the opening entries.
    Item {
        id: confirm
        objectName: "resetConfirm"
        anchors.fill: parent
        visible: false
        z: 10
        function open() { confirm.visible = true }
        function close(ok) {
            confirm.visible = false
            if (ok)
                entries.reset()
        }
        Rectangle {
            anchors.fill: parent
            color: Qt.rgba(0, 0, 0, 138 / 255)
            MouseArea {
                anchors.fill: parent
                onClicked: confirm.close(false)
            }
        }
        Rectangle {
            anchors.centerIn: parent
            width: Math.min(400, root.width - 48)
            height: confirmColumn.implicitHeight + 48
            radius: 28
            color: Theme.surfaceContainerHigh
            MouseArea { anchors.fill: parent }
            Column {
                id: confirmColumn
                x: 24
                y: 24
                width: parent.width - 48
                spacing: 16
                Text { text: root.tipText; font: Theme.headlineSmall; color: Theme.onSurface }
                Text {
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: root.resetPageChangesTipText
                    font: Theme.bodyMedium
                    color: Theme.onSurfaceVariant
                }
                Row {
                    anchors.right: parent.right
                    spacing: 8
                    CommonFilledButton { objectName: "cancelReset"; text: root.cancelText; onPressed: confirm.close(false) }
                    CommonFilledButton { objectName: "confirmReset"; text: root.confirmText; onPressed: confirm.close(true) }
                }
            }
        }
    }
}
