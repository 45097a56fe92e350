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
    // The item of that objectName under the client's root.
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
        const row = find(frame, "trackerRow_synthetic-1")
        if (row)
            row.tap()
    }
}
