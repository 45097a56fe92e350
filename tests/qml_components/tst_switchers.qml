import QtQuick
import QtTest
import Varnel.Components

TestCase {
    name: "Switchers"
    visible: true
    when: windowShown
    width: 400
    height: 300

    Component { id: textA; Text { text: "A" } }
    Component { id: textB; Text { text: "B" } }
    Component { id: throughComponent; FadeThroughBox { width: 100; height: 40 } }
    Component { id: scaleComponent; FadeScaleBox { width: 100; height: 40 } }
    Component { id: rotationComponent; FadeRotationScaleBox { width: 40; height: 40 } }

    function slots(box) {
        let n = 0
        for (let i = 0; i < box.children.length; ++i)
            if (box.children[i].controller !== undefined) ++n
        return n
    }

    function test_sameKeyDoesNotAnimateNewKeyDoes() {
        const box = createTemporaryObject(throughComponent, this, { sourceComponent: textA, key: 1 })
        compare(box.currentItem.text, "A")
        compare(box.currentSlot.opacity, 1, "the first child is shown without animation")
        const first = box.currentSlot
        box.key = 1
        compare(box.currentSlot, first)
        box.key = 2
        verify(box.currentSlot !== first)
        compare(slots(box), 2)
        compare(box.currentSlot.opacity, 0)
        AnimationClock.advance(300)
        compare(box.currentSlot.opacity, 1)
        wait(0)
        compare(slots(box), 1, "the outgoing child is gone")
    }

    function test_fadeScaleStartsSmallAndTransparent() {
        const box = createTemporaryObject(scaleComponent, this, { sourceComponent: textA, key: "a" })
        box.sourceComponent = textB
        const incoming = box.currentItem
        compare(incoming.text, "B")
        fuzzyCompare(incoming.scale, 0.4, 1e-6)
        compare(box.currentSlot.opacity, 0)
        AnimationClock.advance(300)
        fuzzyCompare(incoming.scale, 1, 1e-6)
        compare(box.currentSlot.opacity, 1)
    }

    function test_fadeRotationScaleTurnsInFrom08Turns() {
        const box = createTemporaryObject(rotationComponent, this, { sourceComponent: textA, key: 0 })
        box.key = 1
        const incoming = box.currentItem
        fuzzyCompare(incoming.rotation, 0.8 * 360, 1e-6)
        fuzzyCompare(box.currentSlot.opacity, 0.6, 1e-6)
        AnimationClock.advance(300)
        fuzzyCompare(incoming.rotation, 360, 1e-6)
        compare(incoming.scale, 1)
    }
}
