import QtQuick
import Varnel.Components

// A quick action's small square face: 40 by 40, corner radius 14, its content centred. Bordered, it is
// filled with surfaceContainerHigh at 45 % and outlined in outlineVariant at 35 %.
Item {
    id: root
    default property alias content: holder.data
    property bool bordered: true
    readonly property bool hovered: hover.hovered
    signal pressed()

    implicitWidth: 40
    implicitHeight: 40

    Rectangle {
        anchors.fill: parent
        radius: 14
        color: root.bordered ? Theme.alpha(Theme.surfaceContainerHigh, 115) : "transparent"
        border.width: root.bordered ? 1 : 0
        border.color: Theme.alpha(Theme.outlineVariant, 89)
    }
    Rectangle {
        anchors.fill: parent
        radius: 14
        color: Theme.onSurfaceVariant
        opacity: tap.pressed ? 0.12 : hover.hovered ? 0.08 : 0
    }
    Item {
        id: holder
        anchors.fill: parent
    }
    // Qt Quick tells hover handlers of disabled items where the pointer is: a disabled button shows
    // no hover.
    HoverHandler {
        id: hover
        enabled: root.enabled
    }
    TapHandler {
        id: tap
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: root.pressed()
    }
}
