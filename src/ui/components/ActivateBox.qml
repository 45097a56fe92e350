import QtQuick

// Lets its content receive pointer input or not: while `active` is false, presses pass through the
// whole subtree to whatever lies below.
Item {
    id: root
    property bool active: true
    default property alias content: holder.data
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height
    Item {
        id: holder
        anchors.fill: parent
        enabled: root.active
    }
}
