import QtQuick
import Varnel.App
import Varnel.Components

// The dashboard's floating button: play while the proxy is stopped, pause and the run time while it
// runs. A press flips the look at once and the start or stop follows after a quiet period; the look
// also follows starts and stops from elsewhere, and comes back to the real state after a call that
// failed. Hidden while no profile exists.
Item {
    id: root
    readonly property var model: App.dashboard.startButton
    // The ease-out-back curve overshoots 1 shortly before it settles.
    readonly property real progress: Curves.transform("easeOutBack", ctl.value)
    readonly property real textBoxWidth: (template.advanceWidth + 16) * Math.max(0, root.progress)
    readonly property alias controller: ctl

    objectName: "startButton"
    visible: root.model.shown
    implicitWidth: Math.max(56, Math.min(200, 56 + root.textBoxWidth))
    implicitHeight: 56
    width: implicitWidth
    height: implicitHeight

    TextMetrics {
        id: template
        font: DashboardStyle.runTime
        text: "00:00:00"
    }
    AnimationController {
        id: ctl
        duration: 200
        Component.onCompleted: ctl.value = root.model.running ? 1 : 0
    }
    function updateController() {
        if (root.model.running && root.visible)
            ctl.forward()
        else
            ctl.reverse()
    }
    Connections {
        target: root.model
        function onRunningChanged() { Qt.callLater(root.updateController) }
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
        antialiasing: true

        Rectangle {
            anchors.fill: parent
            radius: 16
            color: Theme.onPrimaryContainer
            opacity: tap.pressed ? 0.12 : hover.hovered ? 0.08 : 0
        }
        Item {
            id: iconBox
            width: 56
            height: 56
            Icon {
                objectName: "playIcon"
                anchors.centerIn: parent
                name: "play_arrow"
                size: 24
                color: Theme.onPrimaryContainer
                opacity: 1 - Math.min(1, Math.max(0, root.progress))
                rotation: 90 * Math.min(1, Math.max(0, root.progress))
            }
            Icon {
                objectName: "pauseIcon"
                anchors.centerIn: parent
                name: "pause"
                size: 24
                color: Theme.onPrimaryContainer
                opacity: Math.min(1, Math.max(0, root.progress))
                rotation: -90 * (1 - Math.min(1, Math.max(0, root.progress)))
            }
        }
        Item {
            x: 56
            width: Math.max(0, root.width - 56)
            height: 56
            clip: true
            Text {
                textFormat: Text.PlainText
                objectName: "runTimeText"
                anchors.verticalCenter: parent.verticalCenter
                text: root.model.runTimeText
                font: DashboardStyle.runTime
                color: Theme.onPrimaryContainer
                maximumLineCount: 1
            }
        }
    }
    HoverHandler { id: hover }
    TapHandler {
        id: tap
        objectName: "startTap"
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: root.model.press()
    }
}
