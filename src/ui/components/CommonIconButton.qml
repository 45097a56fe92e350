import QtQuick
import Varnel.Components

// Icon button. Inside a CommonMinIconButtonTheme it is compact: 4 px side padding, no top or bottom
// padding, a tap target of its own size and a 20 px icon that follows the text scale.
Item {
    id: root
    property string icon
    property color color: Theme.onSurfaceVariant
    property bool compact: false
    readonly property real iconSize: root.compact ? 20 * Theme.scaleFactor : 24
    signal pressed()

    implicitWidth: root.compact ? root.iconSize + 8 : 40
    implicitHeight: root.compact ? root.iconSize : 40

    Component.onCompleted: {
        for (let p = root.parent; p; p = p.parent) {
            if (p.varnelMinIconButtonTheme === true) {
                root.compact = true
                break
            }
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: root.color
        opacity: tap.pressed ? 0.12 : hover.hovered ? 0.08 : 0
    }
    Icon {
        anchors.centerIn: parent
        name: root.icon
        size: root.iconSize
        color: root.color
    }
    HoverHandler { id: hover }
    TapHandler {
        id: tap
        onTapped: root.pressed()
    }
}
