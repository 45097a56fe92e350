import QtQuick
import Varnel.Components

// An image from the file cache of remote images, or `fallback` while no file is known or when the file
// cannot be shown.
Item {
    id: root
    property string url
    property Component fallback: null
    readonly property bool ready: image.ready

    CachedImage {
        id: image
        anchors.fill: parent
        url: root.url
        visible: ready
    }
    Loader {
        anchors.fill: parent
        active: !image.ready && root.fallback !== null
        sourceComponent: root.fallback
    }
}
