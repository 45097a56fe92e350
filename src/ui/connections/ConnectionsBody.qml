import QtQuick
import Varnel.App
import Varnel.Components

// What the connections page shows under its bar (ConnectionsView makes it asynchronously): a row per
// shown connection, each with a button that closes it, or the empty state while there is none.
Item {
    id: body
    required property Item page
    required property ConnectionsViewModel viewModel
    readonly property alias list: list

    CommonListView {
        id: list
        objectName: "connectionsList"
        anchors.fill: parent
        visible: body.viewModel.model.count > 0
        clamping: true
        reuseItems: true
        model: body.viewModel.model
        delegate: TrackerInfoItem {
            listModel: body.viewModel.model
            detailsTitle: AppLocalizations.localeName, AppLocalizations.details(AppLocalizations.connection)
            trailingControl: closeButton
            onKeywordPressed: (keyword) => body.page.addKeyword(keyword)

            readonly property string connectionId: key
            Component {
                id: closeButton
                CommonMinIconButtonTheme {
                    CommonIconButton {
                        objectName: "closeConnectionButton"
                        icon: "block"
                        onPressed: {
                            App.connections.closeConnection(connectionId)
                            body.viewModel.refreshNow()
                        }
                    }
                }
            }
        }
    }

    NullStatus {
        objectName: "connectionsEmpty"
        anchors.fill: parent
        visible: body.viewModel.model.count === 0
        label: AppLocalizations.localeName, AppLocalizations.nullTip(AppLocalizations.connections)
        illustration: Component { ConnectionEmptyIllustration {} }
    }
}
