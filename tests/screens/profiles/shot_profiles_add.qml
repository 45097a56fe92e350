import QtQuick
import Varnel.ScreenTest
import "ProfilesTestUtil.js" as Util

// The add-profile chooser.
ScreenCase {
    name: "profiles-add"
    seeds: ["subscriptions"]
    page: "profiles"

    function prepare(frame) {
        Util.closeRoutes(frame)
        Util.findText(frame, "profilesView").openAdd()
    }
}
