import QtQuick
import Varnel.App
import Varnel.Components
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
        // Opened while nothing covers the page (a route of the previous shot may still be sliding away).
        const nav = page ? Navigation.of(page) : null
        if (nav && nav.depth === 0)
            page.openSettings()
    }
}
