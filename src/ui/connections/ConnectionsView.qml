import QtQuick
import Varnel.App
import Varnel.Components

// The connections the core has open right now, fetched once a second while this page exists (paced
// by the window's frames: hidden, it pauses), narrowed by the search and the keyword chips; each row
// can close its connection, the title bar closes them all. The page's own list, search and cycle
// live in ConnectionsViewModel; a new page starts empty until its first fetch.
//
// The page comes in two steps so that opening it never holds the window for long: the bar and the view
// model at once, then the body (ConnectionsBody.qml: the list, the row's types, the scroll bar, the
// empty state and what they import) loaded off the UI thread and made a few items a frame. The first
// fetch starts with the view model; its rows wait in the model until the list is there.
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
    // The list view once made (null for the first frames of the page).
    readonly property ListView list: body.item ? body.item.list : null
    scrollTarget: page.list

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
        shown: page.visible
    }

    Loader {
        id: body
        anchors.fill: parent
        asynchronous: true
        Component.onCompleted: body.setSource("ConnectionsBody.qml", { page: page, viewModel: viewModel })
    }
}
