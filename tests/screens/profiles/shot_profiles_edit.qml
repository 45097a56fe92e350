import QtQuick
import Varnel.ScreenTest

// The edit sheet of a subscription.
ScreenCase {
    name: "profiles-edit"
    seeds: ["subscriptions"]
    page: "profiles"

    function prepare(frame) {
        const page = frame.find("profilesView")
        page.openEdit(page.model.idAt(1))
    }
}
