import QtQuick
import Varnel.Components

// Switches between two children: the first slides out to the left while fading, the second comes in
// from the right; the box resizes with them and clips what slides past its edges. Switching mid-way
// turns around from where it is; the child on top takes input, the one below does not.
Item {
    id: root
    property Component firstChild: null
    property Component secondChild: null
    property string crossSlideState: "showFirst"   // "showFirst" | "showSecond"
    property int duration: 250

    readonly property alias controller: ctl
    readonly property real firstAnimation: 1 - ctl.value
    readonly property real secondAnimation: Curves.transform("easeOut", ctl.value)
    // AnimationController.Forward and .Completed: the type's enum values are undefined when this
    // binding runs as byte code (the name is also a Qt Quick type), so they are named here.
    readonly property int _statusForward: 1
    readonly property int _statusCompleted: 3
    readonly property bool secondOnTop: ctl.status === root._statusForward
                                        || ctl.status === root._statusCompleted
    readonly property var firstItem: first.item
    readonly property var secondItem: second.item
    readonly property Item topLoader: root.secondOnTop ? second : first

    clip: true
    implicitWidth: root.topLoader.implicitWidth
    implicitHeight: root.topLoader.implicitHeight
    Behavior on implicitHeight {
        enabled: root._ready
        NumberAnimation { duration: root.duration; easing.type: Easing.Linear }
    }

    AnimationController {
        id: ctl
        duration: root.duration
    }
    property bool _ready: false
    Component.onCompleted: {
        ctl.value = root.crossSlideState === "showSecond" ? 1 : 0
        root._ready = true
    }
    onCrossSlideStateChanged: {
        if (!root._ready)
            return
        if (root.crossSlideState === "showSecond")
            ctl.forward()
        else
            ctl.reverse()
    }

    Loader {
        id: first
        sourceComponent: root.firstChild
        width: root.width
        x: -(1 - root.firstAnimation) * width
        opacity: root.firstAnimation
        z: root.secondOnTop ? 0 : 1
        enabled: !root.secondOnTop
    }
    Loader {
        id: second
        sourceComponent: root.secondChild
        width: root.width
        x: (1 - root.secondAnimation) * width
        opacity: root.secondAnimation
        z: root.secondOnTop ? 1 : 0
        enabled: root.secondOnTop
    }
}
