import QtQuick
import Varnel.App
import Varnel.ScreenTest

// The add sheet over edit mode (a bottom sheet when narrow, a side sheet when wide).
ScreenCase {
    name: "dashboard-add"
    seeds: ["profiles"]
    page: "dashboard"
    widths: [500, 1280]
    function prepare(frame) {
        const page = frame.find("dashboardPage")
        if (!page)
            return
        page.isEdit = true
        page.showAddSheet()
    }
}
