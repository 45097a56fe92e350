import QtQuick
import Varnel.Components

// Edits an ordered list of texts (`items`, read once when the page is made); finished() hands back the
// texts in page order.
InputListPage {
    id: root
    property var items: []
    mapMode: false
    Component.onCompleted: root.model.openList(root.items)
}
