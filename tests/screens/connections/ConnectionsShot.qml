import QtQuick
import Varnel.ScreenTest

// A shot of the connections page on forty live made-up connections of the stand-in core, taken once
// the first fetch has reached the list whole (rows come a few a frame at first) and the list has
// built its first row.
ScreenCase {
    seeds: ["profiles", "running"]
    page: "connections"
    single: true
    widths: [500, 1000]
    environment: ({ STANDIN_SYNTHETIC_CONNECTIONS: "40", STANDIN_SYNTHETIC_CHURN: "0" })
    function ready(frame) {
        const page = find(frame, "connectionsPage")
        return page !== null && page.list !== null && page.viewModel.revision > 0
            && (page.list.count === 0 || page.list.itemAtIndex(0) !== null)
    }
}
