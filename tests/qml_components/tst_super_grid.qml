import QtQuick
import QtTest
import Varnel.Components

TestCase {
    id: testCase
    name: "SuperGrid"
    visible: true
    when: windowShown
    width: 700
    height: 500

    Component {
        id: gridComponent
        SuperGrid {
            id: g
            property int updates: 0
            property var settled: []
            width: 614
            crossAxisCount: 8
            mainAxisSpacing: 14
            crossAxisSpacing: 14
            tiles: [
                { crossAxisCellCount: 4, name: "A" },
                { crossAxisCellCount: 4, name: "B" },
                { crossAxisCellCount: 4, name: "C" }
            ]
            tileDelegate: Component {
                Rectangle {
                    property var tile
                    implicitHeight: 60
                    color: "lightsteelblue"
                }
            }
            onUpdated: g.updates++
        }
    }

    function names(list) { return list.map(t => t.name) }
    function centre(grid, i) {
        const c = grid._cell(i)
        return Qt.point(c.x + c.width / 2, c.y + c.height / 2)
    }
    // Presses tile `from` and drags it in steps to the point `to` (grid coordinates).
    function dragTo(grid, from, to) {
        const p = centre(grid, from)
        mousePress(grid, p.x, p.y)
        const steps = 6
        for (let s = 1; s <= steps; ++s)
            mouseMove(grid, p.x + (to.x - p.x) * s / steps, p.y + (to.y - p.y) * s / steps, -1, Qt.LeftButton)
    }
    function makeGrid() {
        const g = createTemporaryObject(gridComponent, testCase)
        g.engine.reset()
        waitForRendering(g)
        return g
    }

    function test_createdReportsOnceAndPacksTiles() {
        const g = makeGrid()
        compare(g.updates, 1)
        compare(names(g.currentChildren), ["A", "B", "C"])
        // 8 columns of 614 with gaps of 14: pitch 78.5, tiles 300 wide.
        compare(g._cell(1).x, 314)
        compare(g._cell(2).y, 74)
        let settled = false
        g.whenSettled(v => settled = v)
        verify(!settled) // on a later turn of the event loop
        tryVerify(() => settled)
    }

    function test_dragRestReleaseReordersOnceAfterTheSpring() {
        const g = makeGrid()
        dragTo(g, 0, centre(g, 2))
        verify(g.dragging)
        compare(g.slotOrder, [0, 1, 2])
        AnimationClock.advance(300)
        compare(g.slotOrder, [1, 2, 0])
        AnimationClock.advance(300) // the others slide into place
        const p = centre(g, 2)
        mouseRelease(g, p.x, p.y)
        verify(g.dropping)
        compare(g.updates, 1)
        compare(names(g.currentChildren), ["B", "C", "A"]) // the order to be applied
        let settled = false
        g.whenSettled(v => settled = v)
        AnimationClock.advance(300)
        verify(g.dropping)
        wait(0)
        verify(!settled)
        AnimationClock.advance(3000)
        verify(!g.dropping)
        compare(g.updates, 2)
        compare(names(g.currentChildren), ["B", "C", "A"])
        compare(g._cell(0).children[0].children[0].visible, true)
        tryVerify(() => settled)
    }

    function test_quickPassOverDoesNotReorder() {
        const g = makeGrid()
        dragTo(g, 0, centre(g, 1))
        AnimationClock.advance(200)
        const c = centre(g, 2)
        for (let s = 1; s <= 4; ++s)
            mouseMove(g, c.x, c.y - 20 + 5 * s, -1, Qt.LeftButton)
        AnimationClock.advance(200)
        mouseRelease(g, c.x, c.y)
        AnimationClock.advance(3000)
        compare(g.slotOrder, [0, 1, 2])
        compare(names(g.currentChildren), ["A", "B", "C"])
        compare(g.updates, 2) // the tile still springs back and the list is reported
        AnimationClock.advance(1000) // no reorder step after the drop
        compare(names(g.currentChildren), ["A", "B", "C"])
    }

    function test_noInputWhileDropping() {
        const g = makeGrid()
        dragTo(g, 0, centre(g, 2))
        AnimationClock.advance(300)
        mouseRelease(g, centre(g, 2).x, centre(g, 2).y)
        verify(g.dropping)
        const badge = findChild(g._cell(1), "deleteBadge")
        verify(!badge.visible) // badges hide during a drop
        mouseClick(g, g._cell(1).x + g._cell(1).width - 4, g._cell(1).y + 4)
        dragTo(g, 1, centre(g, 0))
        mouseRelease(g, centre(g, 0).x, centre(g, 0).y)
        AnimationClock.advance(3000)
        compare(names(g.currentChildren), ["B", "C", "A"])
        compare(g.updates, 2)
    }

    function badgeOf(g, i) { return findChild(g._cell(i), "deleteBadge") }

    function test_deleteActsOnItsOwnTileAndASecondDeleteIsIgnored() {
        const g = makeGrid()
        mouseClick(badgeOf(g, 1))
        verify(g.deleting)
        verify(!badgeOf(g, 1).visible)
        AnimationClock.advance(150)
        mouseClick(badgeOf(g, 2)) // pressed while the first delete runs: ignored
        g.handleAdd({ crossAxisCellCount: 4, name: "D" }) // waits for the delete
        compare(g.updates, 1)
        AnimationClock.advance(200) // shrink done: C slides into B's place
        compare(names(g.currentChildren), ["A", "B", "C"])
        AnimationClock.advance(300)
        compare(names(g.currentChildren), ["A", "C", "D"])
        compare(g.updates, 3)
        verify(!g.deleting)
        verify(badgeOf(g, 1).visible) // the tile now in B's place shows its badge
        tryCompare(g._cell(1), "x", 314)
    }

    function test_handleAddAppendsWithoutAnimation() {
        const g = makeGrid()
        g.handleAdd({ crossAxisCellCount: 8, name: "W" })
        compare(g.updates, 2)
        compare(g.length, 4)
        waitForRendering(g)
        compare(g._cell(3).width, 614)
        compare(g._cell(3).y, 148)
    }

    Component {
        id: scrolledGrid
        Flickable {
            id: view
            property alias grid: inner
            width: 640
            height: 160
            contentWidth: width
            contentHeight: inner.height
            SuperGrid {
                id: inner
                width: 614
                crossAxisCount: 8
                mainAxisSpacing: 14
                crossAxisSpacing: 14
                // Four rows of 60 with gaps of 14: 282 high, so the view scrolls up to 122.
                tiles: ["A", "B", "C", "D", "E", "F", "G", "H"].map(n => ({ crossAxisCellCount: 4, name: n }))
                tileDelegate: Component {
                    Rectangle {
                        property var tile
                        implicitHeight: 60
                        color: "lightsteelblue"
                    }
                }
            }
        }
    }

    // Drags tile 0 of the grid in the view to the point `to` in the view's coordinates.
    function dragInView(view, to) {
        const g = view.grid
        const p = centre(g, 0)
        mousePress(g, p.x, p.y)
        const a = g.mapToItem(view, p.x, p.y)
        for (let s = 1; s <= 6; ++s)
            mouseMove(view, a.x + (to.x - a.x) * s / 6, a.y + (to.y - a.y) * s / 6, -1, Qt.LeftButton)
    }

    function test_dragAtTheViewsEdgeScrollsIt() {
        const view = createTemporaryObject(scrolledGrid, testCase)
        waitForRendering(view)
        const g = view.grid
        const feedback = findChild(g, "dragFeedback")
        // Grabbed 30 below its top, held 150 down a view 160 high: the 60-high tile sticks out by 20.
        dragInView(view, Qt.point(150, 150))
        verify(g.dragging)
        compare(view.contentY, 0)
        const shown = feedback.mapToItem(null, 0, 0)
        AnimationClock.advance(12)
        fuzzyCompare(view.contentY, 10, 1, "a step of 20 takes 25 ms, linearly")
        AnimationClock.advance(13)
        compare(view.contentY, 20)
        compare(feedback.mapToItem(null, 0, 0), shown, "the dragged tile stays under the pointer")
        // Held there, it goes on step by step up to the end of the content (122), and no further.
        for (let i = 0; i < 10; ++i)
            AnimationClock.advance(25)
        compare(view.contentY, 122)
        compare(feedback.mapToItem(null, 0, 0), shown)
        // Back inside the view nothing scrolls; at the top edge it scrolls back by the overlap (8).
        mouseMove(view, 150, 60, -1, Qt.LeftButton)
        AnimationClock.advance(100)
        compare(view.contentY, 122)
        mouseMove(view, 150, 22, -1, Qt.LeftButton)
        AnimationClock.advance(25)
        compare(view.contentY, 114)
        // Moved back inside during a step: that step ends and no other follows.
        mouseMove(view, 150, 60, -1, Qt.LeftButton)
        AnimationClock.advance(25)
        AnimationClock.advance(100)
        compare(view.contentY, 106)
        mouseRelease(view, 150, 60)
        verify(g.dropping)
        AnimationClock.advance(3000)
        verify(!g.dropping)
        compare(g.length, 8)
        compare(view.contentY, 106, "a drop does not scroll")
    }
}
