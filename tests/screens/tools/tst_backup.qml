import QtQuick
import QtTest
import Varnel.App
import Varnel.Components
import Varnel.Shell
import Varnel.ScreenTest
import Varnel.ToolsFixture

// Backup and restore through the page against a real WebDAV server on loopback and the rig's file
// dialogs: binding the account (checked on Save), the remote file name, backup and restore both ways
// with the scope dialog, the strategy, and Delete that asks first.
Item {
    id: root
    width: 900
    height: 760

    ScreenFrame {
        id: frame
        anchors.fill: parent
        seeds: ["profiles"]
        page: "tools"
    }
    WebDavFixture {
        id: dav
    }

    Component {
        id: stateComponent
        StateValue {}
    }

    TestCase {
        name: "BackupAndRestore"
        when: windowShown

        property StateValue davSetting: null
        property StateValue theme: null
        property StateValue app: null

        function initTestCase() {
            verify(dav.running, "lighttpd is needed for these cases")
            verify(frame.start())
            davSetting = stateComponent.createObject(root, { name: "davSettingProvider" })
            theme = stateComponent.createObject(root, { name: "themeSettingProvider" })
            app = stateComponent.createObject(root, { name: "appSettingProvider" })
            const entry = frame.find("backupEntry")
            tryVerify(() => entry !== null && entry.mapToItem(null, 0, 0).x > 0 && entry.height > 0, 3000)
            // The page strip has finished sliding to the tools page: a tap during the slide goes nowhere.
            let strip = entry.parent
            while (strip && strip.moving === undefined)
                strip = strip.parent
            tryVerify(() => strip === null || !strip.moving, 5000)
            // The section lays its rows out on a later polish (until then they lie on one another).
            tryVerify(() => frame.find("aboutEntry").y > 0, 5000)
            tryVerify(() => frame.settled(), 5000)
            mouseClick(entry)
            tryVerify(() => frame.find("backupAndRestoreView") !== null, 3000)
            tryVerify(() => frame.settled(), 5000)
        }
        function cleanupTestCase() {
            frame.stop()
        }

        function findIn(item, test) {
            if (!item)
                return null
            if (test(item))
                return item
            const kids = item.children || []
            for (let i = 0; i < kids.length; ++i) {
                const found = findIn(kids[i], test)
                if (found)
                    return found
            }
            return null
        }
        function visibleItem(name) {
            const item = frame.find(name)
            return item && item.visible ? item : null
        }
        // Types into a field as the user would: everything selected, erased, then key by key.
        function fill(field, text) {
            mouseClick(field)
            if (!field.input.activeFocus)
                field.input.forceActiveFocus()
            tryVerify(() => field.input.activeFocus)
            field.input.selectAll()
            keyClick(Qt.Key_Backspace)
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i])
            compare(field.text, text)
        }
        function countIn(item, name) {
            if (!item)
                return 0
            let n = item.objectName === name ? 1 : 0
            const kids = item.children || []
            for (let i = 0; i < kids.length; ++i)
                n += countIn(kids[i], name)
            return n
        }
        function messageOnScreen() {
            const dialog = frame.find("messageDialog")
            return dialog ? frame.find("messageText", dialog).text : ""
        }
        function answerMessage(confirm) {
            const dialog = frame.find("messageDialog")
            mouseClick(frame.find(confirm ? "confirmButton" : "cancelButton", dialog))
            tryVerify(() => frame.find("messageDialog") === null, 3000)
        }
        function chooseRestore(option) {
            tryVerify(() => visibleItem("restoreOptions") !== null, 3000)
            tryVerify(() => frame.settled(), 5000)
            mouseClick(frame.find(option))
            tryVerify(() => frame.find("restoreOptions") === null, 3000)
        }

        function test_1_binding_checks_the_form_then_shows_the_account() {
            verify(visibleItem("bindRow") !== null)
            compare(frame.find("davRows").visible, false)
            mouseClick(frame.find("bindButton"))
            tryVerify(() => visibleItem("webDavForm") !== null, 3000)
            tryVerify(() => frame.settled(), 5000)
            // The button sits in a row that binds too: one tap, one dialog.
            compare(countIn(frame.appRoot, "webDavForm"), 1)
            const form = frame.find("webDavForm")
            // A new account offers no Delete.
            compare(frame.find("deleteButton", form).visible, false)
            mouseClick(frame.find("saveButton", form))
            tryCompare(frame.find("addressField", form), "errorText", AppLocalizations.addressTip, 3000)
            verify(frame.find("webDavForm") !== null)
            verify(frame.find("accountField", form).errorText !== "")
            verify(frame.find("passwordField", form).errorText !== "")
            fill(frame.find("addressField", form), dav.url)
            fill(frame.find("accountField", form), dav.user)
            fill(frame.find("passwordField", form), dav.password)
            mouseClick(frame.find("saveButton", form))
            tryVerify(() => frame.find("webDavForm") === null, 3000)
            tryVerify(() => frame.find("davRows").visible)
            compare(frame.find("bindRow").visible, false)
            compare(frame.find("accountUser").text, dav.user)
            compare(frame.find("fileRow").subtitle, "backup.zip")
            // The connection check turns the dot green.
            tryVerify(() => visibleItem("connectivityDot") !== null, 10000)
            compare(frame.find("connectivityDot").color, frame.find("backupAndRestoreView").connectedColor)
        }

        function test_2_file_names_data() {
            return [
                { tag: "own name", text: "laptop.zip", stored: "laptop.zip", refused: false },
                { tag: "empty means the default", text: "", stored: "backup.zip", refused: false },
                { tag: "a folder", text: "../escape.zip", stored: "backup.zip", refused: true },
                { tag: "a path", text: "a/b.zip", stored: "backup.zip", refused: true },
            ]
        }
        function test_2_file_names(data) {
            mouseClick(frame.find("fileRow"))
            tryVerify(() => visibleItem("inputField") !== null, 3000)
            tryVerify(() => frame.settled(), 5000)
            const field = frame.find("inputField")
            compare(field.text, davSetting.value.fileName)
            fill(field, data.text)
            mouseClick(frame.find("submitButton"))
            if (data.refused) {
                // The dialog stays with its reason; closing it changes nothing.
                tryCompare(field, "errorText", ToolsFormat.fileNameError(data.text), 3000)
                verify(field.errorText !== "")
                Navigation.of(field).pop(undefined)
            }
            tryVerify(() => frame.find("inputField") === null, 3000)
            tryCompare(frame.find("fileRow"), "subtitle", data.stored)
            compare(davSetting.value.fileName, data.stored)
            compare(davSetting.value.user, dav.user)
        }

        function test_3_backup_to_webdav_and_restore_from_it() {
            mouseClick(frame.find("remoteBackupRow"))
            tryVerify(() => messageOnScreen() !== "", 20000)
            compare(messageOnScreen(), AppLocalizations.backupSuccess)
            answerMessage(true)
            verify(dav.remoteSize("Varnel/backup.zip") > 0)

            App.tools.setPureBlack(true)
            tryVerify(() => theme.value.pureBlack === true)
            // Dismissing the scope dialog restores nothing.
            mouseClick(frame.find("remoteRestoreRow"))
            tryVerify(() => visibleItem("restoreOptions") !== null, 3000)
            tryVerify(() => frame.settled(), 5000)
            Navigation.of(frame.find("restoreOptions")).pop(undefined)
            tryVerify(() => frame.find("restoreOptions") === null, 3000)
            wait(300) // no event to wait for: a restore would show its message within this time
            compare(frame.find("messageDialog"), null)
            verify(theme.value.pureBlack)

            mouseClick(frame.find("remoteRestoreRow"))
            chooseRestore("allOption")
            tryVerify(() => messageOnScreen() !== "", 20000)
            compare(messageOnScreen(), AppLocalizations.restoreSuccess)
            answerMessage(true)
            compare(theme.value.pureBlack, false)
            // The restored account is the same one, and its connection is checked again.
            compare(davSetting.value.user, dav.user)
        }

        function test_4_backup_to_a_file_and_restore_from_it() {
            const target = ScreenRig.home + "/saved-backup.zip"
            ScreenRig.setFileDialogs(target, "")
            mouseClick(frame.find("localBackupRow"))
            tryVerify(() => messageOnScreen() !== "", 20000)
            compare(messageOnScreen(), AppLocalizations.backupSuccess)
            answerMessage(true)
            verify(dav.localSize(target) > 0)

            App.tools.setPureBlack(true)
            App.tools.setSchemeVariant("neutral")
            tryVerify(() => theme.value.pureBlack === true)
            ScreenRig.setFileDialogs("", target)
            // The configuration files only: the theme stays as it is now.
            mouseClick(frame.find("localRestoreRow"))
            chooseRestore("onlyProfilesOption")
            tryVerify(() => messageOnScreen() !== "", 20000)
            compare(messageOnScreen(), AppLocalizations.restoreSuccess)
            answerMessage(true)
            verify(theme.value.pureBlack)
            // Everything: the theme of the backup comes back.
            mouseClick(frame.find("localRestoreRow"))
            chooseRestore("allOption")
            tryVerify(() => messageOnScreen() !== "", 20000)
            answerMessage(true)
            compare(theme.value.pureBlack, false)
            compare(theme.value.schemeVariant, "content")

            // A cancelled save dialog ends quietly.
            ScreenRig.setFileDialogs("", "")
            mouseClick(frame.find("localBackupRow"))
            wait(1500) // no event to wait for: a message would open within this time
            compare(frame.find("messageDialog"), null)
        }

        function test_5_strategy_is_chosen_from_its_dialog() {
            compare(frame.find("strategyButton").text, AppLocalizations.text("restoreStrategy_compatible"))
            mouseClick(frame.find("strategyButton"))
            tryVerify(() => visibleItem("strategyOptions") !== null, 3000)
            tryVerify(() => frame.settled(), 5000)
            compare(countIn(frame.appRoot, "strategyOptions"), 1)
            const dialog = frame.find("strategyOptions")
            const row = findIn(dialog, (i) => i.title === AppLocalizations.text("restoreStrategy_override")
                                              && i.activate !== undefined)
            mouseClick(row)
            tryVerify(() => app.value.restoreStrategy === "override", 3000)
            tryCompare(frame.find("strategyButton"), "text", AppLocalizations.text("restoreStrategy_override"))
        }

        function test_6_delete_asks_first() {
            mouseClick(frame.find("editButton"))
            tryVerify(() => visibleItem("webDavForm") !== null, 3000)
            tryVerify(() => frame.settled(), 5000)
            compare(countIn(frame.appRoot, "webDavForm"), 1)
            const form = frame.find("webDavForm")
            compare(frame.find("addressField", form).text, dav.url)
            compare(frame.find("deleteButton", form).text, AppLocalizations.delete_)
            verify(frame.find("deleteButton", form).visible)
            mouseClick(frame.find("deleteButton", form))
            tryVerify(() => messageOnScreen() !== "", 3000)
            answerMessage(false)
            verify(davSetting.value !== null)
            verify(frame.find("webDavForm") !== null)
            mouseClick(frame.find("deleteButton", form))
            tryVerify(() => messageOnScreen() !== "", 3000)
            answerMessage(true)
            tryVerify(() => davSetting.value === null || davSetting.value === undefined, 3000)
            // The form closes by itself and the page offers binding again.
            tryVerify(() => frame.find("webDavForm") === null, 3000)
            tryVerify(() => frame.find("bindRow").visible)
        }
    }
}
