import QtQuick
import Varnel.ScreenTest

// The sort sheet.
ScreenCase {
    name: "profiles-sort"
    seeds: ["subscriptions"]
    page: "profiles"

    function prepare(frame) {
        frame.find("profilesView").openSort()
    }
}
