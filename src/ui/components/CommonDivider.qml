import QtQuick
import Varnel.Components

// A hairline divider in outlineVariant that takes no height of its own (drawn over the seam between
// two rows), with optional indents at both ends.
Item {
    id: root
    property real indent: 0
    property real endIndent: 0
    property real thickness: 1
    property color color: Theme.outlineVariant
    implicitHeight: 0
    Rectangle {
        x: root.indent
        y: -root.thickness / 2
        width: Math.max(0, root.width - root.indent - root.endIndent)
        height: root.thickness
        color: root.color
    }
}
