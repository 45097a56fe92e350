import QtQuick
import QtTest
import Varnel.Components

TestCase {
    name: "CommonCircleLoading"
    visible: true
    when: windowShown
    width: 200
    height: 200

    Component { id: loadingComponent; CommonCircleLoading { width: 48; height: 48 } }

    function test_turnsEvery3sAndPulsesBetween3And9Points() {
        const l = createTemporaryObject(loadingComponent, this)
        compare(l.points, 3)
        compare(l.turn, 0)
        verify(l.rotateController.running)
        verify(l.pointsController.running)
        AnimationClock.advance(500)
        verify(l.points > 3 && l.points < 9)
        fuzzyCompare(l.turn, 500 / 3000, 0.01)
        AnimationClock.advance(500)
        fuzzyCompare(l.points, 9, 0.05)
        AnimationClock.advance(1000)
        fuzzyCompare(l.points, 3, 0.05)
        fuzzyCompare(l.turn, 2 / 3, 0.01)
        AnimationClock.advance(1000)
        verify(l.turn < 0.02 || l.turn > 0.98, "a whole turn wraps: " + l.turn)
        verify(l.rotateController.running, "runs without end")
    }

    Component { id: holderComponent; Item { property alias loading: inner; CommonCircleLoading { id: inner; width: 48; height: 48 } } }

    // A hidden indicator stands still: its changes would keep the window drawing every frame.
    function test_turnsOnlyWhileItShows() {
        const hidden = createTemporaryObject(loadingComponent, this, { visible: false })
        verify(!hidden.rotateController.running, "made hidden, it does not start")
        verify(!hidden.pointsController.running)

        const holder = createTemporaryObject(holderComponent, this)
        const l = holder.loading
        verify(l.rotateController.running)
        holder.visible = false
        verify(!l.rotateController.running, "hidden with what holds it")
        verify(!l.pointsController.running)
        const turn = l.turn
        AnimationClock.advance(500)
        compare(l.turn, turn)
        holder.visible = true
        verify(l.rotateController.running)
        verify(l.pointsController.running)
        AnimationClock.advance(500)
        verify(l.turn !== turn, "it turns again")
    }

    function test_starFollowsThePrimaryColour() {
        const l = createTemporaryObject(loadingComponent, this)
        const star = findChild(l, "star")
        compare(star.color, Theme.primary)
        compare(star.points, l.points)
    }
}
