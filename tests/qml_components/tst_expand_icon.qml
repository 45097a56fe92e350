import QtQuick
import QtTest
import Varnel.Components

TestCase {
    name: "CommonExpandIcon"
    visible: true
    when: windowShown
    width: 200
    height: 200

    Component { id: iconComponent; CommonExpandIcon {} }

    function test_createdExpandedIsTurnedAtOnce() {
        const icon = createTemporaryObject(iconComponent, this, { expand: true })
        compare(icon.turns, 0.5)
        compare(icon.controller.running, false)
        const closed = createTemporaryObject(iconComponent, this, { expand: false })
        compare(closed.turns, 0)
    }

    function test_toggleTurnsOver200msAndReversesFromWhereItIs() {
        const icon = createTemporaryObject(iconComponent, this, { expand: false })
        icon.expand = true
        compare(icon.controller.running, true)
        AnimationClock.advance(100)
        fuzzyCompare(icon.controller.value, 0.5, 0.01)
        verify(icon.turns > 0 && icon.turns < 0.5, "half-way turn " + icon.turns)
        const mid = icon.controller.value
        icon.expand = false
        AnimationClock.advance(16)
        verify(icon.controller.value < mid && icon.controller.value > 0, "reversed from " + mid)
        AnimationClock.advance(200)
        compare(icon.turns, 0)
        compare(icon.controller.running, false)
        icon.expand = true
        AnimationClock.advance(199)
        verify(icon.turns < 0.5)
        AnimationClock.advance(1)
        compare(icon.turns, 0.5)
    }
}
