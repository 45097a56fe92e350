import QtQuick
import Varnel.App
import Varnel.ScreenTest

// The ports dialog opened from the basic configuration with the SOCKS port equal to the mixed port,
// submitted: the dialog opens its further fields and shows the conflict.
ScreenCase {
    id: shot
    name: "config-ports"
    seeds: ["profiles"]
    page: "dashboard"
    widths: [500, 1000]
    property var navigator: null
    // The page is laid out a moment after it is pushed; the dialog follows then.
    property Timer opener: Timer {
        interval: 150
        onTriggered: {
            const page = shot.navigator.topHost.contentItem
            const mixed = App.config.ports()[0]
            App.config.setPorts([mixed, 0, mixed, 0, 0])
            find(page, "portItem").handleShowPortDialog()
            filler.start()
        }
    }
    property Timer filler: Timer {
        interval: 100
        onTriggered: {
            const dialog = find(shot.navigator, "portsDialog")
            if (dialog)
                dialog.handleUpdate()
        }
    }
    function prepare(frame) {
        shot.navigator = frame.navigator
        ScreenRig.pushPage(frame.navigator, "qrc:/qt/qml/Varnel/Config/ConfigView.qml")
        opener.start()
    }
}
