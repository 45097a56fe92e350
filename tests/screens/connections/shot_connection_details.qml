import QtQuick
import Varnel.ScreenTest

// One connection's details: a full page on a narrow window, a side sheet over the list on a wide one.
ScreenCase {
    name: "connection-details"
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
        const row = find(frame, "trackerRow_synthetic-1")
        if (row)
            row.tap()
    }
}
