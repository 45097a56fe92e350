import QtQuick
import Varnel.Components

// Indeterminate linear progress bar, 4 high: a primary bar runs across a secondaryContainer track
// once every 1.8 s while `running`.
Item {
    id: root
    property bool running: visible
    implicitHeight: 4
    clip: true

    AnimationController {
        id: ctl
        duration: 1800
    }
    onRunningChanged: root.running ? ctl.repeat(false) : ctl.stop()
    Component.onCompleted: if (root.running) ctl.repeat(false)

    readonly property real head: Curves.transform("legacy", Math.min(1, ctl.value / 0.75))
    readonly property real tail: Curves.transform("legacy", Math.max(0, (ctl.value - 0.25) / 0.75))

    Rectangle {
        anchors.fill: parent
        color: Theme.secondaryContainer
    }
    Rectangle {
        x: root.tail * root.width
        width: Math.max(0, (root.head - root.tail) * root.width)
        height: root.height
        radius: 2
        color: Theme.primary
    }
}
