import QtQuick
import Varnel.ScreenTest

// The connections page narrowed by a chain keyword chip and a search text.
ScreenCase {
    name: "connections-filtered"
    seeds: ["profiles", "running"]
    page: "connections"
    single: true
    widths: [500, 1000]
    environment: ({ STANDIN_SYNTHETIC_CONNECTIONS: "40", STANDIN_SYNTHETIC_CHURN: "0" })
    function find(item, name) {
        if (!item)
            return null
        if (item.objectName === name)
            return item
        const kids = item.children || []
        for (let i = 0; i < kids.length; ++i) {
            const found = find(kids[i], name)
            if (found)
                return found
        }
        return null
    }
    function prepare(frame) {
        const page = find(frame, "connectionsPage")
        if (!page || page.keywords.length > 0)
            return
        page.addKeyword("node-1")
        page.enterSearch()
        page.queryInput.text = "s1"
    }
}
