import QtQuick
import QtTest
import Varnel.Components

TestCase {
    id: testCase
    name: "ChartsAndPalette"
    visible: true
    when: windowShown
    width: 600
    height: 400

    Component { id: donutComponent; DonutChart { width: 100; height: 100; strokeWidth: 10 } }
    Component { id: lineComponent; LineChart { width: 200; height: 100; duration: 300 } }
    Component { id: paletteComponent; ColorPalette { width: 250; height: 250 } }
    Component { id: controllerComponent; ColorController {} }
    Component { id: svgComponent; ThemeAwareSvg {} }
    // The palette in a view that scrolls vertically (a dialog taller than the window).
    Component {
        id: scrolledPalette
        Flickable {
            width: 300
            height: 300
            contentHeight: 900
            property alias palette: inner
            ColorPalette { id: inner; y: 20; width: 250; height: 250 }
        }
    }

    function test_donutDrawsNothingWithoutRoom_data() {
        return [
            { tag: "fits", w: 100, h: 100, arcs: 2 },
            { tag: "sideTwiceStroke", w: 20, h: 100, arcs: 0 },
            { tag: "zero", w: 0, h: 0, arcs: 0 },
            { tag: "gapsLeaveNoRoom", w: 21, h: 21, arcs: 2, entries: 3, expected: 0 }
        ]
    }
    function test_donutDrawsNothingWithoutRoom(data) {
        const d = createTemporaryObject(donutComponent, testCase, { width: data.w, height: data.h })
        const entries = []
        for (let i = 0; i < (data.entries ?? 2); ++i)
            entries.push({ value: i + 1, color: "red" })
        d.entries = entries
        compare(d.arcCount(), data.expected ?? data.arcs)
        waitForRendering(d) // painting such a chart must not fail
    }

    function test_donutTransitionIsGeometric() {
        const d = createTemporaryObject(donutComponent, testCase, { duration: 300 })
        d.entries = [ { value: 3, color: "red" } ]
        d.entries = [ { value: 399, color: "red" } ]
        AnimationClock.advance(150)
        fuzzyCompare(d.currentWeights()[0], Math.sqrt(4 * 400) + 1, 1e-6)
        AnimationClock.advance(200)
        fuzzyCompare(d.currentWeights()[0], 400 + 1, 1e-6)
    }

    function test_lineChartTakesOnlyNewLists() {
        const c = createTemporaryObject(lineComponent, testCase)
        const first = [[0, 0], [1, 10], [2, 5]]
        c.points = first
        compare(c.renderedPoints().length, 3)
        first.push([3, 20])
        c.points = first // the same list object: ignored
        compare(c.renderedPoints().length, 3)
        c.points = [[0, 10], [1, 0], [2, 5]]
        AnimationClock.advance(150)
        const mid = c.renderedPoints()
        fuzzyCompare(mid[0].y, 70 - 0.5 * 70, 1e-6) // half-way between the bottom and the top line
        AnimationClock.advance(200)
        fuzzyCompare(c.renderedPoints()[0].y, 0, 1e-6)
    }

    function test_paletteRegionsAndClamping() {
        const ctl = createTemporaryObject(controllerComponent, testCase, { color: Qt.rgba(1, 0, 0, 0) })
        const p = createTemporaryObject(paletteComponent, testCase, { controller: ctl })
        // Between the square and the ring: nothing changes, not even while dragging on.
        mousePress(p, 125 + 100, 125)
        mouseMove(p, 125, 125, -1, Qt.LeftButton)
        mouseRelease(p, 125, 125)
        compare(ctl.color, Qt.rgba(1, 0, 0, 0))
        // On the ring straight below the centre: hue 90; the alpha of the controller carries over.
        mouseClick(p, 125, 125 + 115)
        fuzzyCompare(p.hue, 90, 1e-6)
        compare(ctl.color.a, 0)
        // Pressed in the square and dragged out of its top-left: held at saturation 0, value 1.
        mousePress(p, 125, 125)
        mouseMove(p, 2, 2, -1, Qt.LeftButton)
        mouseRelease(p, 2, 2)
        compare(p.saturation, 0)
        compare(p.value, 1)
    }

    // A vertical drag that starts in the square stays the palette's inside a view that scrolls: the
    // value follows the pointer to the bottom and the view does not move.
    function test_paletteKeepsAVerticalDragInsideAScrollingView() {
        const ctl = createTemporaryObject(controllerComponent, testCase, { color: Qt.rgba(1, 0, 0, 1) })
        const f = createTemporaryObject(scrolledPalette, testCase)
        const p = f.palette
        p.controller = ctl
        mousePress(p, 125, 100)
        for (let y = 110; y <= 200; y += 10)
            mouseMove(p, 125, y, -1, Qt.LeftButton)
        mouseMove(p, 125, 245, -1, Qt.LeftButton)
        compare(f.contentY, 0, "the view did not scroll")
        compare(p.value, 0, "the drag reached the bottom of the square")
        mouseRelease(p, 125, 245)
    }

    function test_illustrationsRecolourAndReportMissingAssets() {
        const names = ["proxy", "rule", "script", "connection", "log", "profile", "data"]
        for (const n of names) {
            const s = createTemporaryObject(svgComponent, testCase, {
                assetName: ":/assets/images/empty/" + n + ".svg", primary: "#123456"
            })
            compare(s.status, ThemeAwareSvg.Ready, n)
            verify(s.recoloredText().indexOf("#123456") >= 0, n)
            verify(s.recoloredText().indexOf("#6750A4") < 0, n)
        }
        const missing = createTemporaryObject(svgComponent, testCase, { assetName: ":/assets/images/empty/none.svg" })
        compare(missing.status, ThemeAwareSvg.Error)
    }
}
