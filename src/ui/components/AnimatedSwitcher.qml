import QtQuick
import Varnel.Components

// Replaces its content with an animation whenever `key` or `sourceComponent` changes; the same kind
// and key do not animate. Outgoing children stay below the current one until they have left.
Item {
    id: root
    property Component sourceComponent: null
    property var key
    property int duration: 300
    property string kind: "fadeThrough"   // "fadeThrough" | "fadeScale" | "fadeRotationScale"
    property int alignment: Qt.AlignLeft | Qt.AlignVCenter
    property Item currentItem: null
    property SwitcherSlot currentSlot: null

    implicitWidth: root.currentItem ? root.currentItem.implicitWidth : 0
    implicitHeight: root.currentItem ? root.currentItem.implicitHeight : 0

    Component {
        id: slotComponent
        SwitcherSlot {}
    }

    property bool _ready: false
    property var _lastKey
    property Component _lastComponent: null
    // A var property reports every assignment as a change, so the key is compared here.
    function maybeSwap() {
        if (!root._ready || (root.key === root._lastKey && root.sourceComponent === root._lastComponent))
            return
        swap(true)
    }
    function swap(animated) {
        root._lastKey = root.key
        root._lastComponent = root.sourceComponent
        if (root.currentSlot)
            root.currentSlot.leave()
        root.currentSlot = null
        root.currentItem = null
        if (!root.sourceComponent)
            return
        const slot = slotComponent.createObject(root, { kind: root.kind, duration: root.duration,
                                                       alignment: root.alignment })
        const item = root.sourceComponent.createObject(slot)
        slot.child = item
        root.currentSlot = slot
        root.currentItem = item
        slot.enter(animated)
    }
    Component.onCompleted: {
        swap(false)
        root._ready = true
    }
    onKeyChanged: maybeSwap()
    onSourceComponentChanged: maybeSwap()
}
