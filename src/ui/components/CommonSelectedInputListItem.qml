import QtQuick
import Varnel.Components

// A CommonInputListItem with a circular check box at the end. In selection mode (`isSelecting`) a tap
// on the row toggles the selection (selected()); otherwise it opens the entry (pressed()). The
// decorator form does not react.
//
//   isSelected, isSelecting, title, subtitle, isFirst, isLast, isDecorator
CommonInputListItem {
    id: root
    property bool isSelecting: false
    signal selected()

    pressable: !root.isDecorator
    trailing: Component {
        CommonCheckBox {
            objectName: "selectBox"
            value: root.isSelected
            isCircle: true
            onToggled: root.selected()
        }
    }
    function activate() {
        if (root.isSelecting)
            root.selected()
        else
            root.pressed()
    }
}
