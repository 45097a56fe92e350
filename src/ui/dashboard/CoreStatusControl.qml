import QtQuick
import Varnel.App
import Varnel.Components

// The core's connection in the title bar: a green check while connected, a spinner and "Connecting..."
// while connecting, a restart icon and "Disconnected" in the error colours while disconnected. A press
// asks before restarting the core (nothing while connecting).
Item {
    id: root
    readonly property string status: coreStatus.value === undefined ? "connecting" : coreStatus.value

    objectName: "coreStatusControl"
    implicitWidth: switcher.implicitWidth
    implicitHeight: 32
    width: implicitWidth
    height: implicitHeight

    StateValue { id: coreStatus; name: "coreStatusProvider" }

    CommonToolTip {
        objectName: "coreStatusTip"
        visible: hover.hovered
        text: AppLocalizations.coreStatus
    }
    HoverHandler { id: hover }

    FadeScaleBox {
        id: switcher
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: implicitWidth
        height: implicitHeight
        alignment: Qt.AlignRight | Qt.AlignVCenter
        key: root.status
        sourceComponent: root.status === "connected" ? connected
                       : root.status === "disconnected" ? disconnected : connecting
    }

    Component {
        id: connected
        StatusButton {
            objectName: "coreConnected"
            round: true
            background: DashboardStyle.connected
            foreground: DashboardStyle.connectedText
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: "check"
                size: 20
                font.weight: Font.Bold
                color: DashboardStyle.connectedText
            }
        }
    }
    Component {
        id: connecting
        StatusButton {
            objectName: "coreConnecting"
            background: Theme.primary
            foreground: Theme.onPrimary
            Item {
                width: Theme.bodyMediumHeight
                height: width
                anchors.verticalCenter: parent.verticalCenter
                BusyRing {
                    anchors.fill: parent
                    anchors.margins: 2
                    color: Theme.onPrimary
                    strokeWidth: 3
                }
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: AppLocalizations.connecting
                font: Theme.labelLarge
                color: Theme.onPrimary
            }
        }
    }
    Component {
        id: disconnected
        StatusButton {
            objectName: "coreDisconnected"
            background: Theme.error
            foreground: Theme.onError
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: "restart_alt"
                size: 20
                font.weight: Font.Bold
                color: Theme.onError
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: AppLocalizations.disconnected
                font: Theme.labelLarge
                color: Theme.onError
            }
        }
    }

    component StatusButton: Item {
        id: button
        property bool round: false
        property color background
        property color foreground
        default property alias content: row.data
        implicitWidth: button.round ? 32 : row.implicitWidth + 24
        implicitHeight: 32
        width: implicitWidth
        height: implicitHeight
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: button.background
            antialiasing: true
        }
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: button.foreground
            opacity: buttonTap.pressed ? 0.12 : buttonHover.hovered ? 0.08 : 0
        }
        Row {
            id: row
            anchors.centerIn: parent
            height: parent.height
            spacing: 8
        }
        HoverHandler { id: buttonHover }
        TapHandler {
            id: buttonTap
            gesturePolicy: TapHandler.ReleaseWithinBounds
            onTapped: App.dashboard.handleConnection()
        }
    }
}
