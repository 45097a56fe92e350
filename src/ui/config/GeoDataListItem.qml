import QtQuick
import Varnel.App
import Varnel.Components

// One geo file on the resources page: its size and age, its download address, an Edit chip for the
// address and a Sync chip that has the core update the file (a spinner while it runs; the file is
// read again afterwards). Without an address the row shows its title alone.
ListItem {
    id: row
    property string label
    property string geoKey
    property string fileName
    readonly property bool busy: busyFlag.value === true
    readonly property string url: address.value === undefined ? "" : String(address.value)
    title: row.label
    tileTitleAlignment: "top"

    StateValue {
        id: busyFlag
        name: "isUpdatingProvider"
        key: "geo_" + row.label
        onValueChanged: if (value === false) file.refresh()
    }
    ConfigField {
        id: address
        field: "geoXUrl." + row.geoKey
    }
    GeoFileInfo {
        id: file
        fileNames: [row.fileName]
    }

    // The address dialog, then the controller checks and writes what came back.
    function updateUrl() {
        const nav = Navigation.of(row)
        if (!nav)
            return null
        const current = row.url
        const route = nav.showDialog(urlDialog, { title: row.label, url: current,
                                                  defaultUrl: ConfigTexts.defaultGeoUrl(row.geoKey) })
        const label = row.label
        route.then(function(text) {
            if (text !== undefined && text !== null)
                App.config.changeGeoUrl(label, text)
        })
        return route
    }

    subtitleComponent: Component {
        Column {
            width: parent ? parent.width : 0
            visible: row.url !== ""
            spacing: 4
            Item {
                width: parent.width
                height: fileText.visible ? fileText.implicitHeight : Theme.bodyMediumHeight
                Text {
                    id: fileText
                    textFormat: Text.PlainText
                    objectName: "geoFileDesc"
                    width: parent.width
                    visible: file.available
                    text: file.desc
                    font: Theme.bodyMedium
                    color: Theme.onSurfaceVariant
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "geoUrl"
                width: parent.width
                text: row.url
                font: Theme.bodyMedium
                color: Theme.toLight(Theme.onSurfaceVariant)
                wrapMode: Text.WrapAnywhere
            }
            Item {
                width: 1
                height: 4
            }
            Flow {
                width: parent.width
                spacing: 8
                CommonChip {
                    objectName: "editGeoUrlChip"
                    avatar: "edit"
                    label: AppLocalizations.edit
                    onPressed: row.updateUrl()
                }
                Loader {
                    sourceComponent: row.busy ? busySpinner : syncChip
                }
            }
        }
    }

    Component {
        id: busySpinner
        Item {
            width: 30
            height: 30
            CommonCircleLoading {
                anchors.fill: parent
            }
        }
    }
    Component {
        id: syncChip
        CommonChip {
            objectName: "syncGeoChip"
            avatar: "sync"
            label: AppLocalizations.sync
            onPressed: App.config.updateGeoFile(row.label)
        }
    }
    Component {
        id: urlDialog
        UpdateGeoUrlFormDialog {}
    }
}
