import QtQuick
import Varnel.App
import Varnel.Components

// The network settings: the system section (system proxy, bypass list) and the options section (TUN,
// stack). The section titles are read in the interface language each time the list is made.
GenerateListView {
    id: root
    objectName: "networkListView"

    ListSection {
        width: root.width
        isFirst: true
        title: AppLocalizations.system
        SystemProxyItem {}
        BypassDomainItem {}
    }
    ListSection {
        width: root.width
        title: AppLocalizations.options
        TunItem {}
        TunStackItem {}
    }
}
