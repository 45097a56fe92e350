import QtQuick
import Varnel.App
import Varnel.ScreenTest

// The tab view with min cards, after a delay test of the group.
ScreenCase {
    id: shot
    name: "proxies-tab-min"
    seeds: ["profiles", "proxyGroups", "running"]
    page: "proxies"
    property bool tested: false
    function prepare(frame) {
        App.proxies.setStyle("type", "tab")
        App.proxies.setStyle("cardType", "min")
        if (!shot.tested) {
            shot.tested = true
            App.proxies.testCurrentGroup()
        }
    }
}
