import QtQuick
import QtQml.Models
import Varnel.Components

// The body of the list and map editing pages (ListInputPage, MapInputPage): a page pushed through a
// Navigator that edits its entries in place and hands them back when the user leaves it. Add, edit by
// tap (both in an AddDialog, with the uniqueness check), reorder by long press and drag, select (check
// box, or a tap while selecting) with select all and delete, and a reset to the opening entries after a
// confirmation. The page never writes a setting.
//
// The page is its own back guard: back with a selection only clears it; otherwise the page closes its
// route with the entries (a list of texts, or a list of {key, value} in page order), so the route
// resolves exactly once. The guard itself never lets the navigator close the page.
//
//   title, titleBuilder(entry) -> text, subtitleBuilder(entry) -> text (map pages; the entry is
//   {key, value}, or the text on list pages); model (ListEditModel), selecting
//   add(), edit(row), reset(), selectAll(), deleteSelected(), result()
CommonPopScope {
    id: root
    property string title
    property bool mapMode: false
    property var titleBuilder: null
    property var subtitleBuilder: null

    readonly property alias model: entries
    readonly property bool selecting: entries.selecting
    readonly property alias scaffold: scaffold
    readonly property alias list: list
    // Outlives the page in the callbacks of its dialogs, which may resolve after the page is gone (a
    // navigator that removes the page settles the dialog over it too).
    property var _life: ({ alive: true })

    popHandler: function() {
        if (entries.selecting)
            entries.clearSelection()
        else
            Navigation.close(root, root.result())
        return false
    }

    function result() {
        return root.mapMode ? entries.resultEntries() : entries.resultList()
    }
    function add() {
        return root._openEditor(0, "", "")
    }
    function edit(row) {
        return root._openEditor(entries.idAt(row), entries.keyAt(row), entries.valueAt(row))
    }
    function selectAll() {
        entries.selectAll()
    }
    function deleteSelected() {
        entries.deleteSelected()
    }
    // Asks first; only Confirm brings the opening entries back.
    function reset() {
        const nav = Navigation.of(root)
        if (!nav)
            return null
        const life = root._life
        const route = nav.showDialog(messageDialog, { message: ComponentTexts.texts.resetPageChangesTip })
        route.then(function(ok) {
            if (ok === true && life.alive)
                entries.reset()
        })
        return route
    }

    // The text checked for uniqueness is the entry (list pages) or its key (map pages); the entry being
    // edited may keep its own. The empty check of the dialog comes after this one.
    function _uniqueCheck(entryId, label) {
        const life = root._life
        const message = ComponentTexts.texts.existsTip.replace("{label}", label)
        return function(text) {
            return !life.alive || entries.isUnique(text, entryId) ? null : message
        }
    }
    function _openEditor(entryId, key, value) {
        const nav = Navigation.of(root)
        if (!nav)
            return null
        const texts = ComponentTexts.texts
        const props = root.mapMode
            ? { title: entryId ? texts.edit : texts.add,
                keyField: { label: texts.key, value: key, validator: root._uniqueCheck(entryId, texts.key) },
                valueField: { label: texts.value, value: value, validator: null } }
            : { title: entryId ? texts.edit : texts.add,
                keyField: null,
                valueField: { label: texts.value, value: key, validator: root._uniqueCheck(entryId, texts.value) } }
        const life = root._life
        const route = nav.showDialog(addDialog, props)
        route.then(function(r) {
            if (r === undefined || r === null || !life.alive)
                return
            const k = root.mapMode ? r.key : r
            const v = root.mapMode ? r.value : ""
            if (entryId)
                entries.edit(entryId, k, v)
            else
                entries.add(k, v)
        })
        return route
    }
    function _entry(key, value) {
        return root.mapMode ? { key: key, value: value } : key
    }
    function _titleOf(key, value) {
        return root.titleBuilder ? String(root.titleBuilder(root._entry(key, value))) : key
    }
    function _subtitleOf(key, value) {
        if (!root.mapMode)
            return ""
        return root.subtitleBuilder ? String(root.subtitleBuilder(root._entry(key, value))) : value
    }

    Component.onDestruction: root._life.alive = false

    ListEditModel {
        id: entries
        mapMode: root.mapMode
    }
    Component { id: addDialog; AddDialog {} }
    Component { id: messageDialog; CommonMessageDialog {} }

    CommonScaffold {
        id: scaffold
        anchors.fill: parent
        title: root.title
        isLoading: false

        // Delete (with a selection) or Reset (with changes), then Select all or Add.
        actions: [
            CommonMinIconButtonTheme {
                visible: entries.selecting || entries.changed
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                CommonIconButton {
                    objectName: entries.selecting ? "deleteAction" : "resetAction"
                    filledTonal: true
                    icon: entries.selecting ? "delete" : "replay"
                    onPressed: entries.selecting ? root.deleteSelected() : root.reset()
                }
            },
            Item {
                width: 2
                height: 1
                visible: entries.selecting || entries.changed
            },
            CommonMinFilledButtonTheme {
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                CommonFilledButton {
                    objectName: entries.selecting ? "selectAllAction" : "addAction"
                    tonal: !entries.selecting
                    text: entries.selecting ? ComponentTexts.texts.selectAll : ComponentTexts.texts.add
                    onPressed: entries.selecting ? root.selectAll() : root.add()
                }
            },
            Item {
                width: 8
                height: 1
            }
        ]

        Item {
            id: body
            anchors.fill: parent

            NullStatus {
                objectName: "emptyState"
                anchors.fill: parent
                visible: entries.count === 0
                label: ComponentTexts.texts.noData
                illustration: Component { DataEmptyIllustration {} }
            }

            ListView {
                id: list
                objectName: "entryList"
                anchors.fill: parent
                visible: entries.count > 0
                clip: true
                topMargin: 16
                bottomMargin: 80
                leftMargin: 16
                rightMargin: 16
                model: entries
                interactive: !drag.active
                boundsBehavior: Flickable.StopAtBounds

                delegate: CommonSelectedInputListItem {
                    id: row
                    required property int index
                    required property var model
                    readonly property var entryId: row.model.entryId
                    readonly property bool lifted: drag.entryId === row.entryId

                    width: list.width - list.leftMargin - list.rightMargin
                    title: root._titleOf(row.model.key, row.model.value)
                    subtitle: root._subtitleOf(row.model.key, row.model.value)
                    isSelected: row.model.selected
                    isSelecting: entries.selecting
                    isFirst: row.index === 0
                    isLast: row.index === list.count - 1
                    isDecorator: false
                    // A lifted row stays in place, hidden; its tap handler keeps following the pointer
                    // (a release after a long press is no tap).
                    opacity: row.lifted ? 0 : 1
                    // While a row is dragged the rows between its place and the target make room.
                    transform: Translate {
                        y: drag.shiftOf(row.index)
                        // The drop moves the rows to where they are shown, so the shifts end without motion.
                        Behavior on y {
                            enabled: drag.animateShifts
                            NumberAnimation { duration: 200; easing.type: Easing.OutCubic }
                        }
                    }

                    onSelected: entries.toggleSelected(row.entryId)
                    onPressed: root.edit(row.index)

                    Component.onCompleted: row.tapHandler.longPressThreshold = 0.5
                    Connections {
                        target: row.tapHandler
                        function onLongPressed() {
                            drag.start(row, row.tapHandler.point.scenePosition)
                        }
                        function onPointChanged() {
                            if (row.lifted && row.tapHandler.pressed)
                                drag.moveTo(row.tapHandler.point.scenePosition)
                        }
                        function onPressedChanged() {
                            if (row.lifted && !row.tapHandler.pressed)
                                drag.drop()
                        }
                    }
                }
            }

            // The row being dragged: a copy under the pointer, lifted by the decorator.
            ProxyDecorator {
                id: decorator
                objectName: "dragDecorator"
                x: list.leftMargin
                y: drag.decoratorY
                z: 5
                width: list.width - list.leftMargin - list.rightMargin
                height: drag.rowHeight
                visible: drag.active
                progress: lift.value
                CommonSelectedInputListItem {
                    width: decorator.width
                    height: decorator.height
                    isDecorator: true
                    isSelecting: entries.selecting
                    isSelected: drag.active && entries.selectedCount > 0 && entries.isSelected(drag.entryId)
                    title: drag.active ? root._titleOf(entries.keyAt(drag.from), entries.valueAt(drag.from)) : ""
                    subtitle: drag.active ? root._subtitleOf(entries.keyAt(drag.from), entries.valueAt(drag.from)) : ""
                }
            }
            AnimationController {
                id: lift
                duration: 200
            }

            EdgeAutoScroller {
                id: autoScroll
                flickable: list
                velocityScalar: 50
                currentRect: () => drag.active ? Qt.rect(0, drag.decoratorY, decorator.width, drag.rowHeight) : null
                onStepped: drag.follow()
            }

            // The drag of one row: where it was taken from, the slot it would land in, the pointer.
            QtObject {
                id: drag
                property var entryId: 0
                property int from: -1
                property int target: -1
                property real grab: 0
                property real rowHeight: 0
                property point pointer: Qt.point(0, 0)
                property bool animateShifts: false
                // The lifted row follows the pointer through its own tap handler, so it must outlive
                // scrolling out of the list's view.
                property Item row: null
                readonly property bool active: drag.from >= 0
                // The copy's top in the body: the pointer minus where the row was taken.
                readonly property real decoratorY: body.mapFromItem(null, drag.pointer.x, drag.pointer.y).y - drag.grab

                function start(row, scenePos) {
                    if (drag.active)
                        return
                    const local = row.mapFromItem(null, scenePos.x, scenePos.y)
                    drag.rowHeight = row.height
                    drag.grab = local.y
                    drag.pointer = scenePos
                    drag.animateShifts = true
                    drag.row = row
                    row.DelegateModel.inPersistedItems = true
                    drag.entryId = row.entryId
                    drag.from = row.index
                    drag.target = row.index
                    lift.value = 0
                    lift.forward()
                }
                function moveTo(scenePos) {
                    drag.pointer = scenePos
                    drag.follow()
                    autoScroll.start()
                }
                // The slot under the copy's centre, in the list's content (rows keep their natural places).
                function follow() {
                    if (!drag.active)
                        return
                    const centre = list.mapFromItem(body, 0, drag.decoratorY + drag.rowHeight / 2).y + list.contentY
                    const at = drag.rowHeight > 0 ? Math.floor(centre / drag.rowHeight) : drag.from
                    drag.target = Math.max(0, Math.min(entries.count - 1, at))
                }
                function shiftOf(i) {
                    if (!drag.active || i === drag.from)
                        return 0
                    if (drag.from < i && i <= drag.target)
                        return -drag.rowHeight
                    if (drag.target <= i && i < drag.from)
                        return drag.rowHeight
                    return 0
                }
                function drop() {
                    const from = drag.from, to = drag.target
                    autoScroll.stop()
                    lift.stop()
                    drag.animateShifts = false
                    drag.from = -1
                    drag.target = -1
                    drag.entryId = 0
                    if (from >= 0 && to >= 0 && from !== to)
                        entries.move(from, to)
                    if (drag.row)
                        drag.row.DelegateModel.inPersistedItems = false
                    drag.row = null
                }
            }
        }
    }
}
