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
}
