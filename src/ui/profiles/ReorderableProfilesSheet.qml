import QtQuick
import Varnel.App
import Varnel.Components

// The sort sheet: a private copy of the profile list to reorder by dragging a row's handle after a
// press and hold (managed profiles are pinned). The check button stores the order; leaving any other
// way keeps the stored one.
AdaptiveSheetScaffold {
    id: sheet
    objectName: "profilesSortSheet"
    property var listModel: null
    readonly property alias working: sortModel
    readonly property real rowHeight: 56
    title: AppLocalizations.profilesSort

    function apply() {
        Navigation.close(sheet)
        sortModel.apply()
    }

    ProfileSortModel {
        id: sortModel
        Component.onCompleted: sortModel.loadFrom(sheet.listModel)
    }

    actions: [
        Rectangle {
            objectName: "applySortButton"
            width: sheet.sheetType === "bottomSheet" ? 36 : 40
            height: width
            radius: width / 2
            color: Theme.secondaryContainer
            Icon {
                anchors.centerIn: parent
                name: "check"
                size: 20
                color: Theme.onSecondaryContainer
            }
            TapHandler { onTapped: sheet.apply() }
        }
    ]

    Item {
        width: parent ? parent.width : 360
        implicitHeight: Math.min(list.contentHeight + 32, 560)
        height: sheet.sheetType === "bottomSheet" ? implicitHeight : (parent ? parent.height : implicitHeight)

        ListView {
            id: list
            objectName: "sortList"
            anchors.fill: parent
            anchors.margins: 16
            clip: true
            interactive: dragRow.index < 0
            boundsBehavior: Flickable.StopAtBounds
            model: sortModel
            property int movingFrom: -1
            delegate: Item {
                id: row
                required property int index
                required property string profileId
                required property string label
                required property bool isManaged
                width: list.width
                height: sheet.rowHeight
                opacity: dragRow.index === row.index ? 0 : 1
                SortRow {
                    anchors.fill: parent
                    label: row.label
                    managed: row.isManaged
                    isFirst: row.index === 0
                    isLast: row.index === sortModel.count - 1
                }
                // The drag handle: a press and hold picks the row up.
                MouseArea {
                    objectName: "dragHandle"
                    anchors.right: parent.right
                    width: 56
                    height: parent.height
                    enabled: !row.isManaged
                    pressAndHoldInterval: 300
                    cursorShape: row.isManaged ? Qt.ArrowCursor : Qt.OpenHandCursor
                    onPressAndHold: (m) => dragRow.start(row.index, row.y - list.contentY, m.y)
                    onPositionChanged: (m) => { if (dragRow.index >= 0) dragRow.moveTo(mapToItem(list, m.x, m.y).y) }
                    onReleased: if (dragRow.index >= 0) dragRow.drop()
                    onCanceled: if (dragRow.index >= 0) dragRow.drop()
                }
            }
        }

        // The row being dragged, without rounding or hairline, a little larger.
        Item {
            id: dragRow
            property int index: -1
            property real grab: 0
            property int target: -1
            x: list.x
            width: list.width
            height: sheet.rowHeight
            visible: dragRow.index >= 0
            z: 5
            function start(i, rowTop, grabY) {
                dragRow.index = i
                dragRow.target = i
                dragRow.grab = grabY
                dragRow.y = list.y + rowTop
            }
            function moveTo(yInList) {
                dragRow.y = list.y + yInList - dragRow.grab
                // The drop index counts the rows of the list as it was (the row itself included): the
                // rows whose middle lies above the dragged row's middle, one more once it passed its own.
                const centre = yInList - dragRow.grab + sheet.rowHeight / 2 + list.contentY
                let above = 0
                for (let i = 0; i < sortModel.count; ++i) {
                    if (i !== dragRow.index && (i + 0.5) * sheet.rowHeight < centre)
                        ++above
                }
                dragRow.target = above > dragRow.index ? above + 1 : above
            }
            function drop() {
                const from = dragRow.index, to = dragRow.target
                dragRow.index = -1
                if (from >= 0 && to >= 0)
                    sortModel.drop(from, to)
            }
            ProxyDecorator {
                anchors.fill: parent
                progress: 1
                SortRow {
                    width: dragRow.width
                    height: dragRow.height
                    label: dragRow.index >= 0 ? sortModel.labelAt(dragRow.index) : ""
                    managed: false
                    decorator: true
                }
            }
        }
    }

    component SortRow: Item {
        id: sortRow
        property string label
        property bool managed: false
        property bool decorator: false
        property bool isFirst: false
        property bool isLast: false
        CommonInputListItem {
            anchors.fill: parent
            isDecorator: sortRow.decorator
            isFirst: sortRow.isFirst
            isLast: sortRow.isLast
            pressable: false
            title: sortRow.label
            trailing: Component {
                Icon {
                    name: sortRow.managed ? "push_pin" : "drag_handle"
                    size: 22
                    color: Theme.onSurfaceVariant
                }
            }
        }
        TextMetrics {
            id: titleMetrics
            font: Theme.bodyLarge
            text: sortRow.label
        }
        Text {
            textFormat: Text.PlainText
            objectName: "officialTag"
            visible: sortRow.managed
            x: 16 + Math.min(titleMetrics.advanceWidth, sortRow.width - 140) + 8
            anchors.verticalCenter: parent.verticalCenter
            text: AppLocalizations.localeName, App.profiles.text("official")
            font.family: Theme.labelSmall.family
            font.pixelSize: Theme.labelSmall.pixelSize
            font.weight: 700
            color: Theme.primary
        }
    }
}
