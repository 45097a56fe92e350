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
            // Padding 16 on every side of an extended button, the label 8 after the icon.
            readonly property real fullWidth: 16 + 24 + 8 + text.implicitWidth + 16
            implicitWidth: fab.isExtended && root.label !== "" ? fab.fullWidth : 56
            implicitHeight: 56
            // Ease-out-back: the label part overshoots a little as it opens and closes.
            Behavior on implicitWidth {
                NumberAnimation {
                    duration: 200
                    easing.type: Easing.BezierSpline
                    easing.bezierCurve: [0.175, 0.885, 0.32, 1.275, 1, 1]
                }
            }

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
                    textFormat: Text.PlainText
                    x: 48
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.label
                    font: Theme.labelLarge
                    color: Theme.onPrimaryContainer
                    // Fades to 0.4 while the button folds rather than vanishing at once; the button's
                    // clip hides what lies past its edge.
                    opacity: fab.isExtended ? 1 : 0.4
                    Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.Linear } }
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
