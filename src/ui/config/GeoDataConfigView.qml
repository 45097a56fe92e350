import QtQuick
import Varnel.App
import Varnel.Components

// The geo data page: whether the core updates the four geo files by itself and how often, when they
// last changed, and an update of all of them now (file by file, ending at the first refusal, which
// the controller shows in a dialog that can copy diagnostics).
BaseScaffold {
    id: page
    objectName: "geoDataConfigView"
    title: AppLocalizations.geoData

    enabled: !cover.covered

    CoveredState {
        id: cover
        page: page
    }

    StateValue {
        id: updating
        name: "isUpdatingProvider"
        key: "geo_update_all"
        // The update's end changes the files: their time is read again.
        onValueChanged: if (value === false) files.refresh()
    }
    GeoFileInfo {
        id: files
        fileNames: ["GEOIP.dat", "GEOSITE.dat", "GEOIP.metadb", "ASN.mmdb"]
    }

    GenerateListView {
        id: list
        objectName: "geoList"
        anchors.fill: parent
        // Rows scrolled out of the list must neither show nor take presses over the title bar.
        clip: true

        Text {
            textFormat: Text.PlainText
            objectName: "geoHint"
            width: list.width
            leftPadding: 16
            rightPadding: 16
            topPadding: 8
            bottomPadding: 8
            wrapMode: Text.Wrap
            font: Theme.bodySmall
            color: Theme.onSurfaceVariant
            text: ConfigTexts.localeName, ConfigTexts.geoUpdateHint()
        }
        ConfigSwitchRow {
            objectName: "geoAutoUpdateItem"
            width: list.width
            field: "geoAutoUpdate"
            icon: "autorenew"
            title: AppLocalizations.autoUpdate
            subtitle: AppLocalizations.geoData
        }
        ConfigInputRow {
            id: interval
            objectName: "geoIntervalItem"
            width: list.width
            field: "geoUpdateInterval"
            icon: "schedule"
            title: AppLocalizations.interval
            subtitle: AppLocalizations.localeName, ConfigTexts.withUnit(interval.value, "hours")
            suffixText: AppLocalizations.hours
            resetValue: "24"
            validator: (text) => ConfigTexts.geoIntervalError(text)
        }
        ListItem {
            objectName: "geoLastUpdateItem"
            width: list.width
            leading: Component {
                Icon { name: "history" }
            }
            title: AppLocalizations.time
            subtitle: files.lastUpdateText
        }
        ListItem {
            id: updateAll
            objectName: "geoUpdateAllItem"
            readonly property bool busy: updating.value === true
            width: list.width
            leading: Component {
                Icon { name: "sync" }
            }
            title: AppLocalizations.update + " " + AppLocalizations.geoData
            subtitle: updateAll.busy ? AppLocalizations.update : AppLocalizations.sync
            trailing: updateAll.busy ? spinner : null
            onTap: {
                if (!updateAll.busy)
                    App.config.updateAllGeoData()
            }
        }
    }

    Component {
        id: spinner
        CommonCircleLoading {
            width: 20
            height: 20
        }
    }
}
