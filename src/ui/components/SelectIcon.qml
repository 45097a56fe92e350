import QtQuick
import Varnel.Components

// The check badge of a selected card.
Rectangle {
    id: root
    implicitWidth: 16 + 8
    implicitHeight: 16 + 8
    width: implicitWidth
    height: implicitHeight
    radius: width / 2
    color: Theme.inversePrimary
    Behavior on color { ColorAnimation { duration: 200 } }
    Icon {
        anchors.centerIn: parent
        name: "check"
        size: 16
        color: Theme.contrastText(Theme.inversePrimary)
    }
}
