import QtQuick
import Varnel.ScreenTest

// The add-profile chooser.
ScreenCase {
    name: "profiles-add"
    seeds: ["subscriptions"]
    page: "profiles"

    function prepare(frame) {
        frame.find("profilesView").openAdd()
    }
}
