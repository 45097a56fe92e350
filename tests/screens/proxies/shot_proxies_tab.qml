import QtQuick
import Varnel.App
import Varnel.ScreenTest

// The tab view with the cards of the selector group after a delay test: figures in green and amber,
// "Timeout" in red, the chosen member selected.
ScreenCase {
    id: shot
    name: "proxies-tab"
    seeds: ["profiles", "proxyGroups", "running"]
    page: "proxies"
    property bool tested: false
    function prepare(frame) {
        App.proxies.setStyle("type", "tab")
        App.proxies.setStyle("cardType", "expand")
        if (!shot.tested) {
            shot.tested = true
            App.proxies.testCurrentGroup()
        }
    }
}
