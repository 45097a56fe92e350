import QtQuick
import Varnel.App
import Varnel.Components

// Records a hotkey for one action: every key pressed while it is open becomes the binding, with the
// modifiers held at that moment. It holds the keyboard meanwhile: every key (shortcuts included) is
// taken here and reaches nothing else of the client. Closes with { binding } on Confirm,
// { remove: true } on Remove, and none when dismissed.
CommonDialog {
    id: dialog
    objectName: "hotKeyRecorder"
    property var binding: ({ action: "start", key: null, modifiers: [] })
    readonly property alias recorder: recorder

    title: AppLocalizations.localeName, ToolsFormat.actionText(dialog.binding.action)

    HotKeyRecorder {
        id: recorder
        initial: dialog.binding
    }

    Item {
        id: keys
        objectName: "recorderKeys"
        width: 300
        height: Math.max(caps.implicitHeight, hint.implicitHeight)
        focus: true
        Component.onCompleted: keys.forceActiveFocus()
        Keys.onPressed: (event) => event.accepted = true
        Keys.onReleased: (event) => event.accepted = true
        Keys.onShortcutOverride: (event) => event.accepted = true

        Text {
            id: hint
            textFormat: Text.PlainText
            objectName: "pressKeyboard"
            width: parent.width
            visible: !recorder.hasKey
            text: AppLocalizations.pressKeyboard
            font: Theme.bodyLarge
            color: Theme.onSurfaceVariant
            wrapMode: Text.Wrap
        }
        Flow {
            id: caps
            objectName: "keyCaps"
            // Centred while the caps fit one line; longer combinations wrap.
            readonly property real naturalWidth: {
                let w = 0
                let n = 0
                for (let i = 0; i < caps.children.length; ++i) {
                    const c = caps.children[i]
                    if (c.visible && c.implicitWidth > 0) {
                        w += c.implicitWidth
                        ++n
                    }
                }
                return w + Math.max(0, n - 1) * caps.spacing
            }
            visible: recorder.hasKey
            width: Math.min(parent.width, caps.naturalWidth)
            x: (parent.width - width) / 2
            spacing: 8
            Repeater {
                model: recorder.modifierCaps
                KeyboardKeyBox {
                    required property string modelData
                    label: modelData
                }
            }
            Text {
                textFormat: Text.PlainText
                visible: recorder.modifierCaps.length > 0
                height: capKey.height
                width: implicitWidth
                verticalAlignment: Text.AlignVCenter
                text: "+"
                font: Theme.titleMedium
                color: Theme.onSurfaceVariant
            }
            KeyboardKeyBox {
                id: capKey
                objectName: "keyCap"
                label: recorder.keyCap
            }
        }
    }

    actions: [
        CommonTextButton {
            objectName: "removeButton"
            text: AppLocalizations.remove
            onPressed: Navigation.close(dialog, { remove: true })
        },
        CommonTextButton {
            objectName: "confirmButton"
            text: AppLocalizations.confirm
            onPressed: Navigation.close(dialog, { binding: recorder.binding })
        }
    ]
}
