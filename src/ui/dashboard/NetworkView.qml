import QtQuick
import Varnel.App
import Varnel.Components

// The network page (opened from the advanced configuration): how the client points the system at the
// core, the system proxy with its bypass list and TUN with its stack.
BaseScaffold {
    objectName: "networkPage"
    title: AppLocalizations.network

    NetworkListView {
        anchors.fill: parent
    }
}
