import QtQuick
import Varnel.Shell
import Varnel.App
import Varnel.Components

// The bottom navigation bar of narrow windows: one destination per current item, 80 high, labels
// always shown (cut with an ellipsis when they do not fit). Its destinations exist only while it shows.
Rectangle {
    id: bar
    property var items: []
    property int currentIndex: 0
    signal selected(string label)

    color: Theme.surfaceContainer
    Behavior on color { ColorAnimation { duration: 200 } }

    Row {
        id: row
        objectName: "barDestinations"
        anchors.fill: parent
        Repeater {
            // None while hidden (wide windows show the rail): the destinations are made when the bar shows.
            model: bar.visible ? bar.items : []
            delegate: Item {
                id: destination
                required property var modelData
                required property int index
                readonly property bool selected: index === bar.currentIndex
                readonly property string caption: AppLocalizations.localeName, Shell.pageLabelText(modelData.label)
                objectName: "barDestination_" + modelData.label
                width: bar.items.length > 0 ? row.width / bar.items.length : 0
                height: row.height

                Rectangle {
                    id: pill
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 12
                    width: 64
                    height: 32
                    radius: 16
                    color: destination.selected ? Theme.secondaryContainer : Theme.onSurface
                    opacity: destination.selected ? 1 : tap.pressed ? 0.12 : hover.hovered ? 0.08 : 0
                    Behavior on color { ColorAnimation { duration: 200 } }
                }
                Icon {
                    anchors.centerIn: pill
                    name: ShellIcons.normalize(destination.modelData.icon)
                    size: 24
                    color: destination.selected ? Theme.onSecondaryContainer : Theme.onSurfaceVariant
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.top: pill.bottom
                    anchors.topMargin: 4
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(implicitWidth, destination.width - 8)
                    horizontalAlignment: Text.AlignHCenter
                    elide: Text.ElideRight
                    text: destination.caption
                    font: Theme.labelMedium
                    color: destination.selected ? Theme.onSurface : Theme.onSurfaceVariant
                }
                HoverHandler {
                    id: hover
                    cursorShape: Qt.PointingHandCursor
                }
                TapHandler {
                    id: tap
                    onTapped: bar.selected(destination.modelData.label)
                }
            }
        }
    }
}
