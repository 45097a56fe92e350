import QtQuick
import QtQuick.Shapes
import Varnel.Components

// The busy mark of a delay under test: an open ring of stroke 2 in the primary colour, turning once
// a second. At the size of a delay line (about 16) the library's swelling star reads as a blot; the
// ring stays legible. The ring is drawn once, only its rotation runs.
Item {
    id: root
    readonly property real strokeWidth: 2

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
            strokeColor: Theme.primary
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
