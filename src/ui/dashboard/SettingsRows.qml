import QtQuick
import Varnel.Components

// A settings list of one untitled section for a sheet, as tall as its rows with 16 below the last one
// (a bottom sheet takes the height of its content and scrolls it itself).
Item {
    id: root
    default property alias rows: section.rows

    width: parent ? parent.width : 0
    height: implicitHeight
    implicitHeight: section.height + 16

    ListSection {
        id: section
        width: root.width
        isFirst: true
    }
}
