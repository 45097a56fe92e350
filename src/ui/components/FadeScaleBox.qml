import QtQuick
import Varnel.Components

// An animated switcher of 300 ms with the "fadeScale" transition between the outgoing and incoming child.
AnimatedSwitcher {
    kind: "fadeScale"
    alignment: Qt.AlignRight | Qt.AlignVCenter
}
