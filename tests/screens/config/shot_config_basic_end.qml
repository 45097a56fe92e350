import QtQuick
import Varnel.App
import Varnel.ScreenTest

// The basic configuration page scrolled to its end: the switch rows with the longer subtitles.
ScreenCase {
    name: "config-basic-end"
    seeds: ["profiles"]
    page: "dashboard"
    widths: [500, 1000]
    // Scrolled once the page has slid in and laid out its rows.
    function prepare(frame) {
        const navigator = frame.navigator
        ScreenRig.pushPage(navigator, "qrc:/qt/qml/Varnel/Config/ConfigView.qml")
        return function() {
            find(navigator.topHost.contentItem, "generalItems").positionViewAtEnd()
        }
    }
}
