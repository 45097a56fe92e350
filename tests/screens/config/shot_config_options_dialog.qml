import QtQuick
import Varnel.App
import Varnel.ScreenTest

// The options dialog a settings row opens (the DNS mode).
ScreenCase {
    id: shot
    name: "config-options-dialog"
    seeds: ["profiles"]
    page: "dashboard"
    widths: [500, 1000]
    property var navigator: null
    // The dialog follows once the page has slid in (its backdrop is a picture of what lies under it).
    property Timer opener: Timer {
        interval: 300
        onTriggered: {
            const row = find(shot.navigator.topHost.contentItem, "dnsModeItem")
            if (row)
                row.activate()
        }
    }
    function prepare(frame) {
        shot.navigator = frame.navigator
        ScreenRig.pushPage(frame.navigator, "qrc:/qt/qml/Varnel/Config/DnsView.qml")
        opener.start()
    }
}
