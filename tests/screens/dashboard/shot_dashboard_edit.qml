import QtQuick
import Varnel.App
import Varnel.ScreenTest

// Edit mode: shaking tiles with their delete badges, the add and save actions.
ScreenCase {
    name: "dashboard-edit"
    seeds: ["profiles"]
    page: "dashboard"
    widths: [500, 800, 1280]
    // The item of that objectName under the client's root (prepare gets the root, not a frame).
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
        const page = find(frame, "dashboardPage")
        if (page)
            page.isEdit = true
    }
}
