import QtQuick
import Varnel.Components

// A small window of its own for overlay examples: a rounded, outlined frame holding a Navigator (so
// routes open inside it), with a caption under it. `ready(navigator)` fires once the frame is laid
// out; the pages open their dialogs, sheets and popups there.
Column {
    id: root
    property string caption
    property real frameWidth: 360
    property real frameHeight: 360
    default property alias content: nav.content
    readonly property alias navigator: nav
    signal ready(Navigator navigator)

    spacing: 6
    width: root.frameWidth

    Item {
        width: root.frameWidth
        height: root.frameHeight
        Item {
            anchors.fill: parent
            anchors.margins: 1
            clip: true
            Navigator {
                id: nav
                anchors.fill: parent
            }
        }
        // The page colour outside the rounded corners, then the outline.
        Rectangle {
            anchors.fill: parent
            anchors.margins: -7
            radius: 20
            color: "transparent"
            border.width: 8
            border.color: Theme.surface
        }
        Rectangle {
            anchors.fill: parent
            radius: 13
            color: "transparent"
            border.width: 1
            border.color: Theme.outlineVariant
        }
    }
    Text {
        width: root.frameWidth
        text: root.caption
        font: Theme.labelMedium
        color: Theme.onSurfaceVariant
        wrapMode: Text.Wrap
        visible: root.caption !== ""
    }

    Component.onCompleted: Qt.callLater(() => root.ready(nav))
}
