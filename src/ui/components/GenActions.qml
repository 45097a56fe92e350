import QtQuick
import Varnel.Components

// App-bar actions in a row: `space` between neighbours (4; pages in TV mode use 8) and one gap of 8
// after the last. With no actions it is just that gap. Hidden children take no room.
Row {
    id: root
    property real space: 4
    spacing: root.space
    rightPadding: 8
}
