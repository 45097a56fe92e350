import QtQuick
import QtTest
import Varnel.App
import Varnel.Components
import Varnel.Shell
import Varnel.ScreenTest

// Install links handed over by the desktop (each through the link socket, as a later instance passes
// it): the dialog names the host the link really reaches first and large, then the link on one line,
// underlined in the primary colour and elided in the middle; links handed over together are asked
// about one at a time, a repeated one only once, and no more than ten wait behind the one shown.
Item {
    id: root
    width: 800
    height: 600

    ScreenFrame {
        id: frame
        anchors.fill: parent
        seeds: []
    }

    TestCase {
        name: "InstallLinks"
        when: windowShown

        function initTestCase() {
            verify(frame.start())
        }
        function cleanupTestCase() {
            frame.stop()
        }

        function piece(index) {
            return ScreenRig.findShown("messagePiece" + index)
        }
        // Cancels the dialog on screen and waits until it has gone (the next link's dialog may already
        // be coming in meanwhile).
        function cancelShown() {
            const dialog = ScreenRig.findShown("messageDialog")
            verify(dialog, "a dialog is shown")
            mouseClick(ScreenRig.findShown("cancelButton"))
            tryVerify(() => !dialog || !dialog.visible)
        }

        function test_the_real_host_comes_first_and_the_link_is_elided_in_the_middle() {
            const userInfo = "trusted.example.com" + ".trusted.example.com".repeat(74)
            const link = "http://" + userInfo + "@127.0.0.1:9/plan.yaml"
            verify(link.length > 1500)
            verify(ScreenRig.handOverLinks([link]))
            tryVerify(() => ScreenRig.countShown("messageDialog") === 1)
            compare(ScreenRig.findShown("messageDialog").title, "Add Profile")

            const host = piece(0)
            compare(host.text, "Host: 127.0.0.1:9")
            compare(host.font.pixelSize, Theme.headlineSmall.pixelSize)
            compare(piece(1).text, "Create a profile from this link?")
            const shown = piece(2)
            compare(shown.text, link)
            compare(shown.elide, Text.ElideMiddle)
            verify(shown.truncated)
            compare(shown.lineCount, 1)
            verify(shown.font.underline)
            verify(Qt.colorEqual(shown.color, Theme.primary))
            compare(shown.textFormat, Text.PlainText)
            // The question stands before the link: nothing trails after it.
            verify(!piece(3))
            // The host is drawn above the link, inside the dialog.
            const dialog = ScreenRig.findShown("messageDialog")
            verify(host.mapToItem(dialog, 0, 0).y < shown.mapToItem(dialog, 0, 0).y)
            verify(host.mapToItem(dialog, 0, host.height).y <= dialog.height)
            cancelShown()
        }

        function test_links_handed_over_together_are_asked_one_at_a_time_and_once_each() {
            const links = []
            for (let i = 0; i < 30; ++i)
                links.push("https://panel" + (i % 3) + ".example/sub?n=" + (i % 3))
            verify(ScreenRig.handOverLinks(links))
            const asked = []
            for (let n = 0; n < 3; ++n) {
                // Every hand-over has been taken in by now: a second dialog would already be there.
                tryVerify(() => ScreenRig.countShown("messageDialog") === 1)
                asked.push(piece(2).text)
                cancelShown()
            }
            compare(asked, ["https://panel0.example/sub?n=0", "https://panel1.example/sub?n=1",
                            "https://panel2.example/sub?n=2"])
        }

        function test_at_most_ten_links_wait_behind_the_one_shown() {
            const links = []
            for (let i = 0; i < 15; ++i)
                links.push("https://panel.example/sub?n=" + i)
            verify(ScreenRig.handOverLinks(links))
            const asked = []
            for (let n = 0; n < 11; ++n) {
                tryVerify(() => ScreenRig.countShown("messageDialog") === 1)
                asked.push(piece(2).text)
                cancelShown()
            }
            compare(asked, links.slice(0, 11))
            // A link handed over now is the next one asked about: the four beyond the limit were dropped.
            const later = "https://panel.example/sub?later"
            verify(ScreenRig.handOverLinks([later]))
            tryVerify(() => ScreenRig.countShown("messageDialog") === 1)
            compare(piece(2).text, later)
            cancelShown()
        }
    }
}
