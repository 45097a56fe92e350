import QtQuick
import Varnel.App
import Varnel.ScreenTest

// Edit mode: shaking tiles with their delete badges, the add and save actions.
ScreenCase {
    name: "dashboard-edit"
    seeds: ["profiles"]
    page: "dashboard"
    widths: [500, 800, 1280]
    function prepare(frame) {
        const page = frame.find("dashboardPage")
        if (page)
            page.isEdit = true
    }
}
