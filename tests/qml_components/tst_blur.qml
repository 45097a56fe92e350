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

    // Red while 80 wide, blue when narrower: a layout that follows its width only once two frames have
    // been drawn at the new width (the shell publishes its size after the frame that measured it, and
    // switches between the rail and the bottom bar only then).
    Component {
        id: lateLayoutComponent
        Item {
            id: late
            width: 80
            height: 40
            property bool narrow: false
            property int framesToWait: 0
            onWidthChanged: late.framesToWait = 2
            Rectangle { anchors.fill: parent; color: late.narrow ? "#0000ff" : "#ff0000" }
            Connections {
                target: late.Window.window
                enabled: late.framesToWait > 0
                function onFrameSwapped() {
                    if (--late.framesToWait === 0)
                        late.narrow = late.width < 80
                }
            }
        }
    }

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

    // After a resize the picture follows the source until it rests: a backdrop taken only when the
    // size changed kept the layout the window had before the resize.
    function test_aResizeShowsTheLayoutThatFollowsIt() {
        const source = createTemporaryObject(lateLayoutComponent, this)
        const s = createTemporaryObject(snapshotComponent, this, { source: source })
        tryCompare(s, "ready", true, 30000)
        tryVerify(() => grabImage(s).pixel(20, 20).r > 0.95, 30000, "red before the resize")
        // The backdrop and what it shows change size together, as both fill the window.
        source.width = 60
        s.width = 60
        tryVerify(() => source.narrow, 30000, "the late layout followed")
        tryVerify(() => {
            const p = grabImage(s).pixel(20, 20)
            return p.b > 0.95 && p.r < 0.05
        }, 30000, "the picture shows the layout after the resize")
    }

    // New theme colours repaint the source: the picture takes them too (the sign-in stage's blurred
    // terminal kept the old theme's colours after its theme button switched them).
    Component {
        id: themedComponent
        Rectangle { width: 80; height: 40; color: Theme.onSurface }
    }
    function test_aThemeSwitchShowsTheNewColours() {
        const wasDark = Theme.dark
        Theme.dark = false
        const source = createTemporaryObject(themedComponent, this)
        const s = createTemporaryObject(snapshotComponent, this, { source: source })
        tryCompare(s, "ready", true, 30000)
        tryVerify(() => grabImage(s).pixel(40, 20).r < 0.5, 30000, "dark text colour in light mode")
        Theme.dark = true
        tryVerify(() => grabImage(s).pixel(40, 20).r > 0.5, 30000, "light text colour in dark mode")
        Theme.dark = wasDark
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
