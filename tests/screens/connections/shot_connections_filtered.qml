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
    // The first fetch has reached the list whole (rows come a few a frame at first) and the list
    // has built its first row.
    function ready(frame) {
        const page = find(frame, "connectionsPage")
        return page !== null && page.list !== null && page.viewModel.revision > 0
            && (page.list.count === 0 || page.list.itemAtIndex(0) !== null)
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
