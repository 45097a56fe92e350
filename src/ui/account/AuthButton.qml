import QtQuick
import Varnel.Components

// A button of the account screens with an icon: filled (primary), outlined (a border in `color`) or
// text (tinted label only). While `busy` an 18 × 18 ring replaces the icon. Space and Enter press it
// while it has focus.
Item {
    id: button
    property string text
    property string icon
    property string kind: "filled" // "filled", "outlined", "text"
    property color color: Theme.primary
    property bool busy: false
    property bool centered: true
    // Two lines instead of a smaller font (the narrow left column of the sign-in card).
    property bool wrap: false
    property real horizontalPadding: 12
    // The smallest size a label too long for the button shrinks to before it is cut.
    property int minimumFontSize: Math.max(10, Theme.labelLarge.pixelSize - 3)
    readonly property bool hovered: mouse.containsMouse
    signal pressed()

    implicitHeight: 48
    opacity: button.enabled ? 1 : 0.5
    activeFocusOnTab: button.enabled

    readonly property color foreground: button.kind === "filled" ? Theme.onPrimary : button.color

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: button.kind === "filled" ? Theme.primary : "transparent"
        border.width: button.kind === "outlined" ? 1 : 0
        border.color: Theme.alpha(button.color, 89)
    }
    Rectangle {
        // State layer on hover, press and focus.
        anchors.fill: parent
        radius: height / 2
        color: button.foreground
        opacity: !button.enabled ? 0 : mouse.pressed ? 0.12 : (mouse.containsMouse || button.activeFocus) ? 0.08 : 0
    }
    Rectangle {
        // Keyboard focus ring: a press with the pointer does not take the focus, so this shows only
        // for a button reached with Tab.
        objectName: "focusRing"
        anchors.fill: parent
        anchors.margins: -3
        radius: height / 2
        color: "transparent"
        border.width: 2
        border.color: button.kind === "filled" ? Theme.secondary : button.color
        visible: button.activeFocus
    }
    // Icon and label placed by hand: centred together, or from the left padding; a label too long for
    // the button shrinks its font a little, then elides.
    readonly property real iconPart: (button.icon !== "" || button.busy) ? 26 : 0
    readonly property real labelRoom: Math.max(0, button.width - 2 * button.horizontalPadding - button.iconPart)
    readonly property real contentWidth: button.iconPart + Math.min(label.implicitWidth, button.labelRoom)
    readonly property real startX: button.centered ? (button.width - button.contentWidth) / 2 : button.horizontalPadding
    implicitWidth: button.iconPart + label.implicitWidth + 2 * button.horizontalPadding

    Item {
        x: button.startX
        width: 18
        height: 18
        anchors.verticalCenter: parent.verticalCenter
        visible: button.iconPart > 0
        Icon {
            anchors.centerIn: parent
            visible: !button.busy
            name: button.icon
            size: 18
            color: button.foreground
        }
        BusyRing {
            anchors.fill: parent
            visible: button.busy
            color: button.foreground
        }
    }
    Text {
        id: label
        textFormat: Text.PlainText
        x: button.startX + button.iconPart
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, button.labelRoom)
        text: button.text
        font: Theme.labelLarge
        fontSizeMode: button.wrap ? Text.FixedSize : Text.HorizontalFit
        minimumPixelSize: button.minimumFontSize
        color: button.foreground
        wrapMode: button.wrap ? Text.Wrap : Text.NoWrap
        elide: Text.ElideRight
        maximumLineCount: button.wrap ? 2 : 1
        lineHeight: button.wrap ? 0.9 : 1
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        enabled: button.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: button.pressed()
    }
    Keys.onSpacePressed: if (button.enabled) button.pressed()
    Keys.onReturnPressed: if (button.enabled) button.pressed()
    Keys.onEnterPressed: if (button.enabled) button.pressed()
}
