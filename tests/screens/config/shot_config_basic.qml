import QtQuick
import Varnel.App
import Varnel.ScreenTest

// The basic configuration page.
ScreenCase {
    name: "config-basic"
    seeds: ["profiles"]
    page: "dashboard"
    widths: [500, 1000]
    function prepare(frame) {
        ScreenRig.pushPage(frame.navigator, "qrc:/qt/qml/Varnel/Config/ConfigView.qml")
    }
}
