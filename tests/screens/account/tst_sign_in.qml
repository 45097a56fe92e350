import QtQuick
import QtTest
import Varnel.App
import Varnel.Components
import Varnel.Shell
import Varnel.ScreenTest

// A signed-out start against the stand-in panel: the stage in its size classes, the back action with
// a focused field, a wrong password (failure box, diagnostics without the password; the box in view
// at the window's first size and in a small upright one), then the demo
// account's sign-in landing on the dashboard with its subscription current and the proxy usable, and the
// sign-out from the account page back to the stage.
Item {
    id: root
    width: 1000
    height: 700

    // Bound once the rig has its state root (a StateValue made before binds to nothing).
    Loader {
        id: currentProfile
        active: false
        sourceComponent: StateValue { name: "currentProfileProvider" }
        readonly property var value: item ? item.value : undefined
    }

    ScreenFrame {
        id: frame
        anchors.fill: parent
        seeds: ["signedOut", "en"]
    }

    TestCase {
        name: "SignIn"
        when: windowShown

        function initTestCase() {
            verify(frame.start())
            verify(ScreenRig.startPanel())
            tryVerify(() => frame.find("signInCard") !== null)
        }
        function cleanupTestCase() {
            frame.stop()
        }

        function card() { return frame.find("signInCard") }

        function type(field, text) {
            field.input.forceActiveFocus()
            field.input.selectAll()
            keyClick(Qt.Key_Delete)
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i])
        }

        function test_0_typed_text_survives_a_change_of_layout() {
            type(frame.find("emailField"), "kept@varnel.test")
            root.width = 600
            root.height = 900
            tryVerify(() => frame.find("overlayStage") !== null && card() !== null)
            compare(frame.find("emailField").text, "kept@varnel.test")
            root.width = 1000
            root.height = 700
            tryVerify(() => frame.find("wideStage") !== null && card() !== null)
            compare(card().model.email, "kept@varnel.test")
        }

        function test_1_the_stage_follows_the_window() {
            compare(frame.find("homeShell"), null)
            let stage = frame.find("signInStage")
            verify(stage.layout.compact && !stage.layout.small)
            verify(frame.find("wideStage") !== null)
            compare(frame.find("stageDesignBox").width, 820)
            compare(frame.find("stageDesignBox").scale, 1)
            verify(frame.find("stageQuickActions").visible)

            root.width = 600
            root.height = 900
            tryVerify(() => frame.find("overlayStage") !== null)
            stage = frame.find("signInStage")
            verify(stage.layout.stacked && stage.layout.tiny)
            compare(frame.find("terminalBlock").height, 248)
            tryVerify(() => card() !== null && card().width === 320)

            root.width = 700
            root.height = 650
            tryVerify(() => frame.find("wideStage") !== null)
            tryCompare(frame.find("stageDesignBox"), "scale", 664 / 680)

            root.width = 1000
            root.height = 700
            tryVerify(() => frame.find("wideStage") !== null && card() !== null)
        }

        // The theme and language buttons sit top right over the stage: in no window size do they lie
        // on the card or the terminal panel (the default window used to put them on the card's border).
        function test_1b_the_quick_actions_stay_clear_of_the_card_data() {
            return [
                { tag: "default window", width: 650, height: 570 },
                { tag: "compact", width: 1000, height: 700 },
                { tag: "small", width: 700, height: 650 },
                { tag: "short", width: 900, height: 470 },
                { tag: "large", width: 1280, height: 860 },
                { tag: "upright", width: 600, height: 900 },
            ]
        }
        function test_1b_the_quick_actions_stay_clear_of_the_card(data) {
            root.width = data.width
            root.height = data.height
            const stage = frame.find("signInStage")
            const actions = frame.find("stageQuickActions")
            // Read once the rectangles held still between two looks.
            let last = ""
            const rects = () => {
                const c = card()
                const panel = frame.find("terminalPanel")
                if (!c || !panel || stage.width !== data.width)
                    return null
                const r = (item) => {
                    const p = item.mapToItem(stage, 0, 0)
                    return { x: p.x, y: p.y, width: item.width, height: item.height,
                             text: Math.round(p.x) + "," + Math.round(p.y) + " " + Math.round(item.width) + "x"
                                   + Math.round(item.height) }
                }
                return { card: r(c), panel: r(panel), actions: r(actions) }
            }
            tryVerify(() => {
                const now = rects()
                const text = now ? JSON.stringify(now) : ""
                const held = now !== null && text === last
                last = text
                return held
            }, 30000, "the stage settles")
            const found = rects()
            const meets = (a, b) => a.x < b.x + b.width && a.x + a.width > b.x
                                    && a.y < b.y + b.height && a.y + a.height > b.y
            // The design box is scaled: its items' own sizes are scaled too.
            const design = frame.find("stageDesignBox")
            const s = design ? design.scale : 1
            found.card.width *= s
            found.card.height *= s
            found.panel.width *= s
            found.panel.height *= s
            verify(!meets(found.actions, found.card), "card at " + found.card.text + ", buttons at " + found.actions.text)
            verify(!meets(found.actions, found.panel), "panel at " + found.panel.text + ", buttons at "
                   + found.actions.text)
            root.width = 1000
            root.height = 700
            tryVerify(() => frame.find("wideStage") !== null && card() !== null)
        }

        // No line of the terminal panel runs on under the card: in an upright window the card lies over
        // the block's lower part, and the lines it would cut through are not drawn.
        function test_1c_the_card_covers_no_terminal_line_data() {
            return [
                { tag: "upright 500 x 700", width: 500, height: 700 },
                { tag: "upright tiny", width: 600, height: 900 },
                { tag: "upright small", width: 700, height: 800 },
                { tag: "upright short", width: 400, height: 560 },
                { tag: "default window", width: 650, height: 570 },
                { tag: "compact", width: 1000, height: 700 },
            ]
        }
        function test_1c_the_card_covers_no_terminal_line(data) {
            root.width = data.width
            root.height = data.height
            const stage = frame.find("signInStage")
            const rectOf = (item) => {
                const a = item.mapToItem(stage, 0, 0)
                const b = item.mapToItem(stage, item.width, item.height)
                return { x: a.x, y: a.y, right: b.x, bottom: b.y,
                         text: Math.round(a.x) + "," + Math.round(a.y) + ".." + Math.round(b.x) + "," + Math.round(b.y) }
            }
            // The shown lines and the card, read once they held still between two looks.
            const lines = () => {
                const panel = frame.find("terminalPanel")
                const out = []
                for (let i = 0; panel && i < panel.lines.length; ++i) {
                    const prompt = frame.find("prompt" + i, panel)
                    const line = prompt ? prompt.parent : null
                    if (line && line.visible && line.opacity > 0)
                        out.push(rectOf(line))
                }
                return out
            }
            let last = ""
            tryVerify(() => {
                if (stage.width !== data.width || card() === null)
                    return false
                const now = JSON.stringify([rectOf(card()).text, lines().map(l => l.text)])
                const held = now === last
                last = now
                return held
            }, 30000, "the stage settles")
            const c = rectOf(card())
            const shown = lines()
            verify(shown.length > 0, "some line shows")
            for (const l of shown) {
                verify(l.right <= c.x || l.x >= c.right || l.bottom <= c.y || l.y >= c.bottom,
                       "line at " + l.text + " under the card at " + c.text)
            }
            root.width = 1000
            root.height = 700
            tryVerify(() => frame.find("wideStage") !== null && card() !== null)
        }

        function test_2_back_takes_the_focus_out_of_a_field_first() {
            const email = frame.find("emailField")
            email.input.forceActiveFocus()
            verify(email.input.activeFocus)
            frame.navigator.back()
            verify(!email.input.activeFocus)
            verify(frame.find("signInStage") !== null)
        }

        function test_3_a_wrong_password_shows_the_failure_box() {
            type(frame.find("emailField"), "demo@varnel.test")
            type(frame.find("passwordField"), "Wrong-9c1e-pass")
            compare(card().model.email, "demo@varnel.test")
            const top = card().mapToItem(null, 0, 0).y
            mouseClick(frame.find("auth-submit-button"))
            tryVerify(() => frame.find("failureBox").visible, 20000)
            verify(frame.find("failureMessage").text.length > 0)
            // The box grows the card downwards: the form stays where it was, unless the card would
            // then pass the stage's bottom, where it stops. The box grows over a few frames, so the card
            // is read once its place and height held between two looks.
            const design = frame.find("stageDesignBox")
            let last = ""
            tryVerify(() => {
                const now = card().mapToItem(null, 0, 0).y + "/" + card().height
                const same = now === last
                last = now
                return same
            }, 5000)
            const moved = Math.abs(card().mapToItem(null, 0, 0).y - top) > 1
            const bottom = card().mapToItem(design, 0, card().height).y
            verify(!moved || Math.abs(bottom - design.height) < 1,
                   "moved from " + top + " to " + card().mapToItem(null, 0, 0).y + ", bottom " + bottom)
            verify(!card().model.submitting)
            mouseClick(frame.find("copyDiagnosticsButton"))
            tryVerify(() => ScreenRig.copiedTexts().length > 0)
            const report = ScreenRig.copiedTexts()[ScreenRig.copiedTexts().length - 1]
            verify(report.indexOf("Varnel Diagnostics") === 0, report)
            verify(report.indexOf("Wrong-9c1e-pass") < 0)
            verify(report.indexOf("demo@varnel.test") < 0)
        }

        // The views the item scrolls in: the card's own, and the upright stage's.
        function scrollersOf(item) {
            const views = []
            for (let p = item.parent; p; p = p.parent) {
                if (p.contentY !== undefined && p.contentHeight !== undefined && p.contentItem !== undefined)
                    views.push(p)
            }
            return views
        }

        function test_3b_the_failure_box_shows_in_short_windows() {
            // The window's size on first start, where the form fills the card and the box comes below
            // it; and a small upright window, where the card lies over the terminal block in a view of
            // its own that scrolls.
            const sizes = [{ width: 650, height: 570, stage: "wideStage" },
                           { width: 400, height: 560, stage: "overlayStage" }]
            for (const size of sizes) {
                root.width = size.width
                root.height = size.height
                tryVerify(() => frame.find(size.stage) !== null && card() !== null)
                type(frame.find("emailField"), "demo@varnel.test")
                type(frame.find("passwordField"), "Wrong-9c1e-pass")
                keyClick(Qt.Key_Return)
                verify(card().model.submitting)
                tryVerify(() => !card().model.submitting, 20000)
                const box = frame.find("failureBox")
                verify(box.visible)
                // The box, the card and its scrolling settle over a few frames: read once they held
                // still between two looks.
                const views = scrollersOf(box)
                verify(views.length > 0)
                let last = ""
                tryVerify(() => {
                    let now = box.mapToItem(null, 0, 0).y + "/" + box.height + "/" + card().height
                    for (const view of views)
                        now += "/" + view.contentY
                    const same = now === last
                    last = now
                    return same
                }, 5000)
                // Inside each view it scrolls in, and inside the window.
                for (const view of views) {
                    const top = box.mapToItem(view, 0, 0).y
                    const bottom = box.mapToItem(view, 0, box.height).y
                    verify(top >= -1 && bottom <= view.height + 1,
                           size.stage + ": box " + top + ".." + bottom + " in " + view.objectName + " of " + view.height + " at " + view.contentY + "/" + view.contentHeight)
                }
                const inWindow = box.mapToItem(null, 0, 0)
                const windowEnd = box.mapToItem(null, box.width, box.height)
                verify(inWindow.y >= -1 && windowEnd.y <= root.height + 1 && inWindow.x >= -1
                       && windowEnd.x <= root.width + 1,
                       size.stage + ": box " + inWindow.x + "," + inWindow.y + ".." + windowEnd.x + "," + windowEnd.y)
            }
            root.width = 1000
            root.height = 700
            tryVerify(() => frame.find("wideStage") !== null && card() !== null)
        }

        function test_4_the_demo_account_lands_on_the_dashboard() {
            type(frame.find("passwordField"), "varnel-demo")
            keyClick(Qt.Key_Return)
            tryVerify(() => frame.find("homeShell") !== null, 20000)
            tryVerify(() => frame.find("dashboardPage") !== null)
            compare(frame.find("signInStage"), null)
            // The post-login sync imports the account's subscription as the current profile, and the
            // proxy runs on it in rule mode, as a new user finds it (the demo subscription sends loopback
            // addresses direct; its nodes lead nowhere on this machine).
            currentProfile.active = true
            tryVerify(() => currentProfile.value && currentProfile.value.url.indexOf("127.0.0.1") >= 0, 20000)
            verify(ScreenRig.setRunning(true))
            // The run starts before the setup with the profile has reached the core, and until then the
            // mixed port refuses at once: a count of tries says nothing of how long that takes.
            tryVerify(() => ScreenRig.sendThroughProxy(20000, 2000), 20000)
        }

        function test_5_sign_out_brings_the_stage_back() {
            ScreenRig.toPage("account")
            tryVerify(() => frame.find("logoutButton") !== null && frame.find("logoutButton").visible)
            tryCompare(frame.find("accountEmail"), "text", "demo@varnel.test")
            // The imported subscription is the zone's managed profile: it can be synced, and the time
            // of its last update is the last sync.
            tryVerify(() => frame.find("syncButton").visible, 20000)
            verify(frame.find("lastSyncText").text.indexOf("Not synced yet") < 0)
            frame.find("syncButton").pressed()
            tryVerify(() => !frame.find("accountPage").model.syncing, 20000)
            // The button lies below the fold of this window now: pressed as a click would.
            frame.find("logoutButton").pressed()
            tryVerify(() => frame.find("signInStage") !== null)
            compare(frame.find("homeShell"), null)
            // A fresh card with the draft of the account that signed out.
            tryCompare(card().model, "email", "demo@varnel.test")
            compare(card().model.password, "")
        }
    }
}
