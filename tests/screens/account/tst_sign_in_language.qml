import QtQuick
import QtTest
import Varnel.App
import Varnel.ScreenTest

// The sign-in card after a change of language while it shows: its action column (the submit and
// register buttons, their labels as laid out) is the one a fresh start in that language draws, also
// after the window passed through the upright layout on the way.
Item {
    id: root
    width: 1000
    height: 700

    ScreenFrame {
        id: frame
        anchors.fill: parent
        seeds: ["signedOut", "en"]
    }

    TestCase {
        name: "SignInLanguage"
        when: windowShown

        function cleanup() {
            frame.stop()
        }

        function card() { return frame.find("signInCard") }

        // The button's label as laid out: its font shrinks to fit a narrow button, which shows in the
        // size of the laid-out text.
        function labelOf(button) {
            for (let i = 0; i < button.children.length; ++i) {
                const child = button.children[i]
                if (child.text === button.text && child.contentWidth !== undefined)
                    return child
            }
            return null
        }

        function actionLayout() {
            const c = card()
            const column = c ? frame.find("auth-actions-right-column", c) : null
            if (!column)
                return ""
            const at = (item) => {
                const p = item.mapToItem(c, 0, 0)
                return [Math.round(p.x), Math.round(p.y), Math.round(item.width), Math.round(item.height)].join(",")
            }
            const out = { language: AppLocalizations.localeName, compact: c.compact, column: at(column) }
            for (const name of ["auth-submit-button", "auth-register-button"]) {
                const button = frame.find(name, column)
                const label = labelOf(button)
                out[name] = { button: at(button), text: button.text, label: at(label),
                              laidOut: Math.round(label.contentWidth) + "x" + Math.round(label.contentHeight) }
            }
            return JSON.stringify(out)
        }

        function resize(width, height) {
            root.width = width
            root.height = height
        }

        // The layout once the stage has the window's size and the card held still between two looks.
        function settledLayout(width, height) {
            let last = ""
            let now = ""
            tryVerify(() => {
                const stage = frame.find("signInStage")
                now = stage && stage.width === width ? actionLayout() : ""
                const held = now !== "" && now === last
                last = now
                return held
            }, 30000, "the card settles at " + width + " x " + height)
            return now
        }

        function startIn(language, width, height) {
            resize(width, height)
            frame.seeds = ["signedOut", language]
            verify(frame.start(), "the client started in " + language)
            tryVerify(() => AppLocalizations.localeName === language && card() !== null, 30000)
        }

        function switchTo(language) {
            ScreenRig.setLanguage(language)
            tryVerify(() => AppLocalizations.localeName === language, 30000, "the interface in " + language)
        }

        function test_the_action_column_follows_the_language_data() {
            return [
                { tag: "English to Chinese, wide", from: "en", to: "zh_CN", width: 1000, height: 700 },
                { tag: "Chinese to English, wide", from: "zh_CN", to: "en", width: 1000, height: 700 },
                // Chinese chosen, the window made upright and wide again, then English.
                { tag: "Chinese through an upright window, then English", from: "en", via: "zh_CN", to: "en",
                  width: 1000, height: 700 },
            ]
        }
        function test_the_action_column_follows_the_language(data) {
            startIn(data.to, data.width, data.height)
            const fresh = settledLayout(data.width, data.height)
            frame.stop()

            startIn(data.from, data.width, data.height)
            settledLayout(data.width, data.height)
            if (data.via) {
                switchTo(data.via)
                resize(500, 700)
                settledLayout(500, 700)
                resize(data.width, data.height)
                settledLayout(data.width, data.height)
            }
            switchTo(data.to)
            // Read anew at every look (a getter), compared with the fresh start's.
            tryCompare({ get card() { return actionLayout() } }, "card", fresh, 10000,
                       "the card as a fresh start in " + data.to + " draws it")
        }
    }
}
