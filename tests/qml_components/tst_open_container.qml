import QtQuick
import QtTest
import Varnel.Components

// The container transform on the hand-driven clock: the page's opacity at the checkpoints of opening,
// closing and a turn-around, the row's place while it is drawn in the container, and the value the
// page closes with.
TestCase {
    id: tc
    name: "OpenContainer"
    visible: true
    when: windowShown
    width: 400
    height: 700

    Navigator {
        id: nav
        anchors.fill: parent
        Column {
            y: 100
            width: 400
            Rectangle { width: 400; height: 56; color: "lightgray" }
            OpenContainer {
                id: container
                width: 400
                openBuilder: pageComponent
                Rectangle {
                    id: row
                    anchors.fill: parent
                    implicitHeight: 56
                    color: "white"
                }
            }
            Rectangle { id: below; width: 400; height: 56; color: "lightgray" }
        }
    }
    Component {
        id: pageComponent
        Rectangle {
            property var closeContainer: null
            color: "white"
        }
    }
    SignalSpy { id: closedSpy; target: container; signalName: "closed" }

    function init() {
        closedSpy.clear()
    }
    function cleanup() {
        while (nav.depth > 0)
            nav.removeRoute(nav.topRoute)
        AnimationClock.advance(400)
        wait(0)
    }
    function host() {
        return nav.topHost
    }

    function test_openingCheckpoints_data() {
        return [
            { tag: "10 %", ms: 30, opacity: 0 },
            { tag: "20 %", ms: 60, opacity: 0 },
            { tag: "30 %", ms: 90, opacity: 0.5 },
            { tag: "40 %", ms: 120, opacity: 1 },
            { tag: "70 %", ms: 210, opacity: 1 },
        ]
    }
    function test_openingCheckpoints(data) {
        container.openContainer()
        AnimationClock.advance(data.ms)
        const h = host()
        fuzzyCompare(h.openOpacity, data.opacity, 1e-6)
        fuzzyCompare(h.openPart.opacity, data.opacity, 1e-6)
        compare(h.closedOpacity, 1)
        // The container grows from the row's rectangle along the fast-out-slow-in curve.
        const c = Curves.transform("legacy", data.ms / 300)
        fuzzyCompare(h.containerBox.height, 56 + (700 - 56) * c, 1e-6)
        fuzzyCompare(h.containerBox.y, 156 * (1 - c), 1e-6)
    }

    function test_closingCheckpoints_data() {
        return [
            { tag: "10 %", ms: 30, opacity: 1 },
            { tag: "30 %", ms: 90, opacity: 0.5 },
            { tag: "40 %", ms: 120, opacity: 0 },
            { tag: "80 %", ms: 240, opacity: 0 },
        ]
    }
    function test_closingCheckpoints(data) {
        const route = container.openContainer()
        AnimationClock.advance(300)
        const h = host()
        route.close()
        AnimationClock.advance(data.ms)
        verify(h.flip, "an uninterrupted close mirrors the opening")
        fuzzyCompare(h.openOpacity, data.opacity, 1e-6)
        fuzzyCompare(h.curved, 1 - Curves.transform("legacy", data.ms / 300), 1e-6)
    }

    function test_turnAroundKeepsTheForwardSequences() {
        container.openContainer()
        AnimationClock.advance(150)
        const h = host()
        const openingAt = { 0.5: h.openOpacity }
        nav.back()
        verify(h.interrupted)
        verify(!h.flip)
        // Each instant's opacity equals the opening's at the same route value.
        for (const ms of [15, 30, 45, 60]) {
            AnimationClock.advance(15)
            const v = h.value
            fuzzyCompare(h.openOpacity, OverlayGeometry.containerOpenOpacity(v, false), 1e-9)
            fuzzyCompare(h.curved, Curves.transform("legacy", v), 1e-9)
        }
        fuzzyCompare(openingAt[0.5], 1, 1e-9)
    }

    function test_rowPlaceDuringTheRuns() {
        const route = container.openContainer()
        AnimationClock.advance(16)
        // Opening: the row is drawn in the container; its place keeps an empty box of its size.
        verify(container.hasPlaceholder)
        compare(container.height, 56)
        compare(below.y, 112)
        compare(row.parent.parent, host().closedPart)
        AnimationClock.advance(300)
        // Open: the row is back in its place, hidden, its size kept.
        verify(!container.hasPlaceholder)
        verify(!container.isVisible)
        compare(row.parent.parent, container.hideable)
        compare(below.y, 112)
        route.close()
        AnimationClock.advance(16)
        verify(container.hasPlaceholder)
        AnimationClock.advance(300)
        wait(0)
        verify(!container.hasPlaceholder)
        verify(container.isVisible)
        compare(row.parent.parent, container.hideable)
    }

    function test_resultReachesOnClosed_data() {
        return [
            { tag: "page's close operation", how: "closeContainer", value: "saved" },
            { tag: "route close", how: "navigation", value: 3 },
            { tag: "back", how: "back", value: undefined },
        ]
    }
    function test_resultReachesOnClosed(data) {
        container.openContainer()
        AnimationClock.advance(300)
        const page = host().contentItem
        if (data.how === "closeContainer")
            page.closeContainer(data.value)
        else if (data.how === "navigation")
            Navigation.close(page, data.value)
        else
            nav.back()
        AnimationClock.advance(300)
        compare(closedSpy.count, 1)
        compare(closedSpy.signalArguments[0][0], data.value)
    }

    function test_tapOpensAndRemovalRestoresTheRow() {
        mouseClick(container)
        compare(nav.depth, 1)
        compare(nav.topRoute.kind, "container")
        mouseClick(container)
        compare(nav.depth, 1, "a second tap does not open it again")
        AnimationClock.advance(300)
        verify(!container.isVisible)
        nav.removeRoute(nav.topRoute)
        tryCompare(container, "isVisible", true)
        compare(closedSpy.count, 1)
        compare(closedSpy.signalArguments[0][0], undefined)
    }
}
