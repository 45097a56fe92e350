import QtQuick
import Varnel.App
import Varnel.Components

// The outlined password field of the WebDAV form (the library's text field is a multi-line editor,
// which cannot hide what it shows): one line, masked while `hidden`, an eye button at the end that
// flips it, the label floating onto the outline and the error under the field.
Item {
    id: root
    property alias text: input.text
    property string labelText
    property string errorText
    property bool hidden: true
    readonly property alias input: input
    readonly property bool hasError: root.errorText !== ""
    readonly property bool floated: input.activeFocus || input.text !== ""
    readonly property real labelRoom: 8
    signal edited()

    implicitWidth: 280
    implicitHeight: root.labelRoom + 56 + (root.hasError ? errorLabel.implicitHeight + 4 : 0)

    Item {
        id: box
        y: root.labelRoom
        width: root.width
        height: 56

        OutlineBox {
            anchors.fill: parent
            radius: 4
            color: root.hasError ? Theme.error : input.activeFocus ? Theme.primary : Theme.outline
            lineWidth: input.activeFocus || root.hasError ? 2 : 1
            gapStart: floatingLabel.x - 4
            gapWidth: root.floated && root.labelText !== "" ? floatingLabel.implicitWidth * floatingLabel.scale + 8 : 0
        }
        Text {
            id: floatingLabel
            textFormat: Text.PlainText
            x: 16
            y: root.floated ? -implicitHeight * scale / 2 : (box.height - implicitHeight) / 2
            text: root.labelText
            font: Theme.bodyLarge
            color: root.hasError ? Theme.error : root.floated && input.activeFocus ? Theme.primary : Theme.onSurfaceVariant
            scale: root.floated ? Theme.bodySmall.pixelSize / Theme.bodyLarge.pixelSize : 1
            transformOrigin: Item.TopLeft
        }
        TextInput {
            id: input
            objectName: "passwordInput"
            x: 16
            width: box.width - 16 - eye.width - 8
            anchors.verticalCenter: parent.verticalCenter
            echoMode: root.hidden ? TextInput.Password : TextInput.Normal
            font: Theme.bodyLarge
            color: Theme.onSurface
            selectionColor: Theme.alpha(Theme.primary, 102)
            selectByMouse: true
            clip: true
            activeFocusOnTab: true
            onTextEdited: root.edited()
        }
        CommonIconButton {
            id: eye
            objectName: "passwordEye"
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            icon: root.hidden ? "visibility" : "visibility_off"
            onPressed: root.hidden = !root.hidden
        }
    }
    Text {
        id: errorLabel
        textFormat: Text.PlainText
        x: 16
        y: box.y + box.height + 4
        width: root.width - 32
        visible: root.hasError
        text: root.errorText
        font: Theme.bodySmall
        color: Theme.error
        wrapMode: Text.Wrap
    }
}
