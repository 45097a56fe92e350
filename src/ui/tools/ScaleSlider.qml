import QtQuick
import QtQuick.Templates as T
import Varnel.Components

// The text-scale slider in the current design's look: a 16-high track split around a 4-wide, 44-high
// handle (2 wide while pressed or focused) with a gap on each side, a stop mark at the end of the
// track, and the value's label above the handle while it is dragged.
T.Slider {
    id: root
    property string label

    implicitWidth: 200
    implicitHeight: 44
    padding: 0

    readonly property real gap: 6
    readonly property real handleWidth: root.pressed || root.visualFocus ? 2 : 4
    readonly property real handleX: root.leftPadding + root.visualPosition * (root.availableWidth - 4) + (4 - root.handleWidth) / 2
    readonly property color activeColor: root.enabled ? Theme.primary : Theme.alpha(Theme.onSurface, 97)
    readonly property color inactiveColor: root.enabled ? Theme.secondaryContainer : Theme.alpha(Theme.onSurface, 31)

    background: Item {
        x: root.leftPadding
        y: root.topPadding + (root.availableHeight - 16) / 2
        width: root.availableWidth
        height: 16

        Rectangle {
            objectName: "activeTrack"
            width: Math.max(0, root.handleX - root.leftPadding - root.gap)
            height: parent.height
            radius: 8
            color: root.activeColor
            visible: width > 0
        }
        Rectangle {
            objectName: "inactiveTrack"
            x: root.handleX - root.leftPadding + root.handleWidth + root.gap
            width: Math.max(0, parent.width - x)
            height: parent.height
            radius: 8
            color: root.inactiveColor
            visible: width > 0
            Rectangle {
                width: 4
                height: 4
                radius: 2
                anchors.right: parent.right
                anchors.rightMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                color: root.enabled ? Theme.onSecondaryContainer : Theme.alpha(Theme.onSurface, 97)
                visible: parent.width > 12
            }
        }
    }

    handle: Item {
        x: root.handleX
        y: root.topPadding + (root.availableHeight - 44) / 2
        width: root.handleWidth
        height: 44

        // The state layer around the handle while it is hovered, dragged or focused.
        Rectangle {
            anchors.centerIn: parent
            width: 40
            height: 40
            radius: 20
            color: Theme.primary
            opacity: !root.enabled ? 0 : (root.pressed || root.visualFocus) ? 0.10 : root.hovered ? 0.08 : 0
        }
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: root.enabled ? Theme.primary : Theme.alpha(Theme.onSurface, 97)
        }
        Rectangle {
            objectName: "valueIndicator"
            visible: root.pressed && root.label !== ""
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.top
            anchors.bottomMargin: 4
            width: indicatorText.implicitWidth + 24
            height: indicatorText.implicitHeight + 16
            radius: height / 2
            color: Theme.inverseSurface
            Text {
                id: indicatorText
                textFormat: Text.PlainText
                anchors.centerIn: parent
                text: root.label
                font: Theme.labelLarge
                color: Theme.onInverseSurface
            }
        }
    }
}
