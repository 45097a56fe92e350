import QtQuick
import Varnel.Components

// What an entry opens while the screen it leads to is not part of the build: the page frame with the
// screen's title and the title again in the middle.
BaseScaffold {
    id: page
    objectName: "missingPage"

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 320)
        spacing: 16

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 96
            height: 96
            radius: 48
            color: Theme.secondaryContainer
            Icon {
                anchors.centerIn: parent
                name: "construction"
                size: 48
                color: Theme.onSecondaryContainer
            }
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: page.title
            font: Theme.titleMedium
            color: Theme.onSurfaceVariant
            wrapMode: Text.Wrap
        }
    }
}
