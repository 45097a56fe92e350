import QtQuick
import Varnel.Components

// Keeps a page of a paged view alive while it is out of view when `keep` is true. The content is a
// Component loaded while the page is in view (`inView`, set by the paged view) or kept; a page that is
// not kept is released when it leaves the view.
Item {
    id: root
    property Component content: null
    property bool keep: false
    property bool inView: true
    readonly property Item item: loader.item
    Loader {
        id: loader
        anchors.fill: parent
        active: root.keep || root.inView
        sourceComponent: root.content
    }
}
