import QtQuick
import Varnel.App
import Varnel.ScreenTest

// The geo data page.
ScreenCase {
    name: "config-geo"
    seeds: ["profiles"]
    page: "dashboard"
    widths: [500, 1000]
    function prepare(frame) {
        ScreenRig.pushPage(frame.navigator, "qrc:/qt/qml/Varnel/Config/GeoDataConfigView.qml")
    }
}
