import QtQuick
import QtQuick.Shapes

// Covers what lies outside a card's rounded corner in the colour behind the card and draws the card's
// outline along the curve, so content that runs to the card's edge (the speed line's fill) takes the
// card's rounded shape. `corner`: "bottomLeft" or "bottomRight"; the item is radius × radius and sits
// in that corner of the card.
Shape {
    id: root
    property string corner: "bottomLeft"
    property real radius: 14
    property color backdrop: "transparent"
    property color outline: "transparent"
    readonly property bool atLeft: root.corner === "bottomLeft"

    width: root.radius
    height: root.radius
    antialiasing: true
    layer.enabled: true
    layer.samples: 4

    // The part outside the curve, in the backdrop's colour.
    ShapePath {
        strokeWidth: -1
        fillColor: root.backdrop
        startX: root.atLeft ? 0 : root.radius
        startY: 0
        PathLine { x: root.atLeft ? 0 : root.radius; y: root.radius }
        PathLine { x: root.atLeft ? root.radius : 0; y: root.radius }
        PathArc {
            x: root.atLeft ? 0 : root.radius
            y: 0
            radiusX: root.radius
            radiusY: root.radius
            direction: root.atLeft ? PathArc.Clockwise : PathArc.Counterclockwise
        }
    }
    // The outline along the curve.
    ShapePath {
        strokeColor: root.outline
        strokeWidth: 1
        fillColor: "transparent"
        startX: root.atLeft ? 0.5 : root.radius - 0.5
        startY: 0
        PathArc {
            x: root.atLeft ? root.radius : 0
            y: root.radius - 0.5
            radiusX: root.radius - 0.5
            radiusY: root.radius - 0.5
            direction: root.atLeft ? PathArc.Counterclockwise : PathArc.Clockwise
        }
    }
}
