import QtQuick
import Varnel.App
import Varnel.Components

// The rows of one rule list: one RuleItem per rule, a press edits it, the check box selects it, a press
// and hold drags it to another place (the drop is stored as the rule's new order). `header` and
// `footer` put a page's other parts into the same scrolling list, so only the rows in view are made.
Item {
    id: root
    property RuleListModel rules: null
    property Component header: null
    property Component footer: null
    property real topMargin: 0
    property real bottomMargin: 0
    readonly property alias view: list
    signal editRequested(string ruleId, string line)

    ListView {
        id: list
        objectName: "ruleList"
        anchors.fill: parent
        topMargin: root.topMargin
        bottomMargin: root.bottomMargin
        interactive: list.dragIndex < 0
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        model: root.rules
        header: root.header
        footer: root.footer
        property int dragIndex: -1
        property real dragOffset: 0
        property real grabY: 0

        delegate: RuleItem {
            id: row
            required property int index
            required property string ruleId
            required line
            required isSelected
            width: list.width
            dragging: list.dragIndex === row.index
            z: row.dragging ? 10 : 0
            transform: Translate { y: row.dragging ? list.dragOffset : 0 }
            onEdit: root.editRequested(row.ruleId, row.line)
            onSelectToggled: root.rules.toggleSelected(row.ruleId)
            onPickedUp: (y) => { list.dragIndex = row.index; list.grabY = y; list.dragOffset = 0 }
            onDragMoved: (y) => list.dragOffset = y - list.grabY
            onDropped: {
                const from = list.dragIndex
                const centre = row.y + row.height / 2 + list.dragOffset
                let to = list.indexAt(list.width / 2, centre)
                if (to < 0)
                    to = centre < 0 ? 0 : list.count - 1
                list.dragIndex = -1
                list.dragOffset = 0
                if (from >= 0 && to >= 0 && to !== from)
                    root.rules.move(from, to)
            }
        }
    }
}
