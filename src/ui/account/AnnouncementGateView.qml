import QtQuick
import Varnel.App

// The first screen's inner wrapper: it draws its content (the home shell) unchanged and, once the first
// frame is up, shows the signed-in zone's announcement in a dialog once per announcement token.
Item {
    id: gate
    objectName: "announcementGate"
    property Component content: null
    readonly property alias model: gateModel

    AnnouncementGateModel {
        id: gateModel
    }

    Loader {
        anchors.fill: parent
        sourceComponent: gate.content
    }

    // After the first frame: the dialog needs the home shell's window to be up.
    Timer {
        interval: 0
        running: true
        onTriggered: gateModel.start()
    }
}
