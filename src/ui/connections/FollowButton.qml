import QtQuick
import Varnel.Components

// The floating button of the live lists: a block symbol while the list follows new entries, a
// to-the-top symbol (a bar over an upward arrow) while it does not; the two swap with a fade, rotate
// and scale. Pressing it asks to flip the follow flag.
Item {
    id: root
    property bool following: true
    signal toggled()

    objectName: "followButton"
    implicitWidth: 56
    implicitHeight: 56

    ElevationShadow {
        x: -blur
        y: -blur
        width: parent.width + 2 * blur
        height: parent.height + 2 * blur
        radius: 16
        blur: 8
        color: Theme.alpha(Theme.shadow, 70)
    }
    Rectangle {
        anchors.fill: parent
        radius: 16
        color: Theme.primaryContainer
        Rectangle {
            anchors.fill: parent
            radius: 16
            color: Theme.onPrimaryContainer
            opacity: tap.pressed ? 0.12 : hover.hovered ? 0.08 : 0
        }
        FadeRotationScaleBox {
            anchors.centerIn: parent
            key: root.following
            sourceComponent: root.following ? followingIcon : stoppedIcon
        }
    }
    Component {
        id: followingIcon
        Icon {
            objectName: "followingIcon"
            name: "block"
            size: 24
            color: Theme.onPrimaryContainer
        }
    }
    Component {
        id: stoppedIcon
        Icon {
            objectName: "toTopIcon"
            name: "vertical_align_top"
            size: 24
            color: Theme.onPrimaryContainer
        }
    }
    HoverHandler { id: hover }
    TapHandler {
        id: tap
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: root.toggled()
    }
}
