import QtQuick
import Varnel.Shell
import Varnel.App
import Varnel.Components

// The side bar of wide windows: the destinations as a navigation rail (scrolling when the window is
// too low), the theme and language quick actions, and the button that shows or hides the labels.
Rectangle {
    id: rail
    property var items: []
    property int currentIndex: 0
    property bool showLabel: false
    signal selected(string label)

    readonly property alias quickActions: quickActions
    readonly property alias labelToggle: labelToggle

    implicitWidth: Math.max(80, quickActions.implicitWidth + 24, rail.showLabel ? captions.implicitWidth + 24 : 0)
    color: Theme.surfaceContainer
    Behavior on color { ColorAnimation { duration: 200 } }

    // The widest caption, so that labels fit the rail.
    Column {
        id: captions
        visible: false
        Repeater {
            model: rail.items
            delegate: Text {
                textFormat: Text.PlainText
                required property var modelData
                text: AppLocalizations.localeName, Shell.pageLabelText(modelData.label)
                font.family: Theme.labelLarge.family
                font.pixelSize: Theme.labelLarge.pixelSize
                font.weight: Font.Medium
            }
        }
    }

    Flickable {
        id: flick
        anchors.top: parent.top
        anchors.topMargin: 10
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: footer.top
        contentWidth: width
        contentHeight: destinations.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height

        Column {
            id: destinations
            objectName: "railDestinations"
            width: flick.width
            spacing: 4
            Repeater {
                model: rail.items
                delegate: RailDestination {
                    required property var modelData
                    required property int index
                    width: destinations.width
                    label: modelData.label
                    icon: ShellIcons.normalize(modelData.icon)
                    selected: index === rail.currentIndex
                    showLabel: rail.showLabel
                    onActivated: rail.selected(modelData.label)
                }
            }
        }
    }

    Column {
        id: footer
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 0

        GlobalQuickActionsBar {
            id: quickActions
            anchors.horizontalCenter: parent.horizontalCenter
            direction: "vertical"
            compact: true
            bordered: true
        }
        Item { width: 1; height: 16 }
        CommonIconButton {
            id: labelToggle
            objectName: "railLabelToggle"
            anchors.horizontalCenter: parent.horizontalCenter
            icon: "menu"
            color: Theme.onSurfaceVariant
            onPressed: Shell.toggleShowLabel()
        }
        Item { width: 1; height: 16 }
    }
}
