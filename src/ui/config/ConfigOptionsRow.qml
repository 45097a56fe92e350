import QtQuick
import Varnel.App
import Varnel.Components

// A settings row that picks one field's value in the options dialog. A dismissed dialog writes
// nothing; a chosen option is written as it is (null too, where null is an option).
//
//   field, icon, options, textBuilder(option) -> text, dialogTitle; the subtitle shows the value's
//   text unless given
ListItem {
    id: row
    property string field
    property string icon: ""
    property string dialogTitle: row.title
    property var options: []
    property var textBuilder: function(option) { return String(option) }
    readonly property var value: watched.value

    subtitle: row.textBuilder(watched.value)
    leading: row.icon !== "" ? leadingIcon : null
    delegate: OptionsDelegate {
        title: row.dialogTitle
        options: row.options
        value: row.value
        textBuilder: row.textBuilder
        onChanged: (option) => {
            if (option !== undefined)
                App.config.setField(row.field, option)
        }
    }

    ConfigField {
        id: watched
        field: row.field
    }
    Component {
        id: leadingIcon
        Icon { name: row.icon }
    }
}
