import QtQuick
import Varnel.Components

// An outlined one-line field of the sign-in card: a floating label, an optional hidden mode ("•" for
// each character) and a trailing control. Unlike the library's multi-line field it can hide its text,
// which the password needs. `accepted()` on Enter; `text` is the typed text.
Item {
    id: field
    property alias text: input.text
    property string labelText
    property bool hidden: false
    property int inputHints: Qt.ImhNone
    property alias trailing: trailingHolder.data
    readonly property alias input: input
    readonly property bool focused: input.activeFocus
    readonly property bool floated: field.focused || input.text !== ""
    signal accepted()
    signal edited()

    implicitWidth: 280
    implicitHeight: 52
    opacity: field.enabled ? 1 : 0.6
    activeFocusOnTab: false

    Rectangle {
        id: outline
        anchors.fill: parent
        radius: 10
        color: "transparent"
        border.width: field.focused ? 2 : 1
        border.color: field.focused ? Theme.primary : Theme.outline
    }
    Rectangle {
        // The gap in the outline behind the floated label.
        visible: field.floated && field.labelText !== ""
        x: label.x - 4
        y: 0
        width: label.width * label.scale + 8
        height: 2
        color: Theme.surfaceContainerLow
    }
    Text {
        id: label
        textFormat: Text.PlainText
        x: 14
        y: field.floated ? -height / 2 * label.scale - 1 : (field.height - height) / 2
        transformOrigin: Item.TopLeft
        scale: field.floated ? 0.78 : 1
        text: field.labelText
        font: Theme.bodyLarge
        color: field.focused ? Theme.primary : Theme.onSurfaceVariant
        Behavior on y { NumberAnimation { duration: 120 } }
        Behavior on scale { NumberAnimation { duration: 120 } }
    }
    TextInput {
        id: input
        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.right: trailingHolder.left
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        enabled: field.enabled
        clip: true
        font: Theme.bodyLarge
        color: Theme.onSurface
        selectionColor: Theme.alpha(Theme.primary, 90)
        selectedTextColor: Theme.onSurface
        selectByMouse: true
        echoMode: field.hidden ? TextInput.Password : TextInput.Normal
        passwordCharacter: "•"
        inputMethodHints: field.inputHints
        activeFocusOnTab: true
        onAccepted: field.accepted()
        onTextEdited: field.edited()
    }
    Item {
        id: trailingHolder
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        width: childrenRect.width
        height: childrenRect.height
    }
    MouseArea {
        anchors.fill: input
        acceptedButtons: Qt.NoButton
        cursorShape: Qt.IBeamCursor
    }
}
