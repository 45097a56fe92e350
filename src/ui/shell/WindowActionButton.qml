import QtQuick
import Varnel.Shell
import Varnel.Components

// A title-bar button: 34 by 28, corners of 8, a background only while hovered.
Item {
    id: button
    property string icon
    property real iconSize: 18
    property color hoverColor: Theme.alpha(Theme.surfaceContainerHighest, 191)
    property color iconColor: Theme.onSurfaceVariant
    signal pressed()

    width: 34
    height: 28

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: hover.hovered || tap.pressed ? button.hoverColor : "transparent"
    }
    Icon {
        anchors.centerIn: parent
        name: button.icon
        size: button.iconSize
        color: button.iconColor
    }
    HoverHandler { id: hover }
    TapHandler {
        id: tap
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: button.pressed()
    }
}
