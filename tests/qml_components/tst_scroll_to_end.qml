import QtQuick
import QtTest
import Varnel.Components

// ScrollToEndBox around 20-high rows in a view 100 high: when it scrolls (after the next
// frame, 200 ms ease-out), when it does not, and which user scrolls report cancelToEnd.
TestCase {
    id: tc
    name: "ScrollToEndBox"
    visible: true
    when: windowShown
    width: 300
    height: 200

    Component {
        id: boxComponent
        ScrollToEndBox {
            id: box
            property alias list: list
            width: 200
            height: 100
            flickable: list
            dataSource: ["a", "b", "c", "d", "e", "f", "g", "h", "i", "j"]
            // A column in a flickable: new data keep the scroll position (a list view with a plain
            // array as model would go back to its start on every new array).
            Flickable {
                id: list
                anchors.fill: parent
                contentWidth: width
                contentHeight: rows.height
                Column {
                    id: rows
                    Repeater {
                        model: box.dataSource
                        Rectangle {
                            required property var modelData
                            width: 200
                            height: 20
                            color: "lightsteelblue"
                        }
                    }
                }
            }
        }
    }
    SignalSpy { id: cancels; signalName: "cancelToEnd" }

    function makeBox(props) {
        const b = createTemporaryObject(boxComponent, tc, props || {})
        cancels.target = b
        cancels.clear()
        waitForRendering(b)
        return b
    }
    // Lets the next frame of the window pass. The box's wait for that frame was set up before this
    // one, so the box has had its turn when this returns.
    function nextFrame() {
        const w = tc.Window.window
        let done = false
        const seen = function() {
            w.frameSwapped.disconnect(seen)
            done = true
        }
        w.frameSwapped.connect(seen)
        w.update()
        tryVerify(() => done)
    }
    // The frame a change waits for, then its scroll to the end (the clock's 16 ms steps add up to a
    // hair under 200).
    function settle(b) {
        nextFrame()
        AnimationClock.advance(220)
    }
    function letters(n) {
        return Array.from({ length: n }, (_, i) => String.fromCharCode(97 + i))
    }
    // A drag by hand on the list (down the content: the finger moves up).
    function dragByHand(b, dy) {
        mouseDrag(b.list, 100, 80, 0, dy)
        tryVerify(() => !b.list.moving, 3000)
    }

    function test_nothingMovesWhenFirstShown() {
        const b = makeBox({ enable: true })
        settle(b)
        compare(b.list.contentY, 0)
        verify(!b.scrolling)
    }

    function test_turningOnScrollsToTheEndWithTheDataUnchanged() {
        const b = makeBox()
        b.enable = true
        verify(b.isFast)
        compare(b.list.contentY, 0, "not before the next frame")
        nextFrame()
        verify(b.scrolling)
        AnimationClock.advance(100)
        fuzzyCompare(b.list.contentY, 100 * Curves.transform("easeOut", 0.5), 0.5)
        AnimationClock.advance(120)
        compare(b.list.contentY, 100)
        verify(!b.scrolling)
        verify(!b.isFast)
    }

    function test_aUserScrollDuringTheFirstScrollKeepsItOn() {
        const b = makeBox()
        b.enable = true
        nextFrame()
        AnimationClock.advance(50)
        dragByHand(b, 30)
        compare(cancels.count, 0)
        AnimationClock.advance(220)
        verify(!b.isFast)
        // Afterwards the user's scrolling reports: a direction, then the rest.
        dragByHand(b, 40)
        verify(cancels.count >= 2, "direction and rest: " + cancels.count)
    }

    function test_changesWhileOn_data() {
        return [
            { tag: "a new item at the end scrolls", at: 100, next: letters(11), scrolls: true, to: 120 },
            { tag: "the same items in a new list do not", at: 40, next: letters(10), scrolls: false, to: 40 },
            { tag: "another item in the same place scrolls when away from the end", at: 40,
              next: letters(9).concat(["z"]), scrolls: true, to: 100 },
            { tag: "nothing moves at the end already", at: 100, next: letters(9).concat(["z"]), scrolls: false, to: 100 },
        ]
    }
    function test_changesWhileOn(data) {
        const b = makeBox()
        b.enable = true
        settle(b)
        compare(b.list.contentY, 100)
        b.list.contentY = data.at
        b.dataSource = data.next
        nextFrame()
        compare(b.scrolling, data.scrolls)
        AnimationClock.advance(220)
        compare(b.list.contentY, data.to)
        compare(cancels.count, 0, "scrolling by code is not the user's")
    }

    function test_offItDoesNothing() {
        const b = makeBox()
        b.dataSource = letters(14)
        settle(b)
        compare(b.list.contentY, 0)
        b.enable = true
        settle(b)
        b.enable = false
        b.list.contentY = 0
        b.dataSource = letters(16)
        settle(b)
        compare(b.list.contentY, 0)
    }

    function test_itemsCompareByTheGivenEquality() {
        const b = makeBox({ equals: (x, y) => x.id === y.id,
                            dataSource: [{ id: 1 }, { id: 2 }, { id: 3 }, { id: 4 }, { id: 5 }, { id: 6 }] })
        b.enable = true
        settle(b)
        b.list.contentY = 0
        b.dataSource = [{ id: 1 }, { id: 2 }, { id: 3 }, { id: 4 }, { id: 5 }, { id: 6 }]
        settle(b)
        compare(b.list.contentY, 0, "equal records")
        b.dataSource = [{ id: 1 }, { id: 2 }, { id: 3 }, { id: 4 }, { id: 5 }, { id: 7 }]
        settle(b)
        compare(b.list.contentY, 20)
    }

    function test_aNewerScrollReplacesTheFirstAndEndsItsExemption() {
        const b = makeBox()
        b.enable = true
        b.dataSource = letters(12) // both wait for the same frame; the later one wins
        nextFrame()
        verify(b.scrolling)
        verify(!b.isFast)
        AnimationClock.advance(220)
        compare(b.list.contentY, 140)
        dragByHand(b, 40)
        verify(cancels.count > 0)
    }

    function test_removedBeforeTheFrameDoesNothing() {
        failOnWarning(/./)
        const b = makeBox()
        b.enable = true
        b.destroy()
        wait(0)
        nextFrame()
        AnimationClock.advance(300)
    }
}
