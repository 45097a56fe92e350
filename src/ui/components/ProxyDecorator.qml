import QtQuick
import Varnel.Components

// The look of a row being dragged in a reorderable list: scaled about its centre by up to 2 %.
Item {
    id: root
    property real progress: 0
    default property alias content: holder.data
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height
    Item {
        id: holder
        anchors.fill: parent
        scale: 1 + 0.02 * Curves.transform("easeInOut", root.progress)
    }
}
