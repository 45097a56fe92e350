import QtQuick
import Varnel.Components

// One child of an animated switcher with its own entrance and exit.
Item {
    id: slot
    property string kind: "fadeThrough"
    property int duration: 300
    property int alignment: Qt.AlignLeft | Qt.AlignVCenter
    property Item child: null
    property bool leaving: false
    readonly property alias controller: ctl

    // The switcher's animation value a of this child: 0..1 coming in, 1..0 going out.
    readonly property real a: {
        const v = ctl.value
        if (slot.kind === "fadeScale")
            return Curves.transform(slot.leaving ? "easeOutBack" : "easeInBack", v)
        if (slot.kind === "fadeRotationScale")
            return Curves.transform(slot.leaving ? "easeInBack" : "easeOutBack", v)
        return v
    }

    anchors.fill: parent
    opacity: {
        if (slot.kind === "fadeScale")
            return Math.max(0, Math.min(1, slot.a))
        if (slot.kind === "fadeRotationScale")
            return Math.max(0, Math.min(1, 0.6 + 0.4 * slot.a))
        // Fade through: the outgoing child fades out in the first 35 %, the incoming one fades in after.
        if (slot.leaving)
            return Math.max(0, 1 - (1 - ctl.value) / 0.35)
        return Math.max(0, (ctl.value - 0.35) / 0.65)
    }

    AnimationController {
        id: ctl
        duration: slot.duration
        // 0 is AnimationController.Dismissed, which is undefined when this runs as byte code (the name
        // is also a Qt Quick type).
        onStatusChanged: if (slot.leaving && status === 0) slot.destroy()
    }

    function place() {
        if (!slot.child)
            return
        const c = slot.child
        c.x = (slot.alignment & Qt.AlignLeft) ? 0 : (slot.alignment & Qt.AlignRight) ? slot.width - c.width
                                                                                    : (slot.width - c.width) / 2
        c.y = (slot.alignment & Qt.AlignTop) ? 0 : (slot.alignment & Qt.AlignBottom) ? slot.height - c.height
                                                                                    : (slot.height - c.height) / 2
        const s = slot.kind === "fadeScale" ? 0.4 + 0.6 * slot.a
                : slot.kind === "fadeRotationScale" ? Math.max(0, slot.a)
                : slot.leaving ? 1 : 0.92 + 0.08 * Curves.transform("legacyDecelerate", Math.max(0, (ctl.value - 0.35) / 0.65))
        c.transformOrigin = Item.Center
        c.scale = s
        c.rotation = slot.kind === "fadeRotationScale" ? (0.8 + 0.2 * slot.a) * 360 : 0
    }
    onAChanged: place()
    onWidthChanged: place()
    onHeightChanged: place()
    onChildChanged: place()
    Connections {
        target: slot.child
        function onWidthChanged() { slot.place() }
        function onHeightChanged() { slot.place() }
    }

    function enter(animated) {
        if (animated)
            ctl.forward()
        else
            ctl.value = 1
        place()
    }
    function leave() {
        slot.leaving = true
        slot.z = -1
        ctl.reverse()
    }
}
