import QtQuick
import Varnel.Components

// The entry list of a CommonPopupMenu and, in place of it, the sub-menu of the entry last opened; the
// two switch with AnimatedCrossSlide (250 ms). A sub-menu is itself a PopupMenuItems, so sub-menus nest.
// Going back keeps the sub-menu's entries, so it stays drawn while it slides out.
//
//   items, minWidth, itemPadding, fontSize: as CommonPopupMenu
//   cornerRadius, roundTop: the card's corners the first and last rows' backgrounds follow
//   isSubMenu, subTitle, openSubMenu(entry), back()
Item {
    id: root
    property var items: []
    property real minWidth: 200
    property real itemPadding: 16
    property real fontSize: 15
    property real cornerRadius: 14
    property bool roundTop: true
    // The first row takes keyboard focus when built; in a sub-menu its back button does instead.
    property bool focusFirstRow: true
    property var _subItems: []
    property var _subTitle: undefined
    property bool _isSubMenu: false
    readonly property bool isSubMenu: root._isSubMenu
    readonly property var subTitle: root._subTitle
    readonly property alias slide: slide

    implicitWidth: slide.implicitWidth
    implicitHeight: slide.implicitHeight

    // Keyboard focus goes with the list on top: the sub-menu's back button, or back to the first row.
    on_IsSubMenuChanged: Qt.callLater(root._moveFocus)
    function _moveFocus() {
        const top = root._isSubMenu ? slide.secondItem : slide.firstItem
        if (!top)
            return
        const target = root._isSubMenu ? top.backControl : top.firstRow
        if (target)
            target.forceActiveFocus()
    }

    function openSubMenu(entry) {
        root._subItems = entry.subItems
        root._subTitle = entry.label
        root._isSubMenu = true
    }
    function back() {
        root._isSubMenu = false
    }
    function press(entry) {
        if (entry.subItems && entry.subItems.length > 0) {
            root.openSubMenu(entry)
            return
        }
        if (typeof entry.onPressed !== "function")
            return
        Navigation.close(root, undefined)
        entry.onPressed()
    }

    AnimatedCrossSlide {
        id: slide
        width: root.width
        duration: 250
        crossSlideState: root._isSubMenu ? "showSecond" : "showFirst"
        // Every row is as wide as the widest row of either list.
        implicitWidth: Math.max(slide.firstItem ? slide.firstItem.implicitWidth : 0,
                                slide.secondItem ? slide.secondItem.implicitWidth : 0)
        firstChild: Component {
            Item {
                id: firstList
                objectName: "entryList"
                property real widest: 0
                readonly property Item firstRow: rows.count > 0 && rows.itemAt(0) ? rows.itemAt(0).row : null
                implicitWidth: firstList.widest
                implicitHeight: entries.implicitHeight
                function measure() {
                    let w = 0
                    for (let i = 0; i < rows.count; ++i) {
                        const s = rows.itemAt(i)
                        if (s)
                            w = Math.max(w, s.rowWidth)
                    }
                    firstList.widest = w
                }
                Column {
                    id: entries
                    width: firstList.width
                    Repeater {
                        id: rows
                        model: root.items.length
                        // Each row but the first carries the divider over the seam above it (drawn after
                        // the row before, so the whole hairline shows); the first row's rounded top has
                        // none. A column would leave the divider, which takes no height, unplaced.
                        Item {
                            id: slot
                            required property int index
                            readonly property var entry: root.items[index]
                            readonly property bool isLast: index === root.items.length - 1
                            readonly property real rowWidth: menuRow.implicitWidth
                            readonly property Item row: menuRow
                            width: entries.width
                            height: menuRow.height
                            onRowWidthChanged: firstList.measure()
                            Component.onCompleted: firstList.measure()
                            PopupMenuRow {
                                id: menuRow
                                width: slot.width
                                entry: slot.entry
                                minWidth: root.minWidth
                                itemPadding: root.itemPadding
                                fontSize: root.fontSize
                                topRadius: slot.index === 0 && root.roundTop ? root.cornerRadius : 0
                                bottomRadius: slot.isLast ? root.cornerRadius : 0
                                takesFocus: slot.index === 0 && root.focusFirstRow
                                onActivated: root.press(slot.entry)
                            }
                            CommonDivider {
                                objectName: "entryDivider"
                                width: slot.width
                                visible: slot.index > 0
                            }
                        }
                    }
                }
            }
        }
        secondChild: Component {
            Item {
                id: subMenu
                objectName: "subMenu"
                readonly property Item backControl: backButton
                implicitWidth: Math.max(header.implicitWidth, nested.item ? nested.item.implicitWidth : 0)
                implicitHeight: header.height + (nested.item ? nested.item.implicitHeight : 0)
                Item {
                    id: header
                    width: subMenu.width
                    implicitWidth: backButton.x + backButton.width + 4 + subTitleText.implicitWidth + 16
                    height: 6 + backButton.height + 2
                    CommonIconButton {
                        id: backButton
                        objectName: "subMenuBack"
                        x: 8
                        y: 6
                        icon: "arrow_back"
                        width: 34
                        height: 34
                        color: Theme.alpha(Theme.onSurfaceVariant, 204)
                        onPressed: root.back()
                    }
                    Text {
                        id: subTitleText
                        textFormat: Text.PlainText
                        objectName: "subTitle"
                        x: backButton.x + backButton.width + 4
                        anchors.verticalCenter: backButton.verticalCenter
                        visible: root._subTitle !== undefined
                        text: root._subTitle === undefined ? "" : root._subTitle
                        font: Theme.bodySmall
                        color: Theme.alpha(Theme.onSurfaceVariant, 204)
                    }
                }
                Loader {
                    id: nested
                    y: header.height
                    width: subMenu.width
                    // A sub-menu exists only once an entry's sub-items were opened (nesting is lazy).
                    active: root._subItems.length > 0
                    Component.onCompleted: setSource(Qt.resolvedUrl("PopupMenuItems.qml"), {
                        minWidth: root.minWidth, itemPadding: root.itemPadding, fontSize: root.fontSize,
                        cornerRadius: root.cornerRadius, roundTop: false,
                        focusFirstRow: false })
                    onLoaded: item.items = Qt.binding(() => root._subItems)
                }
            }
        }
    }
}
