import QtQuick
import Varnel.Components

// Plays a one-shot entrance when first created: opacity is full after 30 % of the eased progress while
// the scale grows from 0.7 to 1 over the whole 300 ms. Later changes never replay it.
Item {
    id: root
    default property alias content: holder.data
    readonly property alias progress: enter.value
    readonly property real eased: Curves.transform("easeInOut", enter.value)

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    AnimationController {
        id: enter
        duration: 300
    }
    Component.onCompleted: enter.forward()

    Item {
        id: holder
        anchors.fill: parent
        opacity: Math.min(1, root.eased / 0.3)
        scale: 0.7 + 0.3 * Curves.transform("legacyDecelerate", root.eased)
    }
}
