import QtQuick
import Varnel.App
import Varnel.ScreenTest

// The DNS page.
ScreenCase {
    name: "config-dns"
    seeds: ["profiles"]
    page: "dashboard"
    widths: [500, 1000]
    height: 900
    function prepare(frame) {
        ScreenRig.pushPage(frame.navigator, "qrc:/qt/qml/Varnel/Config/DnsView.qml")
    }
}
