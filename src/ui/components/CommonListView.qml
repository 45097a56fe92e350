import QtQuick
import QtQuick.Controls

// A vertical list with the client's scrolling: mouse dragging scrolls, a scroll bar that shows only
// while scrolling (none with `hiddenBar`), and with `clamping` no overscroll: a list past its end is put
// back on the bound at once and a fling against an edge does not move.
ListView {
    id: root
    property bool hiddenBar: false
    property bool clamping: false

    boundsBehavior: root.clamping ? Flickable.StopAtBounds : Flickable.DragAndOvershootBounds
    boundsMovement: Flickable.StopAtBounds
    rebound: Transition {
        NumberAnimation {
            properties: "x,y"
            duration: root.clamping ? 0 : 250
            easing.type: Easing.OutCubic
        }
    }
    ScrollBar.vertical: ScrollBar {
        visible: !root.hiddenBar
        policy: ScrollBar.AsNeeded
    }
}
