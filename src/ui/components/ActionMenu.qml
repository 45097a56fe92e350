import QtQuick
import Varnel.Components

// The standard popup menu of the quick actions: entries 48 high, dividers 16 high, on a surfaceContainer
// card with a soft shadow. The entry whose value equals `selectedValue` is marked. Choosing an entry
// closes the menu's route with its value; the first entry takes keyboard focus.
//
//   entries: [{ value, icon, text }] with { divider: true } for a divider
//   selectedValue: the marked value (undefined: none)
Item {
    id: menu
    property var entries: []
    property var selectedValue: undefined
    readonly property real menuWidth: Math.max(160, column.implicitWidth)
    readonly property alias rows: rows

    implicitWidth: menu.menuWidth
    implicitHeight: column.implicitHeight + 16

    ElevationShadow {
        x: -blur
        y: -blur
        width: menu.width + 2 * blur
        height: menu.height + 2 * blur
        radius: 4
        blur: 10
        color: Theme.alpha(Theme.shadow, 60)
    }
    Rectangle {
        anchors.fill: parent
        radius: 4
        color: Theme.surfaceContainer
    }
    Column {
        id: column
        y: 8
        width: menu.width
        Repeater {
            id: rows
            model: menu.entries.length
            Loader {
                required property int index
                readonly property var entry: menu.entries[index]
                width: column.width
                sourceComponent: entry.divider ? dividerRow : entryRow
            }
        }
    }
    Component {
        id: dividerRow
        Item {
            implicitHeight: 16
            CommonDivider {
                y: 8
                width: parent.width
            }
        }
    }
    Component {
        id: entryRow
        Item {
            id: entryItem
            readonly property var entry: parent ? parent.entry : ({})
            readonly property bool selected: menu.selectedValue !== undefined && entryItem.entry.value === menu.selectedValue
            implicitWidth: content.implicitWidth + 24
            implicitHeight: 48
            activeFocusOnTab: true
            Rectangle {
                anchors.fill: parent
                color: entryItem.selected ? Theme.secondaryContainer : "transparent"
            }
            Rectangle {
                anchors.fill: parent
                color: Theme.onSurface
                opacity: tap.pressed ? 0.12 : (hover.hovered || entryItem.activeFocus) ? 0.08 : 0
            }
            ActionMenuItem {
                id: content
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                icon: entryItem.entry.icon || ""
                text: entryItem.entry.text || ""
                color: entryItem.selected ? Theme.onSecondaryContainer : Theme.onSurface
            }
            HoverHandler { id: hover }
            TapHandler {
                id: tap
                gesturePolicy: TapHandler.ReleaseWithinBounds
                onTapped: menu.choose(entryItem.entry.value)
            }
            Keys.onReturnPressed: menu.choose(entryItem.entry.value)
            Keys.onSpacePressed: menu.choose(entryItem.entry.value)
            Keys.onDownPressed: nextItemInFocusChain(true).forceActiveFocus()
            Keys.onUpPressed: nextItemInFocusChain(false).forceActiveFocus()
            Component.onCompleted: if (parent && parent.index === menu._firstEntry()) forceActiveFocus()
        }
    }

    function _firstEntry() {
        for (let i = 0; i < menu.entries.length; ++i) {
            if (!menu.entries[i].divider)
                return i
        }
        return -1
    }
    function choose(value) {
        Navigation.close(menu, value)
    }
}
