import QtQuick
import QtTest
import Varnel.Components

TestCase {
    id: tc
    name: "Effects"
    visible: true
    when: windowShown
    width: 400
    height: 300

    Component {
        id: detectorComponent
        EffectGestureDetector {
            width: 100
            height: 60
            Rectangle { anchors.fill: parent; color: "gray" }
        }
    }
    Component { id: decoratorComponent; ProxyDecorator { width: 100; height: 40 } }
    Component { id: enterComponent; FadeScaleEnterBox { width: 50; height: 50 } }
    SignalSpy { id: longPressSpy; signalName: "longPress" }

    function test_longPressShrinksTo095AndRestoresOnRelease() {
        const d = createTemporaryObject(detectorComponent, this)
        longPressSpy.target = d
        longPressSpy.clear()
        mousePress(d, 50, 30)
        tryCompare(d, "held", true, 5000)
        compare(longPressSpy.count, 1)
        AnimationClock.advance(200)
        fuzzyCompare(d.currentScale, 0.95, 0.0001)
        mouseRelease(d, 50, 30)
        AnimationClock.advance(200)
        fuzzyCompare(d.currentScale, 1, 0.0001)
    }

    function test_tapDoesNotShrink() {
        const d = createTemporaryObject(detectorComponent, this)
        mouseClick(d, 50, 30)
        AnimationClock.advance(200)
        compare(d.currentScale, 1)
    }

    function test_proxyDecoratorScale() {
        const p = createTemporaryObject(decoratorComponent, this, { progress: 0 })
        compare(p.children[0].scale, 1)
        p.progress = 1
        fuzzyCompare(p.children[0].scale, 1.02, 1e-9)
    }

    function test_enterBoxOpaqueAfter30PercentOfEasedProgress() {
        const e = createTemporaryObject(enterComponent, this)
        const holder = e.children[0]
        compare(holder.opacity, 0)
        fuzzyCompare(holder.scale, 0.7, 1e-6)
        AnimationClock.advance(150)
        compare(holder.opacity, 1)
        verify(holder.scale > 0.7 && holder.scale < 1)
        AnimationClock.advance(150)
        compare(holder.scale, 1)
    }
}
