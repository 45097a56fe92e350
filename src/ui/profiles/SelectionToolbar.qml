import QtQuick
import Varnel.App
import Varnel.Components

// The editor's selection menu as a toolbar: Copy, Paste, Cut and Select all as the editor offers them
// (CodeEditorItem.menuItems); a choice runs it and the toolbar goes.
Rectangle {
    id: bar
    property CodeEditorItem editor: null
    readonly property var labels: ({
        copy: AppLocalizations.copy,
        paste: AppLocalizations.paste,
        cut: AppLocalizations.cut,
        selectAll: AppLocalizations.selectAll
    })

    width: row.width + 8
    height: 44
    radius: 8
    color: Theme.surfaceContainerHigh
    border.width: 1
    border.color: Theme.outlineVariant

    Row {
        id: row
        x: 4
        anchors.verticalCenter: parent.verticalCenter
        Repeater {
            model: bar.editor ? bar.editor.menuItems : []
            CommonTextButton {
                required property string modelData
                objectName: "menu_" + modelData
                text: bar.labels[modelData] || modelData
                color: Theme.onSurface
                onPressed: bar.editor.runMenuItem(modelData)
            }
        }
    }
}
