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

    // A vertical fade: nothing above the start, everything below the end (the sign-in stage's blurred
    // terminal shows only over its lower part).
    function test_verticalMaskFadesTheTopAway() {
        const source = createTemporaryObject(sourceComponent, this)
        const s = createTemporaryObject(snapshotComponent, this,
                                        { source: source, maskStart: 0.25, maskEnd: 0.75 })
        tryCompare(s, "ready", true, 5000)
        wait(20)
        const image = grabImage(s)
        // Over the window's white ground: white where the fade hides the red, red where it shows.
        const top = image.pixel(10, 2)
        verify(top.g > 0.95 && top.b > 0.95, "top " + top)
        const bottom = image.pixel(10, 38)
        verify(bottom.r > 0.95 && bottom.g < 0.05, "bottom " + bottom)
        const middle = image.pixel(10, 20)
        verify(middle.g > 0.2 && middle.g < 0.8, "middle " + middle)
    }
}
