import QtQuick
import QtTest
import Varnel.App
import Varnel.Shell
import Varnel.ScreenTest

// A notice that something of the user's was lost or will not be kept (the passwords saved before, when
// the key they were protected with could not be used; a sign-in or a password kept only until the app
// closes) is no short message that goes while the user looks away: it stays, while later messages come
// and go, until the user closes it with one tap. It is whole in every language at every window width
// the client allows, down to its minimum of 380 x 400: no line cut, nothing to scroll to.
Item {
    id: root
    width: 800
    height: 600

    ScreenFrame {
        id: frame
        anchors.fill: parent
        seeds: ["profiles", "secretKeyEmpty", "en"]
    }

    TestCase {
        name: "LastingNotice"
        when: windowShown

        function initTestCase() {
            verify(frame.start())
        }
        function cleanupTestCase() {
            frame.stop()
        }
        // A row that failed with its dialog open leaves none for the next.
        function cleanup() {
            while (frame.navigator.depth > 0)
                frame.navigator.pop(undefined)
            tryVerify(() => frame.settled(), 30000)
        }

        function shownMessage() {
            const card = frame.appRoot.statusOverlay.card
            return card ? card.text : ""
        }

        function noticeShown(text) {
            const shown = frame.find("messageText")
            return frame.find("messageDialog") !== null && shown !== null && shown.text === text
        }

        function test_1_the_notice_of_lost_passwords_stays_until_closed() {
            const notice = AppLocalizations.textWithLabel("secretKeyReplaced", "secret.key")
            tryVerify(() => noticeShown(notice), 30000, "the notice the launch told is shown")
            // A later message comes and goes: its time, and the notice's, has passed.
            ScreenRig.showMessage("a later message")
            tryVerify(() => shownMessage() === "a later message", 30000)
            tryVerify(() => Shell.messages.length === 0 && shownMessage() === "", 30000)
            verify(noticeShown(notice), "the notice went with the short messages")
            mouseClick(frame.find("confirmButton"))
            tryVerify(() => frame.find("messageDialog") === null, 30000, "one tap closes it")
        }

        function test_2_the_notices_are_whole_at_every_width_data() {
            const rows = []
            for (const language of ["en", "zh_CN", "ja", "ru"]) {
                for (const width of [380, 500])
                    rows.push({ tag: language + " at " + width, language: language, width: width })
            }
            return rows
        }
        function test_2_the_notices_are_whole_at_every_width(data) {
            ScreenRig.setLanguage(data.language)
            tryVerify(() => AppLocalizations.localeName === data.language, 30000)
            root.width = data.width
            root.height = 400
            const notices = [
                { key: "secretKeyReplaced", label: "secret.key" },
                { key: "secretKeyUnavailable", label: "" },
                { key: "secretSignInNotKept", label: "" },
                { key: "secretDavPasswordNotKept", label: "" },
                { key: "homeFileKeptAside", label: "shared_preferences.json" },
            ]
            for (const notice of notices) {
                const text = notice.label !== "" ? AppLocalizations.textWithLabel(notice.key, notice.label)
                                                 : AppLocalizations.text(notice.key)
                ScreenRig.tellLastingNotice(notice.key, notice.label)
                tryVerify(() => noticeShown(text) && frame.settled(), 30000, notice.key + " shown")
                const dialog = frame.find("messageDialog")
                const message = frame.find("messageText")
                const where = notice.key + ", dialog " + Math.round(dialog.width) + " x " + Math.round(dialog.height)
                              + ", message " + Math.round(message.width) + " x " + Math.round(message.implicitHeight)
                // Inside the window, the whole dialog without scrolling, the whole message in its area.
                verify(dialog.width <= root.width, where)
                verify(dialog.naturalHeight <= dialog.maxDialogHeight, where)
                verify(!dialog.contentFlickable.interactive, where)
                const scroller = frame.find("messageScroller")
                verify(!scroller.interactive && scroller.height >= message.implicitHeight,
                       where + ", its area " + Math.round(scroller.height))
                compare(message.text, text)
                // Its one button inside the dialog.
                const close = frame.find("confirmButton")
                const at = close.mapToItem(dialog, 0, 0)
                verify(at.x >= 0 && at.x + close.width <= dialog.width, where + ", button at " + at.x)
                compare(close.text, AppLocalizations.text("noticeClose"))
                mouseClick(close)
                tryVerify(() => frame.find("messageDialog") === null && frame.settled(), 30000)
            }
        }
    }
}
