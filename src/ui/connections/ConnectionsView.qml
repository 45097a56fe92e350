import QtQuick
import Varnel.App
import Varnel.Components

// The connections the core has open right now, fetched once a second while this page exists (paced
// by the window's frames: hidden, it pauses), narrowed by the search and the keyword chips; each row
// can close its connection, the title bar closes them all. The page's own list, search and cycle
// live in ConnectionsViewModel; a new page starts empty until its first fetch.
//
// Page URL (the shell's table): Shell.pageUrl("connections").
CommonScaffold {
    id: page
    objectName: "connectionsPage"
    title: AppLocalizations.connections
    searchEnabled: true
    onSearch: (query) => viewModel.query = query
    onKeywordsUpdated: (keywords) => viewModel.keywords = keywords

    readonly property alias viewModel: viewModel
    readonly property alias list: list

    actions: [
        CommonIconButton {
            objectName: "closeAllButton"
            icon: "cleaning_services"
            onPressed: {
                App.connections.closeConnections()
                viewModel.refreshNow()
            }
        }
    ]

    ConnectionsViewModel {
        id: viewModel
        window: page.Window.window
    }

    CommonListView {
        id: list
        objectName: "connectionsList"
        anchors.fill: parent
        visible: viewModel.model.count > 0
        clamping: true
        reuseItems: true
        model: viewModel.model
        delegate: TrackerInfoItem {
            listModel: viewModel.model
            detailsTitle: AppLocalizations.localeName, AppLocalizations.details(AppLocalizations.connection)
            trailingControl: closeButton
            onKeywordPressed: (keyword) => page.addKeyword(keyword)

            readonly property string connectionId: key
            Component {
                id: closeButton
                CommonMinIconButtonTheme {
                    CommonIconButton {
                        objectName: "closeConnectionButton"
                        icon: "block"
                        onPressed: {
                            App.connections.closeConnection(connectionId)
                            viewModel.refreshNow()
                        }
                    }
                }
            }
        }
    }

    NullStatus {
        objectName: "connectionsEmpty"
        anchors.fill: parent
        visible: viewModel.model.count === 0
        label: AppLocalizations.localeName, AppLocalizations.nullTip(AppLocalizations.connections)
        illustration: Component { ConnectionEmptyIllustration {} }
    }
}
