import QtQuick
import QtTest
import Varnel.Components

TestCase {
    id: testCase
    name: "CommonTabBar"
    visible: true
    when: windowShown
    width: 600
    height: 300

    Component {
        id: barComponent
        CommonTabBar {
            x: 20
            y: 60
            groupValue: "b"
            model: [ { value: "a", label: "Alpha" }, { value: "b", label: "Beta" }, { value: "c", label: "Gamma" } ]
        }
    }
    SignalSpy { id: spy; signalName: "valueChanged" }

    function makeBar() {
        const bar = createTemporaryObject(barComponent, testCase)
        spy.target = bar
        spy.clear()
        waitForRendering(bar)
        AnimationClock.advance(1000)
        return bar
    }
    function labelOf(bar, i) {
        for (let k = 0; k < bar.row.children.length; ++k) {
            const c = bar.row.children[k]
            if (c.modelData !== undefined && c.index === i)
                return findChild(c, "segmentLabel")
        }
        return null
    }
    function at(bar, i) {
        const r = bar.row.segmentRect(i)
        return Qt.point(bar.row.x + r.x + r.width / 2, bar.row.y + r.y + r.height / 2)
    }

    function test_equalSegmentsAndRestingThumb() {
        const bar = makeBar()
        const w = bar.row.segmentWidth
        compare(bar.row.segmentRect(1).x, w + 1)
        const thumb = bar.row.thumbRect
        compare(thumb.x, w + 1 - 1)
        compare(thumb.width, w + 2)
        compare(bar.row.height, 28)
    }

    function test_tapReportsWithoutMovingTheThumb() {
        const bar = makeBar()
        const p = at(bar, 2)
        mousePress(bar, p.x, p.y)
        compare(bar.row.pressed, 2)
        mouseRelease(bar, p.x, p.y)
        compare(spy.count, 1)
        compare(spy.signalArguments[0][0], "c")
        compare(bar.row.highlighted, 1)
        bar.groupValue = "c" // the owner passes it back: now the thumb springs
        verify(bar.row.thumbMoving)
        AnimationClock.advance(600)
        verify(!bar.row.thumbMoving)
        compare(bar.row.thumbRect.x, bar.row.segmentRect(2).x - 1)
    }

    function test_tapOnTheThumbReportsNothing() {
        const bar = makeBar()
        const p = at(bar, 1)
        mousePress(bar, p.x, p.y)
        verify(bar.row.thumbDragging)
        AnimationClock.advance(600)
        fuzzyCompare(bar.row.thumbScale, 0.95, 0.002)
        mouseRelease(bar, p.x, p.y)
        AnimationClock.advance(600)
        fuzzyCompare(bar.row.thumbScale, 1.0, 0.002)
        compare(spy.count, 0)
    }

    function test_pressDragReleaseMovesTheThumbAndReports() {
        const bar = makeBar()
        const from = at(bar, 2), to = at(bar, 0)
        mousePress(bar, from.x, from.y)
        for (let s = 1; s <= 5; ++s)
            mouseMove(bar, from.x + (to.x - from.x) * s / 5, from.y, -1, Qt.LeftButton)
        compare(bar.row.pressed, 0)
        compare(bar.row.highlighted, 1)
        mouseRelease(bar, to.x, to.y)
        compare(bar.row.highlighted, 0)
        compare(spy.count, 1)
        compare(spy.signalArguments[0][0], "a")
    }

    function test_thumbDragReportsOnceAtTheRelease() {
        const bar = makeBar()
        const from = at(bar, 1), to = at(bar, 2)
        mousePress(bar, from.x, from.y)
        for (let s = 1; s <= 5; ++s)
            mouseMove(bar, from.x + (to.x - from.x) * s / 5, from.y, -1, Qt.LeftButton)
        compare(bar.row.highlighted, 2)
        verify(bar.row.thumbDragging)
        const label = findChild(bar.row.children[2], "segmentLabel")
        compare(spy.count, 0)
        mouseRelease(bar, to.x, to.y)
        compare(spy.count, 1)
        compare(spy.signalArguments[0][0], "c")
        verify(!bar.row.thumbDragging)
    }

    function test_tooFarDragReportsNothing() {
        const bar = makeBar()
        const p = at(bar, 2)
        mousePress(bar, p.x, p.y)
        mouseMove(bar, p.x + 20, p.y, -1, Qt.LeftButton)
        compare(bar.row.pressed, 2)
        mouseMove(bar, p.x + 20, p.y + 90, -1, Qt.LeftButton)
        compare(bar.row.pressed, -1)
        mouseRelease(bar, p.x + 20, p.y + 90)
        compare(spy.count, 0)
        compare(bar.row.highlighted, 1)
    }

    function test_heldPressEndsAsADrag() {
        const bar = makeBar()
        const p = at(bar, 0)
        mousePress(bar, p.x, p.y)
        // The long press takes the pointer after 500 ms; nothing outside the row shows that moment.
        // A wait ends by the clock, and its last turn of the event loop may come before the press's
        // timer is due: one more turn after it runs that timer, however late.
        wait(650)
        wait(0)
        mouseRelease(bar, p.x, p.y)
        compare(bar.row.highlighted, 0) // the thumb springs at once, unlike a tap
        compare(spy.count, 1)
    }

    // What a press shows: a segment away from the thumb fades to a fifth and back; the thumb's own
    // label shrinks with the thumb while it is held.
    function test_pressFeedbackOnTheLabels() {
        const bar = makeBar()
        const other = labelOf(bar, 0)
        const p = at(bar, 0)
        mousePress(bar, p.x, p.y)
        AnimationClock.advance(470)
        fuzzyCompare(other.opacity, 0.2, 0.01)
        mouseRelease(bar, p.x, p.y)
        AnimationClock.advance(470)
        fuzzyCompare(other.opacity, 1, 0.01)

        const own = labelOf(bar, 1)
        const q = at(bar, 1)
        mousePress(bar, q.x, q.y)
        AnimationClock.advance(600)
        fuzzyCompare(own.transform[0].xScale, 0.95, 0.005)
        compare(own.opacity, 1)
        mouseRelease(bar, q.x, q.y)
        AnimationClock.advance(600)
        fuzzyCompare(own.transform[0].xScale, 1, 0.005)
    }

    function test_fadedLabelAndNoThumbForUnknownValue() {
        const bar = makeBar()
        const label = findChild(bar.row.children[1], "segmentLabel")
        const p = at(bar, 0)
        mousePress(bar, p.x, p.y)
        AnimationClock.advance(470)
        const faded = findChild(bar.row.children[1], "segmentLabel")
        verify(faded !== null)
        mouseRelease(bar, p.x, p.y)
        bar.groupValue = "zzz"
        AnimationClock.advance(600)
        compare(bar.row.highlighted, -1)
        compare(bar.row.thumbRect.width, 0)
    }
}
