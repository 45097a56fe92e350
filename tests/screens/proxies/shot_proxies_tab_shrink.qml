import QtQuick
import Varnel.App
import Varnel.ScreenTest

// The tab view with shrink cards, after a delay test of the group.
ScreenCase {
    id: shot
    name: "proxies-tab-shrink"
    seeds: ["profiles", "proxyGroups", "running"]
    page: "proxies"
    property bool tested: false
    function prepare(frame) {
        App.proxies.setStyle("type", "tab")
        App.proxies.setStyle("cardType", "shrink")
        if (!shot.tested) {
            shot.tested = true
            App.proxies.testCurrentGroup()
        }
    }
}
