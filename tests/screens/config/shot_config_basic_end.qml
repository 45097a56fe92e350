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
