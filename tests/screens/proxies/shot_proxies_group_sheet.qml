import QtQuick
import Varnel.App
import Varnel.Components
import Varnel.ScreenTest

// The sheet of all groups that the tab row's more button opens, the current group selected.
ScreenCase {
    id: shot
    name: "proxies-group-sheet"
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
        App.proxies.setStyle("type", "tab")
        const view = shot.find(frame, "proxiesTabView")
        const nav = view ? Navigation.of(view) : null
        if (nav && nav.depth === 0)
            view.showGroupSheet()
    }
}
