import QtQuick
import Varnel.Components

// The extended floating button of the pages: icon and label while the page's extended flag is set,
// the icon alone (56 square) while it is folded. Colours primaryContainer / onPrimaryContainer,
// corner radius 16, a soft shadow.
FloatingActionButtonExtendedBuilder {
    id: root
    property string icon: "add"
    property string label
    signal pressed()

    builder: Component {
        Item {
            id: fab
            property bool isExtended: true
            readonly property real fullWidth: 16 + 24 + 12 + text.implicitWidth + 20
            implicitWidth: fab.isExtended && root.label !== "" ? fab.fullWidth : 56
            implicitHeight: 56
            Behavior on implicitWidth { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }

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
                clip: true
                Rectangle {
                    anchors.fill: parent
                    radius: 16
                    color: Theme.onPrimaryContainer
                    opacity: tap.pressed ? 0.12 : hover.hovered ? 0.08 : 0
                }
                Icon {
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    name: root.icon
                    size: 24
                    color: Theme.onPrimaryContainer
                }
                Text {
                    id: text
                    x: 52
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.label
                    font: Theme.labelLarge
                    color: Theme.onPrimaryContainer
                    opacity: fab.width >= fab.fullWidth - 1 ? 1 : 0
                    Behavior on opacity { NumberAnimation { duration: 120 } }
                }
            }
            HoverHandler { id: hover }
            TapHandler {
                id: tap
                gesturePolicy: TapHandler.ReleaseWithinBounds
                onTapped: root.pressed()
            }
        }
    }
}
