import QtQuick
import Varnel.App
import Varnel.Components

// A settings row that edits one field in the input dialog; Submit (once the validator accepts the
// text) and Reset write what the dialog gives back, a dismissal writes nothing.
//
//   field, icon, dialogTitle, suffixText, validator(text) -> message or "", resetValue (undefined: no
//   Reset); the subtitle shows the value unless given
ListItem {
    id: row
    property string field
    property string icon: ""
    property string dialogTitle: row.title
    property string suffixText
    property var validator: null
    property var resetValue: undefined
    readonly property var value: watched.value

    subtitle: watched.value === undefined || watched.value === null ? "" : String(watched.value)
    leading: row.icon !== "" ? leadingIcon : null
    delegate: InputDelegate {
        title: row.dialogTitle
        value: row.value === undefined || row.value === null ? "" : String(row.value)
        suffixText: row.suffixText
        validator: row.validator
        resetValue: row.resetValue
        onChanged: (text) => {
            if (text !== undefined && text !== null)
                App.config.setField(row.field, text)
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
