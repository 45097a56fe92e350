import QtQuick
import Varnel.Components

// Shrinks its content to 0.95 while a long press is held (200 ms, ease-out) and restores it when the
// finger lifts. Taps are not handled.
Item {
    id: root
    default property alias content: holder.data
    readonly property real currentScale: holder.scale
    readonly property bool held: tap.pressed && root._longPressed
    property bool _longPressed: false
    signal longPress()

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    AnimationController {
        id: shrink
        duration: 200
    }
    Item {
        id: holder
        anchors.fill: parent
        scale: 1 - 0.05 * Curves.transform("easeOut", shrink.value)
    }
    TapHandler {
        id: tap
        gesturePolicy: TapHandler.WithinBounds
        onLongPressed: {
            root._longPressed = true
            shrink.forward()
            root.longPress()
        }
        onPressedChanged: {
            if (!pressed && root._longPressed) {
                root._longPressed = false
                shrink.reverse()
            }
        }
    }
}
