import QtQuick
import Varnel.Components

// Offers `options` as radio rows and closes with the one the user picks.
//
//   title, options (shown in order), value (the current choice, marked), textBuilder(option) -> text
//
// A tap on a row closes with its option. A press on a radio mark closes with the mark's option, or with
// undefined for the mark of the current choice (like a dismissal). The row of the current choice is
// brought to the top of the visible area after the first frame, without animation, as far as the list
// can scroll. The frame has 8 / 16 of content padding and no actions.
CommonDialog {
    id: root
    property var options: []
    property var value
    property var textBuilder: function(option) { return String(option) }
    readonly property int selectedIndex: root._indexOf(root.value)
    readonly property alias rows: repeater

    padding: ({ left: 8, right: 8, top: 16, bottom: 16 })

    function _indexOf(v) {
        for (let i = 0; i < root.options.length; ++i) {
            if (root.options[i] === v)
                return i
        }
        return -1
    }

    Repeater {
        id: repeater
        model: root.options.length
        ListItem {
            required property int index
            readonly property var option: root.options[index]
            width: root.contentWidth
            title: root.textBuilder(option)
            leftPadding: 12
            rightPadding: 16
            horizontalTitleGap: 8
            minVerticalPadding: 12
            tileTitleAlignment: "center"
            delegate: RadioDelegate {
                value: option
                groupValue: root.value
                onTap: Navigation.close(root, option)
                onGroupSelected: (v) => Navigation.close(root, v)
            }
        }
    }

    function scrollToSelected() {
        const i = root.selectedIndex
        if (i < 0)
            return
        const item = repeater.itemAt(i)
        if (!item)
            return
        const f = root.contentFlickable
        const maxY = Math.max(0, f.contentHeight - f.height)
        f.contentY = Math.min(item.y, maxY)
    }

    // After the first frame the rows are laid out.
    Component.onCompleted: Qt.callLater(root.scrollToSelected)
}
