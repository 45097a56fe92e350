import QtQuick
import Varnel.Components

// Frames sheet content for the presentation it is shown in (Navigator.showSheet / showExtend set
// `sheetType` on it):
//   "bottomSheet": drag handle (32 by 4, 16 from the top), a transparent title bar inset 8 whose title
//                  is centred when there are no actions, then the body, as high as its content
//   "sideSheet":   a page frame (CommonScaffold with this title bar, surface background); without
//                  actions the bar ends in a close button and has no leading button, with actions it
//                  has the back button and no close button
//   "page":        the same page frame with the back button
//
//   type (alias sheetType), title, body (default content), actions: title-bar action items
// As a side sheet it fills the sheet (`fillsSheet`).
Item {
    id: root
    property string type: "page"
    property alias sheetType: root.type
    property string title
    default property alias body: bodyHolder.data
    property list<Item> actions
    readonly property bool fillsSheet: true
    readonly property bool isBottomSheet: root.type === "bottomSheet"
    readonly property bool hasActions: root.actions.length > 0
    readonly property bool showsCloseButton: root.type === "sideSheet" && !root.hasActions
    readonly property bool showsLeading: root.type === "page" || (root.type === "sideSheet" && root.hasActions)
    property Item titleBar: null

    implicitWidth: 360
    implicitHeight: root.isBottomSheet ? bottomLayout.implicitHeight : 640

    Item {
        id: bodyHolder
        parent: root.isBottomSheet ? bottomBody : pageBody
        anchors.fill: parent
        implicitHeight: childrenRect.height
    }

    Component {
        id: titleBarComponent
        CommonAppBar {
            id: bar
            objectName: "sheetTitleBar"
            title: root.title
            centerTitle: root.isBottomSheet && !root.hasActions
            backgroundColor: root.isBottomSheet ? "transparent" : Theme.surface
            showBackButton: root.showsLeading
            onBackPressed: {
                const nav = Navigation.of(root)
                if (nav)
                    nav.back()
            }
            CommonIconButton {
                objectName: "closeButton"
                icon: "close"
                visible: root.showsCloseButton
                onPressed: {
                    const host = Navigation.hostOf(root)
                    if (host)
                        host.dismiss()
                }
            }
            Row {
                id: extra
                spacing: 4
                visible: root.hasActions
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            }
            Component.onCompleted: {
                for (let i = 0; i < root.actions.length; ++i)
                    root.actions[i].parent = extra
                root.titleBar = bar
            }
        }
    }

    // Page and side sheet: the page frame.
    CommonScaffold {
        anchors.fill: parent
        visible: !root.isBottomSheet
        appBar: root.isBottomSheet ? null : titleBarComponent
        backgroundColor: Theme.surface
        isLoading: false
        Item {
            id: pageBody
            anchors.fill: parent
        }
    }

    // Bottom sheet: handle, title bar, body.
    Item {
        id: bottomLayout
        anchors.fill: parent
        visible: root.isBottomSheet
        implicitHeight: 20 + (bottomBar.item ? bottomBar.item.implicitHeight : 0) + bodyHolder.implicitHeight
        SuperellipseBox {
            objectName: "dragHandle"
            y: 16
            width: 32
            height: 4
            radius: 2
            anchors.horizontalCenter: parent.horizontalCenter
            color: Theme.onSurfaceVariant
        }
        Loader {
            id: bottomBar
            x: 8
            y: 20
            width: parent.width - 16
            active: root.isBottomSheet
            sourceComponent: titleBarComponent
        }
        // The body scrolls when the sheet's height cap leaves it less room than it needs.
        Flickable {
            id: bottomScroll
            y: bottomBar.y + bottomBar.height
            width: parent.width
            height: Math.max(0, parent.height - y)
            contentWidth: width
            contentHeight: bodyHolder.implicitHeight
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            Item {
                id: bottomBody
                width: bottomScroll.width
                height: bodyHolder.implicitHeight
            }
        }
    }
}
