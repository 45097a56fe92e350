import QtQuick
import Varnel.App
import Varnel.Components

// The five actions that can have a system-wide hotkey, each with its binding; a tap records a new one
// in the recording dialog. The rows follow the bindings; the page itself keeps nothing.
BaseScaffold {
    id: page
    objectName: "hotKeyView"
    title: AppLocalizations.hotkeyManagement

    GenerateListView {
        id: list
        objectName: "hotKeyList"
        anchors.fill: parent
        clip: true

        ListSection {
            id: rows
            width: list.width
            HotKeyRow { action: "start" }
            HotKeyRow { action: "view" }
            HotKeyRow { action: "mode" }
            HotKeyRow { action: "proxy" }
            HotKeyRow { action: "tun" }
        }
    }

    Component {
        id: recorderDialog
        HotKeyRecorderDialog {}
    }

    component HotKeyRow: ListItem {
        id: row
        property string action
        readonly property var binding: bindingValue.value
            ? bindingValue.value : ({ action: row.action, key: null, modifiers: [] })
        objectName: "hotKey_" + row.action
        width: rows.width
        title: AppLocalizations.localeName, ToolsFormat.actionText(row.action)
        subtitleComponent: Component {
            Text {
                textFormat: Text.PlainText
                objectName: "bindingText"
                text: AppLocalizations.localeName, ToolsFormat.bindingText(row.binding)
                font: Theme.bodyMedium
                color: Theme.primary
                elide: Text.ElideRight
            }
        }
        onTap: {
            Navigation.of(page).showDialog(recorderDialog, { binding: row.binding }).then(function(result) {
                if (!result)
                    return
                if (result.remove)
                    App.tools.removeHotKey(row.action)
                else
                    App.tools.confirmHotKey(result.binding)
            })
        }

        StateValue {
            id: bindingValue
            name: "getHotKeyActionProvider"
            key: row.action
        }
    }
}
