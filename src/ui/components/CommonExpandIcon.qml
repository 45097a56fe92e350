import QtQuick
import Varnel.Components

// The expand arrow: 0 turns collapsed, half a turn expanded, turning over 200 ms (fast-out-slow-in).
// Created expanded, it starts turned without animating; a change mid-way turns back from where it is.
Item {
    id: root
    property bool expand: false
    property real size: 24
    property color color: Theme.onSurfaceVariant
    readonly property real turns: 0.5 * Curves.transform("legacy", ctl.value)
    readonly property alias controller: ctl

    implicitWidth: root.size
    implicitHeight: root.size

    AnimationController {
        id: ctl
        duration: 200
    }
    property bool _ready: false
    Component.onCompleted: {
        ctl.value = root.expand ? 1 : 0
        root._ready = true
    }
    onExpandChanged: {
        if (!root._ready)
            return
        if (root.expand)
            ctl.forward()
        else
            ctl.reverse()
    }
    Icon {
        anchors.centerIn: parent
        name: "expand_more"
        size: root.size
        color: root.color
        rotation: root.turns * 360
    }
}
