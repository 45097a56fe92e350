import QtQuick
import Varnel.ScreenTest
import "ProfilesTestUtil.js" as Util

// The edit sheet of a subscription.
ScreenCase {
    name: "profiles-edit"
    seeds: ["subscriptions"]
    page: "profiles"

    function prepare(frame) {
        Util.closeRoutes(frame)
        const page = Util.findText(frame, "profilesView")
        page.openEdit(page.model.idAt(1))
    }
}
