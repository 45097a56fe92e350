import QtQuick
import Varnel.App
import Varnel.Components

// The bypass list row: opens the list page with one pattern per line; the returned list is stored as
// it is (an empty list too); a page left without a result stores nothing.
ListItem {
    id: row
    objectName: "bypassDomainItem"
    width: parent ? parent.width : 0
    title: AppLocalizations.bypassDomain
    subtitle: AppLocalizations.bypassDomainDesc
    delegate: OpenDelegate {
        openPage: Component {
            ListInputPage {
                objectName: "bypassDomainPage"
                title: AppLocalizations.bypassDomain
                items: App.dashboard.settings.bypassDomain
            }
        }
        onChanged: (value) => {
            if (value === undefined || value === null)
                return
            App.dashboard.setBypassDomain(value)
        }
    }
}
