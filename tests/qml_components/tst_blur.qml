import QtQuick
import QtTest
import Varnel.Components

TestCase {
    name: "BlurredSnapshot"
    visible: true
    when: windowShown
    width: 200
    height: 100

    // Red on the left half, blue on the right.
    Component {
        id: sourceComponent
        Item {
            width: 80
            height: 40
            Rectangle { width: 40; height: 40; color: "#ff0000" }
            Rectangle { x: 40; width: 40; height: 40; color: "#0000ff" }
        }
    }
    Component { id: snapshotComponent; BlurredSnapshot { width: 80; height: 40; y: 50 } }

    function test_usesTheThemeFilter() {
        compare(Theme.commonFilter.sigmaX, 5)
        compare(Theme.commonFilter.sigmaY, 5)
        compare(Theme.commonFilter.edges, "mirror")
        const s = createTemporaryObject(snapshotComponent, this)
        compare(s.sigmaX, 5)
        compare(s.sigmaY, 5)
    }

    function test_blursTheSourceAndKeepsItsEdges() {
        const source = createTemporaryObject(sourceComponent, this)
        const s = createTemporaryObject(snapshotComponent, this, { source: source })
        tryCompare(s, "ready", true, 5000)
        wait(20)
        const image = grabImage(s)
        // Mirrored edges: the outer columns keep their colour and stay opaque.
        const left = image.pixel(0, 20)
        verify(left.r > 0.95 && left.b < 0.05 && left.a > 0.99, "left edge " + left)
        const right = image.pixel(79, 20)
        verify(right.b > 0.95 && right.r < 0.05 && right.a > 0.99, "right edge " + right)
        // Across the border the two colours mix.
        const middle = image.pixel(40, 20)
        verify(middle.r > 0.2 && middle.b > 0.2, "border " + middle)
    }
}
