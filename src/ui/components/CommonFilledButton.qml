import QtQuick
import Varnel.Components

// Filled button. Inside a CommonMinFilledButtonTheme it is compact: 8 px side padding, none at top and
// bottom, a tap target of its own size and the compact density's minimum of 56 by 32. `tonal` draws it in secondaryContainer with an
// onSecondaryContainer label, for the less prominent action of a pair.
Item {
    id: root
    property string text
    property bool tonal: false
    property bool compact: false
    readonly property color contentColor: root.tonal ? Theme.onSecondaryContainer : Theme.onPrimary
    signal pressed()

    implicitWidth: root.compact ? Math.max(56, label.implicitWidth + 16) : label.implicitWidth + 48
    implicitHeight: root.compact ? Math.max(label.implicitHeight, 32) : 40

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
        color: root.tonal ? Theme.secondaryContainer : Theme.primary
    }
    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: root.contentColor
        opacity: tap.pressed ? 0.12 : hover.hovered ? 0.08 : 0
    }
    Text {
        id: label
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: root.text
        font: Theme.labelLarge
        color: root.contentColor
    }
    HoverHandler { id: hover }
    // Through the tap gate: a button on a row or card acts alone, not the row with it.
    TopmostTapHandler {
        id: tap
        onActivated: root.pressed()
    }
}
