import QtQuick
import Varnel.App
import Varnel.Components

// The core's proxy and rule providers in two sections (a section without providers shows nothing),
// with an action that refreshes them all. Shown as a page on narrow windows, as a side sheet otherwise.
AdaptiveSheetScaffold {
    id: root
    objectName: "providersView"
    title: AppLocalizations.providers
    actions: [
        CommonIconButton {
            objectName: "providersSyncAll"
            icon: "sync"
            onPressed: App.proxies.refreshAllProviders()
        }
    ]

    ProvidersModel { id: proxyProviders; kind: "Proxy" }
    ProvidersModel { id: ruleProviders; kind: "Rule" }

    GenerateListView {
        anchors.fill: parent
        ListSection {
            objectName: "proxyProvidersSection"
            width: parent ? parent.width : 0
            title: AppLocalizations.proxyProviders
            isFirst: true
            // The providers of a configuration are a handful.
            Repeater {
                model: proxyProviders
                ProviderItem {
                    required name
                    required shownName
                    required desc
                    required subscriptionInfo
                    required syncable
                    required updatingKey
                    width: root.width
                }
            }
        }
        ListSection {
            objectName: "ruleProvidersSection"
            width: parent ? parent.width : 0
            title: AppLocalizations.ruleProviders
            isFirst: proxyProviders.count === 0
            Repeater {
                model: ruleProviders
                ProviderItem {
                    required name
                    required shownName
                    required desc
                    required subscriptionInfo
                    required syncable
                    required updatingKey
                    width: root.width
                }
            }
        }
    }
}
