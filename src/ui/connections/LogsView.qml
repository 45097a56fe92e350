import QtQuick
import Varnel.App
import Varnel.Components

// The log list (the core's lines and the client's own), newest at the top, taken at most every
// 300 ms, with a filter by level (the level chips) and a text search, automatic following of new
// lines (a user scroll stops it, the floating button starts it again) and an export of the whole list,
// whatever the search shows, through the save dialog. The list and search live in LogsViewModel.
//
// Page URL (the shell's table): Shell.pageUrl("logs").
CommonScaffold {
    id: page
    objectName: "logsPage"
    title: AppLocalizations.logs
    searchEnabled: true
    onSearch: (query) => viewModel.query = query
    onKeywordsUpdated: (keywords) => viewModel.keywords = keywords

    readonly property alias viewModel: viewModel
    readonly property alias list: list
    // The list rests at its newest rows, at the top, where the button would lie over one of them.
    keepsFabBand: true

    actions: [
        CommonIconButton {
            objectName: "exportLogsButton"
            icon: "save_as"
            onPressed: App.connections.exportLogs()
        }
    ]

    floatingActionButton: Component {
        FollowButton {
            following: viewModel.autoScrollToEnd
            onToggled: viewModel.toggleAutoScrollToEnd()
        }
    }

    LogsViewModel {
        id: viewModel
        window: page.Window.window
        shown: page.visible
    }

    CommonListView {
        id: list
        objectName: "logsList"
        anchors.fill: parent
        bottomMargin: page.fabClearance
        visible: viewModel.model.count > 0
        clamping: true
        reuseItems: true
        model: viewModel.model
        delegate: LogItem {
            onKeywordPressed: (keyword) => page.addKeyword(keyword)
        }
    }

    NewestFollower {
        objectName: "logsFollower"
        flickable: list
        revision: viewModel.revision
        enable: viewModel.autoScrollToEnd
        onCancelToEnd: viewModel.autoScrollToEnd = false
    }

    NullStatus {
        objectName: "logsEmpty"
        anchors.fill: parent
        visible: viewModel.model.count === 0
        label: AppLocalizations.localeName, AppLocalizations.nullTip(AppLocalizations.logs)
        illustration: Component { LogEmptyIllustration {} }
    }
}
