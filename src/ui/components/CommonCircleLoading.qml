import QtQuick
import Varnel.Components

// Busy indicator: a star in the primary colour that turns once every 3 s while its points swell from
// 3 to 9 and back (1 s each way), while it is visible. It paints in a layer of its own.
Item {
    id: root
    implicitWidth: 24
    implicitHeight: 24
    readonly property real points: 3 + 6 * Curves.transform("easeInOut", pointsCtl.value)
    readonly property real turn: rotateCtl.value
    readonly property alias rotateController: rotateCtl
    readonly property alias pointsController: pointsCtl

    AnimationController {
        id: rotateCtl
        duration: 3000
    }
    AnimationController {
        id: pointsCtl
        duration: 1000
    }
    // It turns only while it shows. A hidden one (waiting on a page for work to start, or on a page
    // behind another) would otherwise change every frame and keep the whole window drawing.
    function sync() {
        if (root.visible) {
            if (!rotateCtl.running)
                rotateCtl.repeat(false)
            if (!pointsCtl.running)
                pointsCtl.repeat(true)
        } else {
            rotateCtl.stop()
            pointsCtl.stop()
        }
    }
    onVisibleChanged: sync()
    Component.onCompleted: sync()

    StarItem {
        id: star
        objectName: "star"
        anchors.fill: parent
        points: root.points
        color: Theme.primary
        rotation: root.turn * 360
        layer.enabled: true
        layer.smooth: true
    }
}
