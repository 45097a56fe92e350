import QtQuick
import Varnel.Components

// A blurred picture of `source` (the content behind a modal barrier): the theme's Gaussian filter
// (sigma 5 both ways) over a snapshot taken when the barrier appears and again when its size changes.
// What lies under a modal barrier takes no input, so a picture of it is enough; it costs nothing per
// frame and draws the same on every renderer.
Item {
    id: root
    property Item source: null
    readonly property bool backdropBlur: true
    readonly property bool active: root.source !== null && root.visible
    readonly property alias ready: snapshot.ready

    BlurredSnapshot {
        id: snapshot
        anchors.fill: parent
        source: root.active ? root.source : null
    }
}
