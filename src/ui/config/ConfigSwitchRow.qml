import QtQuick
import Varnel.App
import Varnel.Components

// A settings row whose switch shows one field and writes it: a tap on the row writes the opposite
// value, the switch its new position. A two-valued enumeration maps its values to the positions
// (`checkedValue` shows the switch on; off writes `uncheckedValue`).
//
//   field: the settings field (ConfigField names); icon: leading glyph or ""
ListItem {
    id: row
    property string field
    property string icon: ""
    property var checkedValue: true
    property var uncheckedValue: false
    readonly property var value: watched.value
    readonly property bool checked: watched.value === row.checkedValue

    leading: row.icon !== "" ? leadingIcon : null
    delegate: SwitchDelegate {
        value: row.checked
        onChanged: (on) => App.config.setField(row.field, on ? row.checkedValue : row.uncheckedValue)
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
