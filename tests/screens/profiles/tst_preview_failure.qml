import QtQuick
import QtTest
import Varnel.App
import Varnel.Shell
import Varnel.ScreenTest
import "ProfilesTestUtil.js" as Util

// A preview whose configuration cannot be built (the core answers its reading of the profile with
// something that is no configuration): the page says so in the failure's own words, beside the short
// message, and never shows an empty configuration as the profile's content.
Item {
    id: root
    width: 1000
    height: 700

    ScreenFrame {
        id: frame
        anchors.fill: parent
        seeds: ["profiles"]
        page: "profiles"
        environment: ({ STANDIN_GARBLED_METHODS: "getConfig" })
    }

    TestCase {
        name: "PreviewFailure"
        when: windowShown

        function initTestCase() {
            verify(frame.start(), "the client started")
            tryVerify(() => frame.find("profilesView") !== null && frame.find("profilesView").visible)
        }
        function cleanupTestCase() {
            frame.stop()
        }

        function test_a_preview_that_cannot_be_built_shows_the_failure() {
            const model = frame.find("profilesView").model
            tryVerify(() => model.count > 0)
            const card = frame.find("profileCard_" + model.currentProfileId)
            verify(card !== null)
            const menuButton = Util.findText(card, "cardMenuButton")
            tryVerify(() => menuButton.visible && frame.settled(), 30000)
            mouseClick(menuButton)
            tryVerify(() => Util.findText(frame.appRoot, "label", AppLocalizations.preview) !== null)
            const entry = Util.findText(frame.appRoot, "label", AppLocalizations.preview)
            tryVerify(() => frame.settled(), 30000)
            mouseClick(entry)

            tryVerify(() => frame.find("editorPage") !== null, 15000)
            const page = frame.find("editorPage")
            // No configuration, empty or otherwise, stands in for the profile's content.
            compare(page.text(), "")
            verify(!page.codeEditor.visible)
            const expected = AppLocalizations.text("coreAnswerNotProfile")
            const shown = frame.find("editorFailure")
            verify(shown !== null && shown.visible)
            compare(Util.findText(shown, "nullStatusLabel").text, expected)
            verify(!frame.find("moreBox").visible)
            // The short message says the same.
            tryVerify(() => ScreenRig.shownTexts().indexOf(expected) >= 0, 30000)
        }
    }
}
