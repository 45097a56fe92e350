import QtQuick
import Varnel.Components

// Edits an ordered list of texts. `items` is read once, when the page is made; leaving the page by
// back closes its route with the texts in page order. Push it through a Navigator (or open it from a
// ListItem with an OpenDelegate).
InputListPage {
    id: root
    property var items: []
    mapMode: false
    Component.onCompleted: root.model.openList(root.items)
}
