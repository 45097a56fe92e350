import QtQuick
import QtTest
import Varnel.App
import Varnel.Shell
import Varnel.ScreenTest
import "ProfilesTestUtil.js" as Util

// Update all against subscriptions whose server fails with its error page: each failure is told by
// the status, never by the page's markup, and a list of failures longer than the dialog's box shows
// that it scrolls.
Item {
    id: root
    width: 1000
    height: 700

    ScreenFrame {
        id: frame
        anchors.fill: parent
        seeds: ["profiles"]
        page: "profiles"
    }

    TestCase {
        name: "UpdateFailures"
        when: windowShown

        function initTestCase() {
            verify(frame.start(), "the client started")
            tryVerify(() => frame.find("profilesView") !== null && frame.find("profilesView").visible)
        }
        function cleanupTestCase() {
            frame.stop()
        }

        function test_a_long_list_of_failures_shows_that_it_scrolls() {
            const page = "<!DOCTYPE HTML>\n<html lang=\"en\">\n    <head>\n        <title>Error response</title>\n"
                + "    </head>\n    <body><h1>502 Bad Gateway</h1></body>\n</html>\n"
            const url = ScreenRig.serveSubscription("failing", page, { "content-type": "text/html" }, 502)
            const model = frame.find("profilesView").model
            const before = model.count
            for (let i = 0; i < 21; ++i)
                ScreenRig.addProfile({ label: "Failing " + i, url: url, text: "proxies: []\n" })
            tryVerify(() => model.count === before + 21, 10000)
            const button = frame.find("updateAllButton")
            tryVerify(() => button.visible && frame.settled(), 10000)
            mouseClick(button)
            tryVerify(() => frame.find("updatingMessagesDialog") !== null, 30000)
            const dialog = frame.find("updatingMessagesDialog")
            tryVerify(() => dialog.messages.length >= 21)
            for (const m of dialog.messages) {
                if (m.label.indexOf("Failing ") !== 0)
                    continue
                compare(m.message, AppLocalizations.text("failureServerAnswered") + " HTTP 502 Bad Gateway")
            }
            tryVerify(() => frame.settled(), 10000)
            const bar = frame.find("updatingMessagesScrollBar")
            verify(bar !== null, "the list has a scroll bar")
            verify(bar.size < 1, "the list is longer than its box")
            // Shown while nothing moves: the rows below the box are there to be found.
            verify(bar.visible && bar.contentItem.opacity > 0 && bar.contentItem.height > 0)
            clickItem(Util.findText(dialog, "confirmButton"))
        }

        function clickItem(item) {
            verify(item !== null, "the item exists")
            tryVerify(() => item.visible && item.width > 0 && frame.settled(), 5000)
            mouseClick(item)
        }
    }
}
