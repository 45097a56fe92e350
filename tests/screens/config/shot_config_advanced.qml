import QtQuick
import Varnel.App
import Varnel.ScreenTest

// The advanced configuration menu.
ScreenCase {
    name: "config-advanced"
    seeds: ["profiles"]
    page: "dashboard"
    widths: [500, 1000]
    function prepare(frame) {
        ScreenRig.pushPage(frame.navigator, "qrc:/qt/qml/Varnel/Config/AdvancedConfigView.qml")
    }
}
