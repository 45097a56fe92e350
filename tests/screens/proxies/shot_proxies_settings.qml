import QtQuick
import Varnel.App
import Varnel.ScreenTest

// The display settings sheet over the list view (with its icon-style section).
ScreenCase {
    id: shot
    name: "proxies-settings"
    seeds: ["profiles", "proxyGroups", "running"]
    page: "proxies"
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
        const page = shot.find(frame, "proxiesView")
        if (page && !shot.find(frame, "proxiesSetting"))
            page.openSettings()
    }
}
