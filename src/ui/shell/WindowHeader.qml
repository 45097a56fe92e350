import QtQuick
import Varnel.Shell
import Varnel.Components

// The client's own title bar, 40 high: the brand's icon and name on the left, minimise, maximise or
// restore, and close on the right. Dragging the bar moves the window; a double tap maximises or
// restores it. The buttons act through the window service (close leads to back-or-exit).
Rectangle {
    id: header
    height: 40
    color: Theme.surfaceContainerLow
    Behavior on color { ColorAnimation { duration: 200 } }

    readonly property alias minimizeButton: minimizeButton
    readonly property alias maximizeButton: maximizeButton
    readonly property alias closeButton: closeButton
    readonly property alias dragArea: dragArea

    Item {
        id: dragArea
        objectName: "titleBarDragArea"
        anchors.fill: parent

        // A press that moves beyond the drag threshold hands the move to the window system.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton
            property point pressedAt
            property bool dragging: false
            onPressed: (mouse) => { pressedAt = Qt.point(mouse.x, mouse.y); dragging = false }
            onPositionChanged: (mouse) => {
                if (pressed && !dragging && Math.hypot(mouse.x - pressedAt.x, mouse.y - pressedAt.y)
                                            >= Qt.styleHints.startDragDistance) {
                    dragging = true
                    Shell.startDragging()
                }
            }
            onDoubleClicked: Shell.toggleMaximize()
        }
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Theme.alpha(Theme.outlineVariant, 115)
    }

    Row {
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10
        Image {
            anchors.verticalCenter: parent.verticalCenter
            width: 18
            height: 18
            source: "qrc:/assets/images/icon.png"
            sourceSize: Qt.size(36, 36)
            smooth: true
            mipmap: true
        }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: "Varnel"
            font.family: Theme.labelLarge.family
            font.pixelSize: Theme.labelLarge.pixelSize
            font.weight: Font.Bold
            color: Theme.onSurfaceVariant
        }
    }

    Row {
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        WindowActionButton {
            id: minimizeButton
            objectName: "minimizeButton"
            icon: "remove"
            iconSize: 18
            onPressed: Shell.minimize()
        }
        WindowActionButton {
            id: maximizeButton
            objectName: "maximizeButton"
            icon: Shell.maximized ? "filter_none" : "crop_square"
            iconSize: 16
            onPressed: Shell.toggleMaximize()
        }
        WindowActionButton {
            id: closeButton
            objectName: "closeButton"
            icon: "close"
            iconSize: 18
            hoverColor: Theme.alpha(Theme.error, 36)
            iconColor: Theme.onSurface
            onPressed: Shell.backOrExit()
        }
    }
}
