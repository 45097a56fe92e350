import QtQuick
import QtTest
import Varnel.Components

TestCase {
    name: "Text"
    visible: true
    when: windowShown
    width: 600
    height: 300

    Component { id: emojiComponent; EmojiText { font.pixelSize: 14 } }
    Component { id: tooltipComponent; TooltipText { text: "A title that may be cut"; font.pixelSize: 14 } }
    Component {
        id: tipHostComponent
        Rectangle {
            id: tipHost
            property bool shown: false
            property alias tip: tip
            width: 80
            height: 40
            CommonToolTip { id: tip; text: "<b>Reset</b>"; visible: tipHost.shown }
        }
    }
    Component { id: chipComponent; CommonChip {} }
    Component { id: dialogComponent; CommonDialog {} }
    Component { id: listItemComponent; ListItem {} }
    Component { id: settingTextComponent; SettingTextCard {} }
    Component { id: nullStatusComponent; NullStatus {} }
    Component { id: listHeaderComponent; ListHeader {} }
    Component { id: messageDialogComponent; CommonMessageDialog {} }
    Component { id: infoHeaderComponent; InfoHeader {} }

    function runsOf(text) {
        const e = createTemporaryObject(emojiComponent, this, { text: text })
        return e.runs
    }

    function test_emojiRuns_data() {
        return [
            { tag: "plain", text: "Proxies", runs: [["Proxies", false]] },
            { tag: "empty", text: "", runs: [] },
            { tag: "leading and trailing", text: "🚀go✅", runs: [["🚀", true], ["go", false], ["✅", true]] },
            { tag: "flag", text: "a🇯🇵b", runs: [["a", false], ["🇯🇵", true], ["b", false]] },
            { tag: "family", text: "👨‍👩‍👧", runs: [["👨‍👩‍👧", true]] },
            { tag: "keycap", text: "1️⃣x", runs: [["1️⃣", true], ["x", false]] },
            { tag: "skin tone", text: "👍🏽", runs: [["👍🏽", true]] },
            { tag: "neighbours", text: "🚀✅", runs: [["🚀", true], ["✅", true]] },
            { tag: "subdivision flag", text: "🏴󠁧󠁢󠁳󠁣󠁴󠁿", runs: [["🏴󠁧󠁢󠁳󠁣󠁴󠁿", true]] },
            { tag: "digits alone", text: "42 ms", runs: [["42 ms", false]] },
        ]
    }

    function test_emojiRuns(data) {
        const runs = runsOf(data.text)
        compare(runs.length, data.runs.length)
        for (let i = 0; i < runs.length; ++i) {
            compare(runs[i].text, data.runs[i][0])
            compare(runs[i].emoji, data.runs[i][1])
        }
    }

    function test_emojiTextLineLimit() {
        const e = createTemporaryObject(emojiComponent, this, { text: "one two three four five six seven", width: 40 })
        verify(e.lineCount > 1)
        e.maximumLineCount = 1
        compare(e.lineCount, 1)
    }

    readonly property string keycap: "1\uFE0F\u20E3"
    readonly property string flag: "\u{1F1ED}\u{1F1F0}"
    readonly property string family: "\u{1F468}\u200D\u{1F469}\u200D\u{1F467}"

    // Each emoji sequence is one glyph of the emoji font; the text around it, digits included, stays in
    // the text font.
    function test_emojiTextDrawsEachSequenceWhole() {
        const e = createTemporaryObject(emojiComponent, this,
                                        { text: keycap + " node 01 " + flag + " HK " + family })
        const runs = e.drawnRuns()
        compare(runs.map(r => r.text), [keycap, " node 01 ", flag, " HK ", family])
        for (const r of runs) {
            if (r.emoji) {
                compare(r.families, [Theme.emojiFamily], r.text)
                compare(r.glyphs, 1, r.text)
            } else {
                verify(r.families.length > 0 && r.families.indexOf(Theme.emojiFamily) < 0, r.text)
            }
        }
    }

    // A text past its line limit ends its last line in an ellipsis, cut between whole characters (never
    // inside an emoji sequence), and says it is truncated; without elision it is only cut.
    function test_emojiTextElidesItsLastLine_data() {
        const longName = "Hong Kong node " + flag + " with a rather long name for one card " + keycap + " 01"
        return [
            { tag: "one line", text: longName, width: 120, lines: 1 },
            { tag: "two lines", text: longName, width: 120, lines: 2 },
            { tag: "cut among joined emoji", text: "x " + family.repeat(30), width: 100, lines: 1 },
            { tag: "cut among flags", text: flag.repeat(40), width: 90, lines: 2 },
            { tag: "right to left", text: "\u05E9\u05DC\u05D5\u05DD ".repeat(12) + flag, width: 100, lines: 1 },
            { tag: "not elided", text: longName, width: 120, lines: 1, elide: Qt.ElideNone },
        ]
    }
    function test_emojiTextElidesItsLastLine(data) {
        const elide = data.elide === undefined ? Qt.ElideRight : data.elide
        const e = createTemporaryObject(emojiComponent, this, { text: data.text, width: data.width,
                                                                maximumLineCount: data.lines, elide: elide })
        verify(e.truncated)
        compare(e.lineCount, data.lines)
        const runs = e.drawnRuns()
        const shown = runs.map(r => r.text).join("")
        const ellipsis = "\u2026"
        compare(shown.endsWith(ellipsis), elide !== Qt.ElideNone, shown)
        const kept = elide === Qt.ElideNone ? shown : shown.slice(0, -1)
        verify(kept.length > 0 && data.text.startsWith(kept), kept)
        const whole = e.runs.filter(r => r.emoji).map(r => r.text)
        for (const r of runs.filter(r => r.emoji)) {
            verify(whole.indexOf(r.text) >= 0, "a whole sequence: " + r.text)
            compare(r.glyphs, 1, r.text)
        }
    }

    function test_emojiTextFollowsItsWidth() {
        const e = createTemporaryObject(emojiComponent, this, { text: flag + " Tokyo", maximumLineCount: 1,
                                                                elide: Qt.ElideRight })
        compare(e.width, e.implicitWidth, "unbounded: as wide as its text")
        compare(e.truncated, false)
        compare(e.drawnRuns().map(r => r.text).join(""), flag + " Tokyo")
        e.width = e.implicitWidth / 2
        verify(e.truncated)
        verify(e.drawnRuns().map(r => r.text).join("").endsWith("\u2026"))
        e.width = e.implicitWidth
        compare(e.truncated, false)
        compare(e.drawnRuns().map(r => r.text).join(""), flag + " Tokyo")
    }

    function test_tooltipOnlyWhenCut() {
        const t = createTemporaryObject(tooltipComponent, this)
        verify(t.fullWidth > 0)
        compare(t.cut, false, "unbounded width never cuts")
        t.width = t.fullWidth
        compare(t.cut, false)
        t.width = t.fullWidth - 1
        compare(t.cut, true)
        t.width = t.fullWidth + 50
        compare(t.cut, false, "widening removes the tooltip")
    }

    // The tip's popup (and with it the controls module) is made the first time the tip shows, over the
    // item it explains, then follows the tip; its text stays plain.
    function test_tooltipPopupMadeWhenFirstShown() {
        const host = createTemporaryObject(tipHostComponent, this)
        compare(host.tip.popup, null, "nothing made while the tip is hidden")
        host.shown = true
        const popup = host.tip.popup
        verify(popup !== null)
        compare(popup.parent, host)
        tryVerify(() => popup.opened)
        compare(popup.contentItem.text, "<b>Reset</b>")
        compare(popup.contentItem.textFormat, Text.PlainText)
        host.tip.text = "Other"
        compare(popup.text, "Other")
        host.shown = false
        tryVerify(() => !popup.visible)
        host.shown = true
        compare(host.tip.popup, popup, "made once")
        tryVerify(() => popup.opened)
    }

    // Texts from outside (names, titles, log lines) reach the library's items as they came: every text
    // item that shows one draws it as plain text, so markup neither styles it nor loads what it names.
    function test_libraryTextItemsShowMarkupAsText_data() {
        return [
            { tag: "TooltipText", component: tooltipComponent, property: "text" },
            { tag: "CommonChip", component: chipComponent, property: "label" },
            { tag: "CommonDialog title", component: dialogComponent, property: "title" },
            { tag: "ListItem title", component: listItemComponent, property: "title" },
            { tag: "ListItem subtitle", component: listItemComponent, property: "subtitle" },
            { tag: "SettingTextCard", component: settingTextComponent, property: "text" },
            { tag: "NullStatus", component: nullStatusComponent, property: "label" },
            { tag: "ListHeader", component: listHeaderComponent, property: "title" },
            { tag: "CommonMessageDialog", component: messageDialogComponent, property: "message" },
            { tag: "InfoHeader", component: infoHeaderComponent, property: "info",
              value: { label: "<b>Bold</b><img src=\"file:///etc/x.png\">", icon: "" } },
        ]
    }
    function test_libraryTextItemsShowMarkupAsText(data) {
        const markup = "<b>Bold</b><img src=\"file:///etc/x.png\">"
        const props = {}
        props[data.property] = data.value !== undefined ? data.value : markup
        const item = createTemporaryObject(data.component, this, props)
        verify(item)
        const shown = []
        const walk = it => {
            if (it.textFormat !== undefined && it.text === markup)
                shown.push(it)
            for (let i = 0; i < it.children.length; ++i)
                walk(it.children[i])
            if (it.contentItem && it.contentItem !== it && it.contentItem.parent !== it)
                walk(it.contentItem)
        }
        walk(item)
        verify(shown.length > 0, "the text is shown by a text item")
        for (const t of shown) {
            compare(t.textFormat, Text.PlainText)
            verify(t.lineCount >= 1)
        }
    }

    // Usage figures reach the view as numbers: the largest a header can carry, past what a 64-bit
    // count holds once it is a number, and figures no count can be.
    function test_subscriptionFiguresStayCounts_data() {
        return [
            { tag: "largest header value", upload: 9223372036854775807, download: 0, total: 1,
              line: "8388608TB / 1B" },
            { tag: "both at the largest", upload: 9223372036854775807, download: 9223372036854775807,
              total: 9223372036854775807, line: "8388608TB / 8388608TB" },
            { tag: "far past any count", upload: 1e308, download: 0, total: 1e308, line: "8388608TB / 8388608TB" },
            { tag: "infinite", upload: Infinity, download: 0, total: 1024, line: "8388608TB / 1KB" },
            { tag: "negative", upload: -5, download: -1e300, total: 2048, line: "0B / 2KB" },
            { tag: "not a number", upload: NaN, download: 512, total: 1024, line: "512B / 1KB" },
        ]
    }
    function test_subscriptionFiguresStayCounts(data) {
        const shown = SubscriptionFormat.show({ upload: data.upload, download: data.download,
                                                total: data.total, expire: 0 }, "forever", "Expires",
                                              "Expired", 1700000000)
        verify(shown.visible)
        verify(shown.line.startsWith(data.line + " · "), shown.line)
        verify(shown.progress >= 0 && shown.progress <= 1, shown.progress)
    }

    function test_subscriptionExpiryBeyondAnyDateReadsAsNone() {
        const shown = SubscriptionFormat.show({ upload: 0, download: 0, total: 0,
                                                expire: 9223372036854775807 }, "forever", "Expires", "Expired", 1700000000)
        compare(shown.visible, false, "no total and no expiry that a date can show: nothing to show")
        const withTotal = SubscriptionFormat.show({ upload: 0, download: 0, total: 1024,
                                                    expire: 9223372036854775807 }, "forever", "Expires", "Expired", 1700000000)
        verify(withTotal.line.endsWith(" forever"), withTotal.line)
    }
}
