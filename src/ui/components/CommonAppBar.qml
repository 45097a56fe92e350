import QtQuick
import Varnel.Components

// The app bar of pages and sheet title bars: leading button, title and actions on a bar 56 high (68 in
// TV mode).
//
//   title / titleComponent (replaces the text) / titleItem (an existing item moved in), centerTitle
//   showBackButton: a back arrow as leading that emits backPressed(); leading: any other Component
//   actions (default): the action items, laid out by GenActions with `actionSpace` between them
//   backgroundColor (surface), foregroundColor (onSurface), iconColor (onSurfaceVariant), titleFont
Item {
    id: bar
    property string title
    property Component titleComponent: null
    // An existing item shown in place of the title (moved into the bar while set).
    property Item titleItem: null
    property bool centerTitle: false
    property bool showBackButton: false
    property Component leading: null
    default property alias actions: actionRow.data
    property real actionSpace: 4
    property real toolbarHeight: 56
    property color backgroundColor: Theme.surface
    property color foregroundColor: Theme.onSurface
    property color iconColor: Theme.onSurfaceVariant
    property font titleFont: Theme.titleLarge
    readonly property alias actionRow: actionRow
    signal backPressed()

    implicitHeight: bar.toolbarHeight
    implicitWidth: 320

    Rectangle {
        anchors.fill: parent
        color: bar.backgroundColor
        Behavior on color { ColorAnimation { duration: 200 } }
    }

    Loader {
        id: leadingLoader
        x: 4
        anchors.verticalCenter: parent.verticalCenter
        sourceComponent: bar.leading !== null ? bar.leading : (bar.showBackButton ? backButton : null)
    }
    Component {
        id: backButton
        CommonIconButton {
            objectName: "backButton"
            icon: "arrow_back"
            color: bar.iconColor
            onPressed: bar.backPressed()
        }
    }

    Item {
        id: titleArea
        readonly property real start: leadingLoader.item ? leadingLoader.x + leadingLoader.width + 12 : 16
        x: titleArea.start
        width: Math.max(0, actionArea.x - titleArea.start - 8)
        height: parent.height
        Loader {
            id: titleLoader
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            height: item ? item.implicitHeight : 0
            visible: bar.titleItem === null
            sourceComponent: bar.titleComponent !== null ? bar.titleComponent : titleText
        }
    }
    onTitleItemChanged: {
        if (!bar.titleItem)
            return
        bar.titleItem.parent = titleArea
        bar.titleItem.width = Qt.binding(() => titleArea.width)
        bar.titleItem.height = Qt.binding(() => titleArea.height)
        bar.titleItem.y = 0
    }
    Component {
        id: titleText
        Item {
            implicitHeight: label.implicitHeight
            Text {
                id: label
                textFormat: Text.PlainText
                objectName: "appBarTitle"
                // A centred title is centred on the whole bar, not on the room left by the actions.
                x: bar.centerTitle ? Math.max(0, Math.min((bar.width - implicitWidth) / 2 - titleArea.x,
                                                          titleArea.width - implicitWidth)) : 0
                width: Math.max(0, titleArea.width - x)
                text: bar.title
                font: bar.titleFont
                color: bar.foregroundColor
                elide: Text.ElideRight
            }
        }
    }

    // The actions keep to the right of the leading button and a minimal title: more actions than a
    // narrow bar holds scroll sideways instead of covering the back arrow and the title.
    Flickable {
        id: actionArea
        readonly property real room: Math.max(0, bar.width - titleArea.start - 72)
        anchors.right: parent.right
        width: Math.min(actionRow.width, actionArea.room)
        height: bar.height
        contentWidth: actionRow.width
        contentHeight: bar.height
        clip: contentWidth > width + 0.5
        interactive: contentWidth > width + 0.5
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds

        GenActions {
            id: actionRow
            space: bar.actionSpace
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
