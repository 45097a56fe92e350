import QtQuick
import Varnel.Components

// A page with a floating part: the content centred and `floating` (in practice a FloatWrapper)
// pinned to the bottom-right corner.
Item {
    id: root
    default property alias content: holder.data
    property Component floating: null
    Item {
        id: holder
        anchors.fill: parent
    }
    Loader {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        sourceComponent: root.floating
    }
}
