import QtQuick
import Varnel.App
import Varnel.ScreenTest

// The DNS page scrolled to its end: the list rows and the fallback filter section.
ScreenCase {
    name: "config-dns-filter"
    seeds: ["profiles"]
    page: "dashboard"
    widths: [500, 1000]
    // Scrolled once the page has slid in and laid out its rows.
    function prepare(frame) {
        const navigator = frame.navigator
        ScreenRig.pushPage(navigator, "qrc:/qt/qml/Varnel/Config/DnsView.qml")
        return function() {
            find(navigator.topHost.contentItem, "dnsListView").positionViewAtEnd()
        }
    }
}
