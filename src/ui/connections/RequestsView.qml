import QtQuick
import Varnel.App
import Varnel.Components

// The connection records the core announced, newest at the top, taken at most every 300 ms, with the
// search, keyword chips and automatic following of new records: a scroll by the user stops following,
// the floating button starts it again (and goes back to the newest). A new page starts from the
// records held at that moment. The list and search live in RequestsViewModel.
//
// Page URL (the shell's table): Shell.pageUrl("requests").
CommonScaffold {
    id: page
    objectName: "requestsPage"
    title: AppLocalizations.requests
    searchEnabled: true
    onSearch: (query) => viewModel.query = query
    onKeywordsUpdated: (keywords) => viewModel.keywords = keywords

    readonly property alias viewModel: viewModel
    readonly property alias list: list
    // The list rests at its newest rows, at the top, where the button would lie over one of them.
    keepsFabBand: true

    floatingActionButton: Component {
        FollowButton {
            following: viewModel.autoScrollToEnd
            onToggled: viewModel.toggleAutoScrollToEnd()
        }
    }

    RequestsViewModel {
        id: viewModel
        window: page.Window.window
        shown: page.visible
    }

    CommonListView {
        id: list
        objectName: "requestsList"
        anchors.fill: parent
        bottomMargin: page.fabClearance
        visible: viewModel.model.count > 0
        clamping: true
        reuseItems: true
        model: viewModel.model
        delegate: TrackerInfoItem {
            listModel: viewModel.model
            detailsTitle: AppLocalizations.localeName, AppLocalizations.details(AppLocalizations.request)
            onKeywordPressed: (keyword) => page.addKeyword(keyword)
        }
    }

    NewestFollower {
        objectName: "requestsFollower"
        flickable: list
        revision: viewModel.revision
        enable: viewModel.autoScrollToEnd
        onCancelToEnd: viewModel.autoScrollToEnd = false
    }

    NullStatus {
        objectName: "requestsEmpty"
        anchors.fill: parent
        visible: viewModel.model.count === 0
        label: AppLocalizations.localeName, AppLocalizations.nullTip(AppLocalizations.requests)
        illustration: Component { DataEmptyIllustration {} }
    }
}
