import QtQuick
import Varnel.Components

// Filled button. Inside a CommonMinFilledButtonTheme it is compact: 8 px side padding, none at top and
// bottom, and a tap target of its own size.
Item {
    id: root
    property string text
    property bool compact: false
    signal pressed()

    implicitWidth: label.implicitWidth + (root.compact ? 16 : 48)
    implicitHeight: root.compact ? Math.max(label.implicitHeight, 28) : 40

    Component.onCompleted: {
        for (let p = root.parent; p; p = p.parent) {
            if (p.varnelMinFilledButtonTheme === true) {
                root.compact = true
                break
            }
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Theme.primary
    }
    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Theme.onPrimary
        opacity: tap.pressed ? 0.12 : hover.hovered ? 0.08 : 0
    }
    Text {
        id: label
        anchors.centerIn: parent
        text: root.text
        font: Theme.labelLarge
        color: Theme.onPrimary
    }
    HoverHandler { id: hover }
    TapHandler {
        id: tap
        onTapped: root.pressed()
    }
}
