import QtQuick
import Varnel.Components

// Its child (a floating button) with a margin of 16 on every side.
Item {
    id: root
    default property alias content: holder.data
    implicitWidth: holder.childrenRect.width + 32
    implicitHeight: holder.childrenRect.height + 32
    Item {
        id: holder
        x: 16
        y: 16
        width: root.width - 32
        height: root.height - 32
    }
}
