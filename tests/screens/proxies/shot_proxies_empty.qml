import QtQuick
import Varnel.App
import Varnel.ScreenTest

// A search that no member name contains: the page's empty state under the open search field.
ScreenCase {
    id: shot
    name: "proxies-empty"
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
        const page = shot.find(frame, "proxiesView")
        if (!page)
            return
        if (!page.isSearching)
            page.enterSearch()
        page.queryInput.text = "nothing like this"
        page.search(page.queryInput.text)
    }
}
