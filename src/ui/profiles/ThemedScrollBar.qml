import QtQuick
import QtQuick.Controls
import Varnel.Components

// The look of CommonScrollBar (6 thick, round ends, draggable), kept here from when that file read the
// Theme singleton without importing its module and so drew nothing themed in this module's pages.
ScrollBar {
    id: root
    property bool thumbVisibility: false
    property bool trackVisibility: false

    interactive: true
    // Nothing to scroll, nothing to show, even with the bar set to always on.
    visible: root.size < 1
    policy: root.thumbVisibility ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
    padding: 0
    contentItem: Rectangle {
        implicitWidth: 6
        implicitHeight: 6
        radius: 6
        color: root.pressed ? Theme.alpha(Theme.onSurface, 150) : Theme.alpha(Theme.onSurface, 100)
        opacity: root.policy === ScrollBar.AlwaysOn || root.active ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
    }
    background: Rectangle {
        implicitWidth: 6
        implicitHeight: 6
        radius: 6
        visible: root.trackVisibility
        color: Theme.alpha(Theme.onSurface, 20)
    }
}
