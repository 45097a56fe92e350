import QtQuick
import Varnel.Components

// Lies over the top edge of a scrolling list: while the list is scrolled away from its start, the
// rows passing under the page's title fade out there instead of ending in half a line of text.
//
//   flickable: the list; color: the page's background (surface by default)
Rectangle {
    id: root
    property Flickable flickable: null

    objectName: "scrolledEdgeFade"
    // The colour the fade starts from (the gradient draws the box).
    color: Theme.surface
    x: root.flickable ? root.flickable.x : 0
    y: root.flickable ? root.flickable.y : 0
    width: root.flickable ? root.flickable.width : 0
    height: 24
    visible: !!root.flickable && root.flickable.contentY > root.flickable.originY
    gradient: Gradient {
        GradientStop { position: 0; color: root.color }
        GradientStop { position: 1; color: Theme.alpha(root.color, 0) }
    }
}
