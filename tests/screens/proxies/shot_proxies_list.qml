import QtQuick
import Varnel.App
import Varnel.ScreenTest

// The list view with two groups unfolded and tested, scrolled so that the pinned header of the first
// group is being pushed by the next one.
ScreenCase {
    id: shot
    name: "proxies-list"
    seeds: ["profiles", "proxyGroups", "running"]
    page: "proxies"
    property bool unfolded: false
    function find(from, name) {
        if (!from)
            return null
        if (from.objectName === name)
            return from
        const kids = from.children || []
        for (let i = 0; i < kids.length; ++i) {
            const found = shot.find(kids[i], name)
            if (found)
                return found
        }
        return null
    }
    function prepare(frame) {
        App.proxies.setStyle("type", "list")
        App.proxies.setStyle("cardType", "expand")
        if (!shot.unfolded) {
            shot.unfolded = true
            App.proxies.toggleGroup("Proxy")
            App.proxies.toggleGroup("Auto")
            App.proxies.testGroup("Proxy")
            App.proxies.testGroup("Auto")
        }
        const flick = shot.find(frame, "proxiesListFlickable")
        if (flick)
            flick.contentY = 160
    }
}
