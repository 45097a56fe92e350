import QtQuick
import QtTest
import Varnel.Components

// The disabled look on the window's own pixels: grey and lighter by the colour matrix, alpha kept, the
// background under see-through parts untouched, the content's state and input kept. It runs offscreen
// (software scene graph: the greyed picture) and, as a second CTest entry, under Xvfb with OpenGL
// (the shader), where `requireShaderScene` insists on the shader path.
TestCase {
    id: tc
    name: "DisabledMask"
    visible: true
    when: windowShown
    width: 200
    height: 100

    Rectangle {
        // A red ground shows whether see-through parts of the content stay untouched.
        width: 200
        height: 100
        color: "#ff0000"
    }

    Component {
        id: maskComponent
        DisabledMask {
            id: mask
            property alias swatchColor: first.color
            property int taps: 0
            property alias input: input
            x: 10
            y: 10
            Row {
                Rectangle { id: first; width: 20; height: 20; color: "#ff0000" }
                Rectangle { width: 20; height: 20; color: "#00ff00" }
                Rectangle { width: 20; height: 20; color: "#6496c8" }
                Rectangle { width: 20; height: 20; color: "#ffffff" }
                Rectangle { width: 20; height: 20; color: "#800000ff" }
                Item { width: 20; height: 20 } // nothing drawn: the ground shows through
                Rectangle {
                    width: 20
                    height: 20
                    color: "#000000"
                    TapHandler { onTapped: mask.taps++ }
                }
                TextInput { id: input; width: 40; height: 20; color: "white" }
            }
        }
    }

    // The pixel at (x, y) of the window, as 0..255 channels.
    function pixel(x, y) {
        const c = grabImage(tc).pixel(x, y)
        return [Math.round(c.r * 255), Math.round(c.g * 255), Math.round(c.b * 255)]
    }
    function near(a, b) {
        return Math.abs(a[0] - b[0]) <= 1 && Math.abs(a[1] - b[1]) <= 1 && Math.abs(a[2] - b[2]) <= 1
    }
    function swatch(i) { return Qt.point(10 + 20 * i + 10, 20) }
    function expectSwatch(i, rgb, message) {
        const p = swatch(i)
        tryVerify(() => near(pixel(p.x, p.y), rgb), 3000, message + ": " + pixel(p.x, p.y) + " is not " + rgb)
    }
    function makeMask() {
        const m = createTemporaryObject(maskComponent, tc)
        waitForRendering(m)
        if (typeof requireShaderScene !== "undefined" && requireShaderScene)
            verify(!m.softwareScene, "the shader path runs")
        return m
    }

    function test_colourMatrix_data() {
        // Each channel becomes 0.2126 R + 0.7152 G + 0.0722 B + 30 of the straight colour; half-transparent
        // blue (48 at alpha 128) lies over the red ground: 48 × 0.502 + 255 × 0.498 in red.
        return [
            { tag: "red", i: 0, plain: [255, 0, 0], greyed: [84, 84, 84] },
            { tag: "green", i: 1, plain: [0, 255, 0], greyed: [212, 212, 212] },
            { tag: "a mixed colour", i: 2, plain: [100, 150, 200], greyed: [173, 173, 173] },
            { tag: "white stays white", i: 3, plain: [255, 255, 255], greyed: [255, 255, 255] },
            { tag: "half-transparent blue", i: 4, plain: [127, 0, 128], greyed: [151, 24, 24] },
            { tag: "nothing drawn: the ground", i: 5, plain: [255, 0, 0], greyed: [255, 0, 0] },
            { tag: "black", i: 6, plain: [0, 0, 0], greyed: [30, 30, 30] },
        ]
    }
    function test_colourMatrix(data) {
        const m = makeMask()
        expectSwatch(data.i, data.plain, "not disabled: unchanged")
        m.disabled = true
        expectSwatch(data.i, data.greyed, "disabled")
        m.disabled = false
        expectSwatch(data.i, data.plain, "enabled again")
    }

    function test_contentKeepsItsStateAndInput() {
        const m = makeMask()
        m.input.forceActiveFocus()
        keyClick("a")
        const box = findChild(m, "maskBox")
        const inputBefore = m.input
        m.disabled = true
        waitForRendering(m)
        // The same items, still taking taps and keys while greyed.
        compare(m.input, inputBefore)
        compare(m.input.text, "a")
        mouseClick(tc, 10 + 6 * 20 + 10, 20)
        compare(m.taps, 1)
        keyClick("b")
        compare(m.input.text, "ab")
        m.disabled = false
        waitForRendering(m)
        compare(m.input.text, "ab")
        verify(m.input.activeFocus)
        compare(findChild(m, "maskBox"), box)
    }

    function test_followsTheContentWhileDisabled() {
        const m = makeMask()
        m.disabled = true
        expectSwatch(0, [84, 84, 84], "red greyed")
        m.swatchColor = "#0000ff"
        expectSwatch(0, [48, 48, 48], "the new blue greyed")
    }
}
