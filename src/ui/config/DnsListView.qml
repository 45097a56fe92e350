import QtQuick
import Varnel.App
import Varnel.Components

// The DNS page's list: the override switch, the section "Options" with the fifteen DNS rows and the
// fallback filter section. Every row stays editable whatever the override switch shows; each
// watches and writes its one field.
GenerateListView {
    id: list
    objectName: "dnsListView"
    // Rows scrolled out of the list must neither show nor take presses over the title bar.
    clip: true

    ConfigSwitchRow {
        objectName: "overrideDnsItem"
        width: list.width
        field: "overrideDns"
        title: AppLocalizations.overrideDns
        subtitle: AppLocalizations.overrideDnsDesc
    }
    ListSection {
        objectName: "dnsOptions"
        width: list.width
        title: AppLocalizations.options

        ConfigSwitchRow {
            objectName: "statusItem"
            width: list.width
            field: "dns.enable"
            title: AppLocalizations.status
            subtitle: AppLocalizations.statusDesc
        }
        ConfigInputRow {
            objectName: "listenItem"
            width: list.width
            field: "dns.listen"
            title: AppLocalizations.listen
            validator: (text) => ConfigTexts.requiredError(text, AppLocalizations.listen)
        }
        ConfigSwitchRow {
            objectName: "useHostsItem"
            width: list.width
            field: "dns.useHosts"
            title: AppLocalizations.useHosts
        }
        ConfigSwitchRow {
            objectName: "useSystemHostsItem"
            width: list.width
            field: "dns.useSystemHosts"
            title: AppLocalizations.useSystemHosts
        }
        ConfigSwitchRow {
            objectName: "dnsIpv6Item"
            width: list.width
            field: "dns.ipv6"
            title: "IPv6"
        }
        ConfigSwitchRow {
            objectName: "respectRulesItem"
            width: list.width
            field: "dns.respectRules"
            title: AppLocalizations.respectRules
            subtitle: AppLocalizations.respectRulesDesc
        }
        ConfigSwitchRow {
            objectName: "preferH3Item"
            width: list.width
            field: "dns.preferH3"
            title: "PreferH3"
            subtitle: AppLocalizations.preferH3Desc
        }
        ConfigOptionsRow {
            objectName: "dnsModeItem"
            width: list.width
            field: "dns.enhancedMode"
            title: AppLocalizations.dnsMode
            options: ["normal", "fakeIp", "redirHost", "hosts"]
        }
        ConfigInputRow {
            objectName: "fakeIpRangeItem"
            width: list.width
            field: "dns.fakeIpRange"
            title: AppLocalizations.fakeipRange
            validator: (text) => ConfigTexts.requiredError(text, AppLocalizations.fakeipRange)
        }
        ConfigListRow {
            objectName: "fakeIpFilterItem"
            width: list.width
            field: "dns.fakeIpFilter"
            title: AppLocalizations.fakeipFilter
        }
        ConfigListRow {
            objectName: "defaultNameserverItem"
            width: list.width
            field: "dns.defaultNameserver"
            title: AppLocalizations.defaultNameserver
            subtitle: AppLocalizations.defaultNameserverDesc
        }
        ConfigListRow {
            objectName: "nameserverPolicyItem"
            width: list.width
            field: "dns.nameserverPolicy"
            mapMode: true
            title: AppLocalizations.nameserverPolicy
            subtitle: AppLocalizations.nameserverPolicyDesc
        }
        ConfigListRow {
            objectName: "nameserverItem"
            width: list.width
            field: "dns.nameserver"
            title: AppLocalizations.nameserver
            subtitle: AppLocalizations.nameserverDesc
        }
        ConfigListRow {
            objectName: "fallbackItem"
            width: list.width
            field: "dns.fallback"
            title: AppLocalizations.fallback
            subtitle: AppLocalizations.fallbackDesc
        }
        ConfigListRow {
            objectName: "proxyServerNameserverItem"
            width: list.width
            field: "dns.proxyServerNameserver"
            title: AppLocalizations.proxyNameserver
            subtitle: AppLocalizations.proxyNameserverDesc
        }
    }
    FallbackFilterOptions {
        width: list.width
    }
}
