import QtQuick
import Varnel.Components

// Edits an ordered map from text to text. `map` is read once, when the page is made: a list of
// {key, value} (or [key, value]) in its order. Leaving the page by back closes its route with a list
// of {key, value} in page order, as an object would move integer-like keys to the front.
InputListPage {
    id: root
    property var map: []
    mapMode: true
    Component.onCompleted: root.model.openMap(root.map)
}
