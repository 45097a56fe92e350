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
    function find(item, name) {
        if (!item)
            return null
        if (item.objectName === name)
            return item
        const kids = item.children || []
        for (let i = 0; i < kids.length; ++i) {
            const found = find(kids[i], name)
            if (found)
                return found
        }
        return null
    }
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
