import QtQuick
import QtTest
import Varnel.App
import Varnel.Shell
import Varnel.ScreenTest

// What the controller shows: short messages one at a time in queue order, each for its time or until
// swiped away, and the message dialog with its answers (Confirm, Cancel, dismissal) and extra actions.
Item {
    id: root
    width: 800
    height: 600

    ScreenFrame {
        id: frame
        anchors.fill: parent
        seeds: []
        // Short messages stay 300 ms instead of 3 s.
        timeScale: 0.1
    }

    TestCase {
        name: "Messages"
        when: windowShown

        function initTestCase() {
            verify(frame.start())
        }
        function cleanupTestCase() {
            frame.stop()
        }

        function shownText() {
            const card = frame.appRoot.statusOverlay.card
            return card ? card.text : ""
        }

        function test_three_queued_messages_show_one_after_another_in_order() {
            tryVerify(() => Shell.messages.length === 0)
            ScreenRig.showMessage("first")
            ScreenRig.showMessage("second")
            ScreenRig.showMessage("third")
            const seen = []
            // Sample what is on screen until the queue has drained.
            tryVerify(() => {
                const t = shownText()
                if (t !== "" && seen[seen.length - 1] !== t)
                    seen.push(t)
                return seen.length === 3 && Shell.messages.length === 0
            }, 5000)
            compare(seen, ["first", "second", "third"])
        }

        function test_swiping_the_card_away_shows_the_next_at_once() {
            // Messages stay far longer than any wait here: the next one can only come through the swipe.
            ScreenRig.setMessageTime(600000)
            ScreenRig.showMessage("swipe me")
            ScreenRig.showMessage("next")
            tryVerify(() => shownText() === "swipe me")
            const card = frame.appRoot.statusOverlay.card
            mouseDrag(card, card.width / 2, card.height / 2, card.width * 0.6, 0)
            tryVerify(() => shownText() === "next", 20000)
            // The last one goes the same way (swiped again while a card coming in missed the drag);
            // later cases have short messages again.
            tryVerify(() => {
                const next = frame.appRoot.statusOverlay.card
                if (next && shownText() === "next")
                    mouseDrag(next, next.width / 2, next.height / 2, next.width * 0.6, 0)
                return Shell.messages.length === 0 && shownText() === ""
            }, 20000, "the last card was swiped away")
            ScreenRig.setMessageTime(3000 * frame.timeScale)
        }

        function test_a_diagnostics_copy_confirms_with_a_short_message() {
            tryVerify(() => Shell.messages.length === 0)
            App.diagnostics.copyReport("profiles", "update", { profile: "Tokyo" }, "HTTP 503", "Update")
            tryVerify(() => shownText() === "Diagnostics copied.")
            compare(App.diagnostics.copyLabel(), "Copy diagnostics")
        }

        function test_dialog_answers_data() {
            return [
                { tag: "confirm", button: "confirmButton", answer: "true" },
                { tag: "cancel", button: "cancelButton", answer: "false" },
                { tag: "barrier", button: "", answer: "none" },
            ]
        }
        function test_dialog_answers(data) {
            ScreenRig.showDialog("Update", "The server answered 503.", ["Copy diagnostics"])
            tryVerify(() => frame.find("messageDialog") !== null)
            const dialog = frame.find("messageDialog")
            tryVerify(() => frame.find("messageText").text === "The server answered 503.")
            compare(dialog.title, "Update")
            // The extra action runs and leaves the dialog open.
            mouseClick(frame.find("extraAction0"))
            compare(ScreenRig.extraActionsPressed().slice(-1), ["Copy diagnostics"])
            verify(frame.find("messageDialog") !== null)
            if (data.button !== "")
                mouseClick(frame.find(data.button))
            else
                frame.navigator.back()
            tryVerify(() => ScreenRig.lastDialogAnswer() === data.answer)
            tryVerify(() => frame.find("messageDialog") === null)
        }
    }
}
