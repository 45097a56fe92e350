import QtQuick
import Varnel.ScreenTest

// The preview of a profile whose configuration cannot be built (the core answers its reading of the
// profile with something that is no configuration): the failure in place of the editor.
ScreenCase {
    name: "profiles-preview-failure"
    seeds: ["profiles"]
    page: "profiles"
    environment: ({ STANDIN_GARBLED_METHODS: "getConfig" })

    function prepare(frame) {
        const page = ScreenRig.findShown("profilesView")
        if (!page)
            return null
        page.model.preview(page.model.currentProfileId)
        return function(frame) { return null }
    }
}
