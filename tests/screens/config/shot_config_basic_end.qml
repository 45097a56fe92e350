import QtQuick
import Varnel.App
import Varnel.ScreenTest

// The basic configuration page scrolled to its end: the switch rows with the longer subtitles.
ScreenCase {
    id: shot
    name: "config-basic-end"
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
        onTriggered: find(shot.navigator.topHost.contentItem, "generalItems").positionViewAtEnd()
    }
    function prepare(frame) {
        shot.navigator = frame.navigator
        ScreenRig.pushPage(frame.navigator, "qrc:/qt/qml/Varnel/Config/ConfigView.qml")
        scroller.start()
    }
}
