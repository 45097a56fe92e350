import QtQuick
import Varnel.Components

// Lies over the top edge of a scrolling list: while the list is scrolled away from its start, the
// rows passing under the page's title fade out there instead of ending in half a line of text.
// Every CommonScaffold lays one over the list it watches; it may sit anywhere above the list (it
// follows the list's place as the list, or anything holding it, moves).
//
//   flickable: the list; color: the page's background (surface by default)
Rectangle {
    id: root
    property Flickable flickable: null

    // The list's top left corner in the fade's parent. Reading the place of every item between the
    // list and that parent makes a move of any of them (a pager swiping, a header growing) move the
    // fade too.
    readonly property point _origin: {
        const f = root.flickable
        const p = root.parent
        if (!f || !p)
            return Qt.point(0, 0)
        let moves = f.width
        for (let i = f; i && i !== p; i = i.parent)
            moves += i.x + i.y
        return f.mapToItem(p, 0, 0)
    }

    objectName: "scrolledEdgeFade"
    // The colour the fade starts from (the gradient draws the box).
    color: Theme.surface
    x: root._origin.x
    y: root._origin.y
    width: root.flickable ? root.flickable.width : 0
    height: 24
    visible: !!root.flickable && root.flickable.visible && root.flickable.height > 0
             && root.flickable.contentY > root.flickable.originY
    gradient: Gradient {
        GradientStop { position: 0; color: root.color }
        GradientStop { position: 1; color: Theme.alpha(root.color, 0) }
    }
}
