import QtQuick
import Varnel.App
import Varnel.Components

// Picks a colour: the hue ring and shade square, and a preview of the scheme the colour makes with
// the colour's hex text. It starts at `startColor` (the selected colour, opaque), so Confirm without a
// move answers that colour. Closes with the colour as an ARGB number on Confirm, none on Cancel.
CommonDialog {
    id: dialog
    objectName: "paletteDialog"
    property color startColor: "#D8C0C3"
    readonly property alias picked: picked

    title: AppLocalizations.palette

    ColorController {
        id: picked
        color: dialog.startColor
    }

    Column {
        width: 250
        spacing: 0
        Item { width: 1; height: 8 }
        ColorPalette {
            id: palette
            objectName: "palette"
            width: 250
            height: 250
            controller: picked
        }
        Item { width: 1; height: 24 }
        PrimaryColorBox {
            id: preview
            width: 250
            height: 40
            primaryColor: picked.color
            Rectangle {
                objectName: "previewButton"
                anchors.horizontalCenter: parent.horizontalCenter
                width: hexText.implicitWidth + 48
                height: 40
                radius: 20
                color: preview.scheme.primary
                Text {
                    id: hexText
                    textFormat: Text.PlainText
                    objectName: "hexText"
                    anchors.centerIn: parent
                    text: ToolsFormat.hex(picked.color)
                    font: Theme.labelLarge
                    color: preview.scheme.onPrimary
                }
            }
        }
    }

    actions: [
        CommonTextButton {
            objectName: "cancelButton"
            text: AppLocalizations.cancel
            onPressed: Navigation.close(dialog, undefined)
        },
        CommonTextButton {
            objectName: "confirmButton"
            text: AppLocalizations.confirm
            onPressed: Navigation.close(dialog, ToolsFormat.argb(picked.color))
        }
    ]
}
