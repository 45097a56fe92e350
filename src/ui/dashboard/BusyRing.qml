import QtQuick
import QtQuick.Shapes
import Varnel.Components

// A small turning arc in a given colour (the library's loading indicator is drawn in the primary
// colour only; the connecting button needs it on the primary colour).
Item {
    id: root
    property color color: Theme.primary
    property real strokeWidth: 3

    AnimationController {
        id: turn
        duration: 1000
    }
    // It turns only while it shows: hidden, its turning would keep the window drawing every frame.
    onVisibleChanged: root.visible ? turn.repeat(false) : turn.stop()
    Component.onCompleted: if (root.visible) turn.repeat(false)

    Shape {
        anchors.fill: parent
        rotation: 360 * turn.value
        antialiasing: true
        layer.enabled: true
        layer.samples: 4
        ShapePath {
            strokeColor: root.color
            strokeWidth: root.strokeWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: root.width / 2
                centerY: root.height / 2
                radiusX: Math.max(0, (root.width - root.strokeWidth) / 2)
                radiusY: radiusX
                startAngle: 0
                sweepAngle: 270
            }
        }
    }
}
