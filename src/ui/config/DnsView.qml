import QtQuick
import Varnel.App
import Varnel.Components

// The DNS page: the override switch, the DNS options and the fallback filter, with a reset action in
// the title bar that asks first and then puts the whole DNS section back to its defaults (the
// override switch keeps its position).
BaseScaffold {
    id: page
    objectName: "dnsView"
    title: "DNS"

    enabled: !cover.covered

    CoveredState {
        id: cover
        page: page
    }

    actions: [
        CommonIconButton {
            id: resetButton
            objectName: "dnsResetButton"
            icon: "replay"
            onPressed: App.config.resetDns()
            HoverHandler {
                id: resetHover
            }
            CommonToolTip {
                text: AppLocalizations.reset
                visible: resetHover.hovered
            }
        }
    ]

    DnsListView {
        anchors.fill: parent
    }
}
