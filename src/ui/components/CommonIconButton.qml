import QtQuick
import Varnel.Components

// Icon button. Inside a CommonMinIconButtonTheme it is compact: 4 px side padding, no top or bottom
// padding, a tap target of its own size and a 20 px icon that follows the text scale.
// `filledTonal` draws it on a secondaryContainer disc with an onSecondaryContainer icon; that disc keeps
// the compact minimum of 32 so it stays round.
Item {
    id: root
    property string icon
    property bool filledTonal: false
    property color color: root.filledTonal ? Theme.onSecondaryContainer : Theme.onSurfaceVariant
    property bool compact: false
    readonly property real iconSize: root.compact ? 20 * Theme.scaleFactor : 24
    // A button that lies over another tapper (a strip of tabs) takes its presses through the tap gate,
    // so that only it acts; elsewhere a plain tap.
    property bool overTapper: false
    signal pressed()

    implicitWidth: root.compact ? (root.filledTonal ? Math.max(32, root.iconSize + 8) : root.iconSize + 8) : 40
    implicitHeight: root.compact ? (root.filledTonal ? Math.max(32, root.iconSize) : root.iconSize) : 40

    Component.onCompleted: {
        for (let p = root.parent; p; p = p.parent) {
            if (p.varnelMinIconButtonTheme === true) {
                root.compact = true
                break
            }
        }
    }
    Rectangle {
        objectName: "tonalFill"
        anchors.fill: parent
        radius: height / 2
        visible: root.filledTonal
        color: Theme.secondaryContainer
    }
    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: root.color
        opacity: gatedTap.pressed || tap.pressed ? 0.12 : hover.hovered ? 0.08 : 0
    }
    Icon {
        anchors.centerIn: parent
        name: root.icon
        size: root.iconSize
        color: root.color
    }
    // Qt Quick tells hover handlers of disabled items where the pointer is: a disabled button shows
    // no hover.
    HoverHandler {
        id: hover
        enabled: root.enabled
    }
    TopmostTapHandler {
        id: gatedTap
        enabled: root.overTapper
        onActivated: root.pressed()
    }
    TapHandler {
        id: tap
        enabled: !root.overTapper
        onTapped: root.pressed()
    }
}
