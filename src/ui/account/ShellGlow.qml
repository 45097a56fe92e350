import QtQuick
import QtQuick.Shapes

// A soft round glow: a circle filled with a radial gradient from the colour to fully transparent. It
// takes no pointer input.
Item {
    id: glow
    property real diameter: 300
    property color color: "white"
    width: diameter
    height: diameter
    enabled: false

    Shape {
        anchors.fill: parent
        ShapePath {
            strokeWidth: -1
            strokeColor: "transparent"
            fillGradient: RadialGradient {
                centerX: glow.diameter / 2
                centerY: glow.diameter / 2
                centerRadius: glow.diameter / 2
                focalX: centerX
                focalY: centerY
                GradientStop { position: 0; color: glow.color }
                GradientStop { position: 1; color: Qt.rgba(glow.color.r, glow.color.g, glow.color.b, 0) }
            }
            startX: 0
            startY: glow.diameter / 2
            PathArc { x: glow.diameter; y: glow.diameter / 2; radiusX: glow.diameter / 2; radiusY: glow.diameter / 2 }
            PathArc { x: 0; y: glow.diameter / 2; radiusX: glow.diameter / 2; radiusY: glow.diameter / 2 }
        }
    }
}
