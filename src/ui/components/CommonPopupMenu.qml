import QtQuick
import Varnel.Components

// The popup menu: a surfaceContainer card (corner radius 14, continuous corners, elevation shadow)
// holding the entries, every row as wide as the widest. Entries are objects
//   { label, onPressed (function or null), icon (name or ""), isDanger (bool), subItems ([] or entries) }
// An entry with sub-items opens its sub-menu in place of the list (with a back row titled with its
// label); any other entry first closes the popup, then runs onPressed. An entry without action and
// without sub-items is faded and cannot be pressed; destructive entries are drawn onError on error.
// The first row takes keyboard focus when the popup opens.
//
//   items, minWidth (200), itemPadding (16), fontSize (15)
Item {
    id: menu
    property var items: []
    property real minWidth: 200
    property real itemPadding: 16
    property real fontSize: 15
    readonly property alias list: list

    implicitWidth: list.implicitWidth
    implicitHeight: list.implicitHeight

    ElevationShadow {
        x: -blur
        y: -blur
        width: menu.width + 2 * blur
        height: menu.height + 2 * blur
        radius: 14
        blur: 14
        color: Theme.alpha(Theme.shadow, 70)
    }
    SuperellipseBox {
        id: card
        anchors.fill: parent
        radius: 14
        color: Theme.surfaceContainer
    }
    PopupMenuItems {
        id: list
        width: menu.width
        items: menu.items
        minWidth: menu.minWidth
        itemPadding: menu.itemPadding
        fontSize: menu.fontSize
        cornerRadius: 14
        roundTop: true
    }
}
