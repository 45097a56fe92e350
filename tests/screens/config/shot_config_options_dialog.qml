import QtQuick
import Varnel.App
import Varnel.ScreenTest

// The options dialog a settings row opens (the DNS mode).
ScreenCase {
    name: "config-options-dialog"
    seeds: ["profiles"]
    page: "dashboard"
    widths: [500, 1000]
    // The dialog follows once the page has slid in (its backdrop is a picture of what lies under it).
    function prepare(frame) {
        const navigator = frame.navigator
        ScreenRig.pushPage(navigator, "qrc:/qt/qml/Varnel/Config/DnsView.qml")
        return function() {
            const row = find(navigator.topHost.contentItem, "dnsModeItem")
            if (row)
                row.activate()
        }
    }
}
