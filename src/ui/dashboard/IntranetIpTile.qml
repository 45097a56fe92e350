import QtQuick
import Varnel.App
import Varnel.Components

// The machine's own local address: a spinner while it is read again, "No network" when there is none.
DashboardCard {
    id: root
    readonly property var addresses: App.dashboard.addresses

    objectName: "intranetIpTile"
    cells: 1
    info: ({ label: AppLocalizations.intranetIP, icon: "devices" })

    Item {
        implicitHeight: 0
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0

        FadeThroughBox {
            objectName: "localAddress"
            x: Theme.baseInfoInset
            y: parent.height - height - Theme.baseInfoInset
            width: parent.width - 2 * Theme.baseInfoInset
            height: Theme.bodyMediumHeight + 2
            // Sized by the tile, not by the text it shows.
            implicitWidth: 0
            implicitHeight: 0
            key: root.addresses.localState
            sourceComponent: root.addresses.localState === "loading" ? spinner : addressText
        }
        Component {
            id: addressText
            TooltipText {
                objectName: "localAddressText"
                width: parent ? parent.width : 0
                text: root.addresses.localState === "none" ? AppLocalizations.noNetwork : root.addresses.localIp
                font: DashboardStyle.bodyMediumPlus
                color: Theme.alpha(Theme.onSurface, 204)
            }
        }
        Component {
            id: spinner
            Item {
                objectName: "localAddressLoading"
                width: Theme.bodyMediumHeight + 2
                height: width
                CommonCircleLoading {
                    anchors.fill: parent
                    anchors.margins: 2
                }
            }
        }
    }
}
