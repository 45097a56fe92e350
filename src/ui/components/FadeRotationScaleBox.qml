import QtQuick
import Varnel.Components

// An animated switcher of 300 ms with the "fadeRotationScale" transition between the outgoing and incoming child.
AnimatedSwitcher {
    kind: "fadeRotationScale"
    alignment: Qt.AlignCenter
}
