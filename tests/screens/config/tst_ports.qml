import QtQuick
import QtTest
import Varnel.App
import Varnel.Components
import Varnel.Config
import Varnel.ScreenTest

// The ports dialog on the real client: the checks of each field (numbers, ranges, listeners off,
// conflicts by number), Submit checking hidden fields and opening them, one write of all five ports,
// and Reset only after a yes.
Item {
    id: root
    width: 1000
    height: 700

    ScreenFrame {
        id: frame
        anchors.fill: parent
        seeds: ["profiles"]
    }
    SettingsProbe {
        id: probe
    }
    ConfigHelpers {
        id: ui
        frame: frame
        test: tc
    }
    Component {
        id: configPage
        ConfigView {}
    }

    TestCase {
        id: tc
        name: "Ports"
        when: windowShown

        property var page: null
        property var dialog: null

        function initTestCase() {
            verify(frame.start())
        }
        function cleanupTestCase() {
            ui.closeAll()
            frame.stop()
        }
        function init() {
            ui.closeAll()
            App.config.setPorts([7890, 0, 0, 0, 0])
            tc.page = ui.openPage(configPage)
            ui.list = findChild(tc.page, "generalItems")
            tc.dialog = ui.open(findChild(tc.page, "portItem"))
            compare(tc.dialog.objectName, "portsDialog")
        }
        function field(i) {
            return findChild(tc.dialog, "portField" + i)
        }
        function expand() {
            const more = findChild(tc.dialog, "moreFields")
            if (more.height === 0)
                mouseClick(findChild(tc.dialog, "expandButton"))
            tryVerify(() => field(4) !== null && field(4).visible && more.height > 0)
            // The resize has ended once the frame is as tall as the further fields.
            tryVerify(() => more.height === more.children[0].implicitHeight, 5000)
        }
        function ports() {
            return ["mixedPort", "port", "socksPort", "redirPort", "tproxyPort"].map(n => probe.value(probe.snapshot(), n))
        }

        // The message under each field after Submit, for the five texts typed (mixed, port, SOCKS,
        // redirect, transparent proxy); every field takes part, shown or not.
        function test_submit_checks_every_field_data() {
            const conflict = "Please enter a different port"
            return [
                { tag: "mixed 0", texts: ["0", "0", "0", "0", "0"],
                  errors: ["Mixed Port must be between 1024 and 49151", "", "", "", ""] },
                { tag: "mixed 1023", texts: ["1023", "0", "0", "0", "0"],
                  errors: ["Mixed Port must be between 1024 and 49151", "", "", "", ""] },
                { tag: "mixed 49152", texts: ["49152", "0", "0", "0", "0"],
                  errors: ["Mixed Port must be between 1024 and 49151", "", "", "", ""] },
                { tag: "mixed empty", texts: ["", "0", "0", "0", "0"], errors: ["Mixed Port cannot be empty", "", "", "", ""] },
                { tag: "mixed text", texts: ["78a0", "0", "0", "0", "0"], errors: ["Mixed Port must be a number", "", "", "", ""] },
                { tag: "bounds", texts: ["1024", "49151", "0", "0", "0"], errors: ["", "", "", "", ""], saved: [1024, 49151, 0, 0, 0] },
                { tag: "listeners off", texts: ["7890", "0", "0", "0", "0"], errors: ["", "", "", "", ""], saved: [7890, 0, 0, 0, 0] },
                { tag: "same number", texts: ["7890", "0", "7890", "0", "0"], errors: [conflict, "", conflict, "", ""] },
                { tag: "same number written differently", texts: ["7890", "07890", "0", "0", "0"],
                  errors: [conflict, conflict, "", "", ""] },
                { tag: "redirect out of range", texts: ["7890", "0", "0", "80", "0"],
                  errors: ["", "", "", "Redir Port must be between 1024 and 49151", ""] },
                { tag: "all set", texts: ["7891", "8080", "1080", "7892", "7893"], errors: ["", "", "", "", ""],
                  saved: [7891, 8080, 1080, 7892, 7893] },
            ]
        }
        function test_submit_checks_every_field(data) {
            expand()
            for (let i = 0; i < 5; ++i)
                ui.typeInto(field(i), data.texts[i])
            // Collapsed again: hidden fields are checked all the same.
            mouseClick(findChild(tc.dialog, "expandButton"))
            mouseClick(findChild(tc.dialog, "submitButton"))
            if (data.saved) {
                tryVerify(() => ui.top() === tc.page, 3000, "the dialog closed")
                compare(ports(), data.saved)
                tryCompare(findChild(tc.page, "portItem"), "subtitle", String(data.saved[0]))
                return
            }
            tryVerify(() => data.errors.every((e, i) => field(i).errorText === e), 3000)
            compare(ui.top(), tc.dialog, "the dialog stays open")
            for (let i = 0; i < 5; ++i)
                compare(field(i).errorText, data.errors[i], "field " + i)
            // An error in a hidden field opens the further fields.
            const hiddenError = data.errors.slice(1).some(e => e !== "")
            if (hiddenError)
                tryVerify(() => findChild(tc.dialog, "moreFields").height > 0)
            compare(ports(), [7890, 0, 0, 0, 0], "nothing saved")
        }

        // Expand and collapse keep one dialog, shown: the press reaches nothing under the dialog.
        function test_expanding_keeps_one_dialog_on_screen() {
            const depth = ui.depth()
            const host = Navigation.hostOf(tc.dialog)
            for (let i = 0; i < 3; ++i) {
                TapRecorder.arm(frame.appRoot)
                mouseClick(findChild(tc.dialog, "expandButton"))
                compare(TapRecorder.acted().length, 1, TapRecorder.acted().join(" + "))
                compare(ui.depth(), depth)
                compare(ui.nav().topHost, host)
                verify(host.visible && !host.closing && host.value === 1)
                verify(tc.dialog.visible && tc.dialog.opacity === 1)
            }
            TapRecorder.disarm()
            tryVerify(() => findChild(tc.dialog, "moreFields").height > 0)
        }

        function test_collapsed_submit_changes_only_the_mixed_port() {
            const before = probe.snapshot()
            ui.typeInto(field(0), "7891")
            keyClick(Qt.Key_Return)
            tryVerify(() => ui.top() === tc.page)
            compare(probe.diff(before, probe.snapshot()), ["mixedPort"])
            compare(ports(), [7891, 0, 0, 0, 0])
        }

        function test_a_message_shows_once_the_field_is_edited() {
            compare(field(0).errorText, "")
            ui.typeInto(field(0), "12")
            tryCompare(field(0), "errorText", "Mixed Port must be between 1024 and 49151")
            ui.typeInto(field(0), "7890")
            tryCompare(field(0), "errorText", "")
        }

        function test_reset_asks_first_data() {
            return [
                { tag: "cancel", button: "cancelButton", reset: false },
                { tag: "dismissed", button: "", reset: false },
                { tag: "confirm", button: "confirmButton", reset: true },
            ]
        }
        function test_reset_asks_first(data) {
            App.config.setPorts([7000, 0, 1080, 0, 0])
            ui.closeAll()
            tc.page = ui.openPage(configPage)
            ui.list = findChild(tc.page, "generalItems")
            tc.dialog = ui.open(findChild(tc.page, "portItem"))
            ui.typeInto(field(0), "7001")
            mouseClick(findChild(tc.dialog, "resetButton"))
            tryVerify(() => ui.depth() === 3 && findChild(ui.top(), "confirmButton") !== null)
            const question = ui.top()
            compare(findChild(question, "messageText").text, "Make sure to reset")
            if (data.button !== "")
                mouseClick(findChild(question, data.button))
            else
                ui.nav().back()
            if (data.reset) {
                tryVerify(() => ui.top() === tc.page, 3000, "the ports dialog closed")
                compare(ports(), [7890, 0, 0, 0, 0])
            } else {
                tryVerify(() => ui.top() === tc.dialog)
                compare(field(0).text, "7001", "the typed text stays")
                compare(ports(), [7000, 0, 1080, 0, 0])
            }
        }
    }
}
