import QtQuick
import QtTest
import Varnel.Components

TestCase {
    id: tc
    name: "AnimatedCrossSlide"
    visible: true
    when: windowShown
    width: 400
    height: 300

    property int firstTaps: 0
    property int secondTaps: 0

    Component {
        id: slideComponent
        AnimatedCrossSlide {
            width: 200
            duration: 250
            firstChild: Component {
                Rectangle { objectName: "first"; height: 100; color: "red"
                    TapHandler { onTapped: tc.firstTaps++ } }
            }
            secondChild: Component {
                Rectangle { objectName: "second"; height: 100; color: "blue"
                    TapHandler { onTapped: tc.secondTaps++ } }
            }
        }
    }

    function init() {
        firstTaps = 0
        secondTaps = 0
    }

    function test_switchForwardMovesBothChildren() {
        const s = createTemporaryObject(slideComponent, this)
        compare(s.firstItem.parent.opacity, 1)
        compare(s.firstItem.parent.x, 0)
        compare(s.secondItem.parent.opacity, 0)
        compare(s.secondItem.parent.x, 200)
        s.crossSlideState = "showSecond"
        verify(s.secondOnTop)
        AnimationClock.advance(250)
        compare(s.secondItem.parent.opacity, 1)
        compare(s.secondItem.parent.x, 0)
        compare(s.firstItem.parent.opacity, 0)
        compare(s.firstItem.parent.x, -200)
        compare(s.controller.running, false)
    }

    function test_onlyTheTopChildTakesTapsDuringTheSwitch() {
        const s = createTemporaryObject(slideComponent, this)
        s.crossSlideState = "showSecond"
        AnimationClock.advance(100)
        verify(s.controller.running)
        mouseClick(s, 100, 50)
        compare(secondTaps, 1)
        compare(firstTaps, 0)
    }

    function test_switchingBackHalfwayTurnsAround() {
        const s = createTemporaryObject(slideComponent, this)
        s.crossSlideState = "showSecond"
        AnimationClock.advance(125)
        const mid = s.controller.value
        fuzzyCompare(mid, 0.5, 0.02)
        s.crossSlideState = "showFirst"
        verify(!s.secondOnTop, "the first child is back on top at once")
        AnimationClock.advance(16)
        verify(s.controller.value < mid && s.controller.value > 0)
        AnimationClock.advance(300)
        compare(s.controller.value, 0)
        compare(s.firstItem.parent.opacity, 1)
    }

    function test_createdWithSecondShowsItAtOnce() {
        const s = createTemporaryObject(slideComponent, this, { crossSlideState: "showSecond" })
        compare(s.controller.value, 1)
        compare(s.controller.running, false)
        compare(s.secondItem.parent.opacity, 1)
        compare(s.secondItem.parent.x, 0)
        verify(s.secondOnTop)
    }
}
