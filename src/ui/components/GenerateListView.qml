import QtQuick
import QtQml.Models
import Varnel.Components

// A lazily built vertical list of exactly the items given (rows, sections, headers), with an inset of
// 16 at the bottom and none elsewhere. Callers put their own dividers between the items.
//
//   items (default content): the list's items, in order
CommonListView {
    id: root
    default property alias items: model.children
    bottomMargin: 16
    model: ObjectModel {
        id: model
    }
}
