import QtQuick
import Varnel.Components

// A floating button of the profiles page, in the colours of every floating button of the client
// (primary container): 58 high, corner radius 18, a soft shadow, an icon
// of 20 and its label on one line, cut with an ellipsis at `maxLabelWidth`.
Item {
    id: button
    property string icon
    property string label
    property real maxLabelWidth: 300
    signal pressed()

    width: content.width + 36
    height: 58
    activeFocusOnTab: true

    ElevationShadow {
        // The shadow of an elevation of 6: soft, a little below.
        x: -blur
        y: 3 - blur
        width: parent.width + 2 * blur
        height: parent.height + 2 * blur
        radius: 18
        blur: 8
        color: Theme.alpha(Theme.shadow, 70)
    }
    Rectangle {
        anchors.fill: parent
        radius: 18
        color: Theme.primaryContainer
        Rectangle {
            anchors.fill: parent
            radius: 18
            color: Theme.onPrimaryContainer
            opacity: tap.pressed ? 0.12 : hover.hovered ? 0.08 : 0
        }
    }
    Row {
        id: content
        x: 18
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: button.icon
            size: 20
            color: Theme.onPrimaryContainer
        }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, button.maxLabelWidth)
            text: button.label
            elide: Text.ElideRight
            maximumLineCount: 1
            font: Theme.labelLarge
            color: Theme.onPrimaryContainer
        }
    }
    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        id: tap
        onTapped: button.pressed()
    }
    Keys.onSpacePressed: button.pressed()
    Keys.onReturnPressed: button.pressed()
}
