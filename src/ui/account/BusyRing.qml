import QtQuick

// A small turning arc: the progress ring of busy buttons and panels.
Item {
    id: ring
    property color color: "gray"
    property real lineWidth: 2
    implicitWidth: 18
    implicitHeight: 18

    Canvas {
        id: canvas
        anchors.fill: parent
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.strokeStyle = ring.color
            ctx.lineWidth = ring.lineWidth
            ctx.lineCap = "round"
            const r = Math.min(width, height) / 2 - ring.lineWidth
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, r, 0, Math.PI * 1.5)
            ctx.stroke()
        }
        Connections {
            target: ring
            function onColorChanged() { canvas.requestPaint() }
        }
    }
    RotationAnimator on rotation {
        running: ring.visible
        from: 0
        to: 360
        duration: 900
        loops: Animation.Infinite
    }
}
