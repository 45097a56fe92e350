import QtQuick
import Varnel.App
import Varnel.ScreenTest

// The DNS page scrolled to its end: the list rows and the fallback filter section.
ScreenCase {
    id: shot
    name: "config-dns-filter"
    seeds: ["profiles"]
    page: "dashboard"
    widths: [500, 1000]
    property var navigator: null
    property Timer scroller: Timer {
        interval: 250
        onTriggered: {
            const list = find(shot.navigator.topHost.contentItem, "dnsListView")
            list.positionViewAtEnd()
        }
    }
    function prepare(frame) {
        shot.navigator = frame.navigator
        ScreenRig.pushPage(frame.navigator, "qrc:/qt/qml/Varnel/Config/DnsView.qml")
        scroller.start()
    }
}
