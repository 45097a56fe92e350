import QtQuick
import Varnel.Components

// An animated switcher of 300 ms with the "fadeThrough" transition between the outgoing and incoming child.
AnimatedSwitcher {
    kind: "fadeThrough"
    alignment: Qt.AlignLeft | Qt.AlignVCenter
}
