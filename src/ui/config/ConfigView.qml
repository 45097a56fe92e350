import QtQuick
import Varnel.App
import Varnel.Components

// The basic configuration: the general settings the client applies to the core configuration of
// every profile. Each row watches its one field and writes that field alone; the ports row opens
// the ports dialog, which writes the five ports together.
BaseScaffold {
    id: page
    objectName: "configView"
    title: AppLocalizations.basicConfig

    enabled: !cover.covered

    CoveredState {
        id: cover
        page: page
    }

    GenerateListView {
        id: list
        objectName: "generalItems"
        anchors.fill: parent
        // Rows scrolled out of the list must neither show nor take presses over the title bar.
        clip: true

        ConfigOptionsRow {
            objectName: "logLevelItem"
            width: list.width
            field: "logLevel"
            icon: "info_outline"
            title: AppLocalizations.logLevel
            options: ["debug", "info", "warning", "error", "silent"]
        }
        ConfigOptionsRow {
            objectName: "uaItem"
            width: list.width
            field: "globalUa"
            icon: "computer"
            title: "UA"
            // null stands for "Default": no user agent of the user's own.
            options: ConfigTexts.userAgentOptions()
            textBuilder: (option) => (ConfigTexts.localeName, ConfigTexts.userAgentText(option))
        }
        ConfigInputRow {
            objectName: "keepAliveIntervalItem"
            width: list.width
            field: "keepAliveInterval"
            icon: "timer"
            title: AppLocalizations.keepAliveIntervalDesc
            subtitle: AppLocalizations.localeName, ConfigTexts.withUnit(value, "seconds")
            suffixText: AppLocalizations.seconds
            resetValue: "30"
            validator: (text) => ConfigTexts.keepAliveError(text)
        }
        ConfigInputRow {
            objectName: "testUrlItem"
            width: list.width
            field: "app.testUrl"
            icon: "timeline"
            title: AppLocalizations.testUrl
            resetValue: ConfigTexts.defaultTestUrl()
            validator: (text) => ConfigTexts.testUrlError(text)
        }
        PortItem {
            objectName: "portItem"
            width: list.width
        }
        ConfigListRow {
            objectName: "hostsItem"
            width: list.width
            field: "hosts"
            mapMode: true
            icon: "view_list"
            title: "Hosts"
            subtitle: AppLocalizations.hostsDesc
        }
        ConfigSwitchRow {
            objectName: "ipv6Item"
            width: list.width
            field: "ipv6"
            icon: "water_drop"
            title: "IPv6"
            subtitle: AppLocalizations.ipv6Desc
        }
        ConfigSwitchRow {
            objectName: "allowLanItem"
            width: list.width
            field: "allowLan"
            icon: "device_hub"
            title: AppLocalizations.allowLan
            subtitle: AppLocalizations.allowLanDesc
        }
        ConfigSwitchRow {
            objectName: "unifiedDelayItem"
            width: list.width
            field: "unifiedDelay"
            icon: "compress"
            title: AppLocalizations.unifiedDelay
            subtitle: AppLocalizations.unifiedDelayDesc
        }
        ConfigSwitchRow {
            objectName: "appendSystemDnsItem"
            width: list.width
            field: "network.appendSystemDns"
            icon: "dns"
            title: AppLocalizations.appendSystemDns
            subtitle: AppLocalizations.appendSystemDnsTip
        }
        ConfigSwitchRow {
            objectName: "findProcessItem"
            width: list.width
            field: "findProcessMode"
            checkedValue: "always"
            uncheckedValue: "off"
            icon: "polymer"
            title: AppLocalizations.findProcessMode
            subtitle: AppLocalizations.findProcessModeDesc
        }
        ConfigSwitchRow {
            objectName: "tcpConcurrentItem"
            width: list.width
            field: "tcpConcurrent"
            icon: "double_arrow"
            title: AppLocalizations.tcpConcurrent
            subtitle: AppLocalizations.tcpConcurrentDesc
        }
        ConfigSwitchRow {
            objectName: "geodataLoaderItem"
            width: list.width
            field: "geodataLoader"
            checkedValue: "memconservative"
            uncheckedValue: "standard"
            icon: "memory"
            title: AppLocalizations.geodataLoader
            subtitle: AppLocalizations.geodataLoaderDesc
        }
        ConfigSwitchRow {
            objectName: "externalControllerItem"
            width: list.width
            field: "externalController"
            checkedValue: "open"
            uncheckedValue: "close"
            icon: "api"
            title: AppLocalizations.externalController
            subtitle: AppLocalizations.externalControllerDesc
        }
    }
}
