import QtQuick
import Varnel.Components

// A titled group of examples.
Column {
    id: root
    property string title
    default property alias content: flow.data
    width: parent ? parent.width : 800
    spacing: 8
    Text {
        width: root.width
        wrapMode: Text.Wrap
        text: root.title
        font: Theme.titleMedium
        color: Theme.onSurface
    }
    Flow {
        id: flow
        width: root.width
        spacing: 12
    }
}
