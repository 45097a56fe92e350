import QtQuick
import Varnel.App
import Varnel.Components

// The advanced configuration menu: network, DNS, the global added rules, geo data and override
// scripts, each opened as a page of its own; nothing is done with what they return. Pages of other
// screen modules are found by their module URLs when the page is built (a module that is not part of
// the build leaves its entry disabled).
BaseScaffold {
    id: page
    objectName: "advancedConfigView"
    title: AppLocalizations.advancedConfig

    enabled: !cover.covered

    CoveredState {
        id: cover
        page: page
    }

    // The pages of other modules, by file URL in the application's QML resources.
    property var externalPages: ({
        network: "qrc:/qt/qml/Varnel/Dashboard/NetworkView.qml",
        addedRules: "qrc:/qt/qml/Varnel/Overrides/AddedRulesView.qml",
        scripts: "qrc:/qt/qml/Varnel/Overrides/ScriptsView.qml"
    })
    function externalPage(name) {
        const component = Qt.createComponent(page.externalPages[name], Component.PreferSynchronous)
        return component.status === Component.Ready ? component : null
    }

    GenerateListView {
        id: list
        objectName: "advancedList"
        anchors.fill: parent
        // Rows scrolled out of the list must neither show nor take presses over the title bar.
        clip: true

        MenuEntry {
            objectName: "networkEntry"
            icon: "vpn_key"
            title: AppLocalizations.network
            subtitle: AppLocalizations.networkDesc
            screen: page.externalPage("network")
        }
        MenuEntry {
            objectName: "dnsEntry"
            icon: "dns"
            title: "DNS"
            subtitle: AppLocalizations.dnsDesc
            screen: dnsPage
        }
        MenuEntry {
            objectName: "addedRulesEntry"
            icon: "library_books"
            title: AppLocalizations.addedRules
            subtitle: AppLocalizations.controlGlobalAddedRules
            screen: page.externalPage("addedRules")
        }
        MenuEntry {
            objectName: "geoDataEntry"
            icon: "public"
            title: AppLocalizations.geoData
            subtitle: AppLocalizations.resourcesDesc
            screen: geoPage
        }
        MenuEntry {
            objectName: "scriptEntry"
            icon: "rocket_launch"
            iconWeight: Font.Bold
            title: AppLocalizations.script
            subtitle: AppLocalizations.overrideScript
            screen: page.externalPage("scripts")
            last: true
        }
    }

    component MenuEntry: ListItem {
        id: entry
        property string icon
        property int iconWeight: Font.Normal
        property Component screen: null
        property bool last: false
        width: list.width
        enabled: entry.screen !== null
        opacity: entry.enabled ? 1 : 0.38
        // Thin dividers between the entries, none after the last.
        CommonDivider {
            anchors.bottom: parent.bottom
            width: parent.width
            visible: !entry.last
        }
        leading: Component {
            Icon {
                name: entry.icon
                font.weight: entry.iconWeight
            }
        }
        delegate: OpenDelegate {
            openPage: entry.screen
        }
    }

    Component {
        id: dnsPage
        DnsView {}
    }
    Component {
        id: geoPage
        GeoDataConfigView {}
    }
}
