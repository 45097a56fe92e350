import QtQuick
import Varnel.Components

// The frame of every dialog: a title, a content area that scrolls inside fixed limits, and a row of
// actions at the end. The content area is (view width − 40) wide, within 0..300, and at most as high
// as the smaller of (view height − 40) and 500, never below 0; the whole dialog scrolls as well when
// the view is too low for title, content and actions. The view is where the nearest Navigator draws
// its routes (else the window) and the frame follows its size.
//
//   title: plain text in headlineSmall
//   content (default): the content items
//   actions: list of action items (CommonTextButton ...), placed in the given order, actionSpacing apart
//   padding: { left, top, right, bottom } around the content, or null for the standard 24/16/24/24
//   viewWidth / viewHeight: the view size the limits come from (bound to the navigator by default)
//   contentFlickable: the content area's Flickable (to bring a row into view)
// Open it through Navigator.showDialog; the dialog closes with Navigation.close(item, value).
Item {
    id: root
    property string title
    default property alias content: contentColumn.data
    property alias actions: actionRow.data
    property var padding: null
    property real actionSpacing: 8
    property Item _nav: null
    property real viewWidth: root._nav ? root._nav.overlayLayer.width : (root.Window.window ? root.Window.window.width : 0)
    property real viewHeight: root._nav ? root._nav.overlayLayer.height : (root.Window.window ? root.Window.window.height : 0)
    readonly property real contentWidth: OverlayGeometry.dialogContentWidth(root.viewWidth)
    readonly property real contentMaxHeight: OverlayGeometry.dialogContentMaxHeight(root.viewHeight)
    readonly property real contentHeight: Math.min(root.contentMaxHeight, contentColumn.implicitHeight)
    readonly property alias contentFlickable: contentFlick
    readonly property bool hasActions: actionRow.children.length > 0

    readonly property real padLeft: root.padding ? root.padding.left : 24
    readonly property real padRight: root.padding ? root.padding.right : 24
    readonly property real padTop: root.padding ? root.padding.top : 16
    readonly property real padBottom: root.padding ? root.padding.bottom : 24
    // The dialog keeps 24 clear of the view's top and bottom edges.
    readonly property real maxDialogHeight: Math.max(0, root.viewHeight - 48)
    readonly property real naturalHeight: column.implicitHeight

    implicitWidth: Math.min(root.viewWidth, root.contentWidth + root.padLeft + root.padRight)
    implicitHeight: Math.min(root.maxDialogHeight, root.naturalHeight)
    width: implicitWidth
    height: implicitHeight

    Component.onCompleted: root._nav = Navigation.of(root)
    onParentChanged: root._nav = Navigation.of(root)

    SuperellipseBox {
        anchors.fill: parent
        radius: 28
        color: Theme.surfaceContainerHigh
    }
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
    }

    Flickable {
        id: outer
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            width: outer.width
            topPadding: 24
            bottomPadding: root.hasActions ? 24 : root.padBottom

            Text {
                id: titleText
                textFormat: Text.PlainText
                x: 24
                width: column.width - 48
                text: root.title
                font: Theme.headlineSmall
                color: Theme.onSurface
                wrapMode: Text.Wrap
                visible: root.title !== ""
            }
            Item {
                // The content area, with its padding.
                width: column.width
                height: root.contentHeight + root.padTop + (root.hasActions ? root.padBottom : 0)
                Flickable {
                    id: contentFlick
                    objectName: "contentFlickable"
                    x: Math.max(0, (column.width - root.contentWidth) / 2
                                   + (root.padLeft - root.padRight) / 2)
                    y: root.padTop
                    width: root.contentWidth
                    height: root.contentHeight
                    contentWidth: width
                    contentHeight: contentColumn.implicitHeight
                    interactive: contentHeight > height
                    boundsBehavior: Flickable.StopAtBounds
                    clip: true
                    Column {
                        id: contentColumn
                        width: contentFlick.width
                    }
                }
            }
            Item {
                width: column.width
                height: actionRow.implicitHeight
                visible: root.hasActions
                Row {
                    id: actionRow
                    anchors.right: parent.right
                    anchors.rightMargin: 24
                    spacing: root.actionSpacing
                }
            }
        }
    }
}
