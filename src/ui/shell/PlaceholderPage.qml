import QtQuick
import Varnel.Shell
import Varnel.App
import Varnel.Components

// The page of a destination whose screen module has not registered one: the page frame with the
// destination's title, and its icon and caption in the middle.
CommonScaffold {
    id: page
    property string label
    readonly property string caption: AppLocalizations.localeName, Shell.pageLabelText(page.label)

    objectName: "placeholderPage_" + page.label
    title: page.caption

    Item {
        anchors.fill: parent

        Column {
            anchors.centerIn: parent
            spacing: 16

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 96
                height: 96
                radius: 48
                color: Theme.secondaryContainer
                Icon {
                    anchors.centerIn: parent
                    name: ShellIcons.forLabel(page.label)
                    size: 48
                    color: Theme.onSecondaryContainer
                }
            }
            Text {
                textFormat: Text.PlainText
                anchors.horizontalCenter: parent.horizontalCenter
                text: page.caption
                font: Theme.titleMedium
                color: Theme.onSurfaceVariant
            }
        }
    }
}
