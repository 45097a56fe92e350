import QtQuick
import Varnel.Components

// Text button: label in labelLarge and the primary colour (or `color`), a state layer on hover and
// press, 40 high with 12 of side padding. Space and Enter press it while it has focus.
Item {
    id: root
    property string text
    property color color: Theme.primary
    signal pressed()

    implicitWidth: Math.max(48, label.implicitWidth + 24)
    implicitHeight: 40
    activeFocusOnTab: root.enabled
    opacity: root.enabled ? 1 : 0.38

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: root.color
        opacity: !root.enabled ? 0 : tap.pressed ? 0.12 : (hover.hovered || root.activeFocus) ? 0.08 : 0
    }
    Text {
        id: label
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: root.text
        font: Theme.labelLarge
        color: root.color
    }
    HoverHandler {
        id: hover
        enabled: root.enabled
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        // Exclusive, so a row or card around the control does not take the same tap.
        gesturePolicy: TapHandler.ReleaseWithinBounds
        id: tap
        enabled: root.enabled
        onTapped: root.pressed()
    }
    Keys.onSpacePressed: if (root.enabled) root.pressed()
    Keys.onReturnPressed: if (root.enabled) root.pressed()
}
