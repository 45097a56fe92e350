import QtQuick
import Varnel.ScreenTest
import "ProfilesTestUtil.js" as Util

// The sort sheet.
ScreenCase {
    name: "profiles-sort"
    seeds: ["subscriptions"]
    page: "profiles"

    function prepare(frame) {
        Util.closeRoutes(frame)
        Util.findText(frame, "profilesView").openSort()
    }
}
