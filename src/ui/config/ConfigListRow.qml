import QtQuick
import Varnel.App
import Varnel.Components

// A settings row that opens the list (or, with `mapMode`, the map) editing page over one field and
// writes the entries the page gives back when the user leaves it; a page closed without a result
// writes nothing.
//
//   field, icon, pageTitle, mapMode
ListItem {
    id: row
    property string field
    property string icon: ""
    property string pageTitle: row.title
    property bool mapMode: false
    readonly property var value: watched.value

    leading: row.icon !== "" ? leadingIcon : null
    delegate: OpenDelegate {
        openPage: row.mapMode ? mapPage : listPage
        onChanged: (entries) => {
            if (entries !== undefined && entries !== null)
                App.config.setField(row.field, entries)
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
    Component {
        id: listPage
        ListInputPage {
            objectName: "listInputPage"
            title: row.pageTitle
            items: row.value || []
        }
    }
    Component {
        id: mapPage
        MapInputPage {
            objectName: "mapInputPage"
            title: row.pageTitle
            map: row.value || []
            titleBuilder: (entry) => entry.key
            subtitleBuilder: (entry) => entry.value
        }
    }
}
