import QtQuick
import QtTest
import Varnel.App
import Varnel.Components
import Varnel.Shell
import Varnel.ScreenTest

// The theme screen driven by pointer, with the live theme checked after each change: the first-start
// state, the mode cards, the colour grid (select, add through the palette, delete mode and deletion,
// reset), the variant, pure black and the text-scale slider.
Item {
    id: root
    width: 600
    height: 900

    ScreenFrame {
        id: frame
        anchors.fill: parent
        seeds: ["profiles"]
        page: "theme"
        single: true
    }
    // Every short message shown, also one already gone.
    property var seenMessages: []
    Connections {
        target: Shell
        function onMessagesChanged() {
            for (const m of Shell.messages)
                root.seenMessages.push(m.text)
        }
    }
    Component {
        id: stateComponent
        StateValue {}
    }

    TestCase {
        name: "Theme"
        when: windowShown

        readonly property real defaultColor: 0xFFD8C0C3
        readonly property var presets: [0xFF795548, 0xFF03A9F4, 0xFFFFFF00, 0xFFBBC9CC, 0xFFABD397, 0xFFD8C0C3, 0xFF665390]
        property StateValue theme: null

        function initTestCase() {
            verify(frame.start())
            theme = stateComponent.createObject(root, { name: "themeSettingProvider" })
            tryVerify(() => theme.value !== undefined && theme.value !== null)
            tryVerify(() => frame.find("themeView") !== null && frame.find("themeView").width > 0)
            tryVerify(() => frame.settled(), 5000)
        }
        function cleanupTestCase() {
            frame.stop()
        }

        function page() {
            return frame.find("themeView")
        }
        function cell(color) {
            return frame.find(color === null ? "colorCell_system" : "colorCell_" + color)
        }
        function shown(name) {
            const item = frame.find(name)
            return item !== null && item.visible && item.parent.visible
        }
        function reveal(item) {
            const flick = frame.find("themeFlick")
            const y = item.mapToItem(flick.contentItem, 0, 0).y
            flick.contentY = Math.max(0, Math.min(flick.contentHeight - flick.height, y - 100))
            waitForRendering(flick, 1000)
        }
        function longPress(item) {
            mousePress(item)
            tryVerify(() => item.endsLongPress, 5000, "the long press fired")
            mouseRelease(item)
            tryVerify(() => !item.endsLongPress, 3000, "the release that ends it is over")
        }
        function answerMessage(expected, confirm) {
            tryVerify(() => frame.find("messageDialog") !== null, 3000)
            // The dialog has finished growing in.
            tryVerify(() => frame.settled(), 5000)
            const dialog = frame.find("messageDialog")
            compare(frame.find("messageText", dialog).text, expected)
            mouseClick(frame.find(confirm ? "confirmButton" : "cancelButton", dialog))
            tryVerify(() => frame.find("messageDialog") === null, 3000)
        }
        function countIn(item, name) {
            if (!item)
                return 0
            let n = item.objectName === name ? 1 : 0
            for (let i = 0; i < item.children.length; ++i)
                n += countIn(item.children[i], name)
            return n
        }
        function userColors() {
            return theme.value.primaryColors.map((c) => Number(c))
        }

        function test_1_first_start() {
            verify(frame.find("mode_dark").isSelected)
            verify(!frame.find("mode_light").isSelected)
            verify(Theme.dark)
            verify(cell(defaultColor).selected)
            verify(!cell(null).selected)
            compare(frame.find("variantButton").text, "Content")
            verify(!shown("resetColorsButton"))
            compare(frame.find("pureBlackItem").delegate.value, false)
            const slider = frame.find("textScaleSlider")
            verify(!slider.enabled)
            compare(frame.find("textScaleLabel").text, "100%")
            // Three columns at least, each cell as wide as the grid allows.
            const grid = frame.find("colorGrid")
            compare(grid.crossAxisCount, ToolsFormat.columns(grid.width))
            verify(grid.crossAxisCount >= 3)
        }

        function test_2_mode_cards_change_the_live_theme() {
            mouseClick(frame.find("mode_light"))
            tryVerify(() => theme.value.themeMode === "light")
            tryVerify(() => !Theme.dark)
            verify(frame.find("mode_light").isSelected)
            verify(!frame.find("mode_dark").isSelected)
            mouseClick(frame.find("mode_dark"))
            tryVerify(() => Theme.dark)
        }

        function test_3_selecting_a_colour_and_resetting() {
            const blue = presets[1]
            mouseClick(cell(blue))
            tryVerify(() => Number(theme.value.primaryColor) === blue)
            tryVerify(() => cell(blue).selected)
            compare(Theme.seedColor, ToolsFormat.color(blue))
            tryVerify(() => shown("resetColorsButton"))
            // Back at the defaults by hand: the reset button goes.
            mouseClick(cell(defaultColor))
            tryVerify(() => !shown("resetColorsButton"))
            // The system cell stands for no colour.
            mouseClick(cell(null))
            tryVerify(() => theme.value.primaryColor === null || theme.value.primaryColor === undefined)
            tryVerify(() => cell(null).selected)
            tryVerify(() => shown("resetColorsButton"))
            // The header lays the shown button out on the next frame.
            waitForRendering(frame.find("themeView"), 3000)
            // Reset asks; Cancel keeps everything.
            mouseClick(frame.find("resetColorsButton"))
            answerMessage(AppLocalizations.resetTip, false)
            verify(cell(null).selected)
            mouseClick(frame.find("resetColorsButton"))
            answerMessage(AppLocalizations.resetTip, true)
            tryVerify(() => Number(theme.value.primaryColor) === defaultColor)
            tryVerify(() => !shown("resetColorsButton"))
            compare(theme.value.themeMode, "dark")
        }

        function test_4_palette_adds_a_colour_once() {
            // Confirm without a move: the selected colour, opaque, which is listed already.
            mouseClick(frame.find("addColorCell").children[0])
            tryVerify(() => frame.find("paletteDialog") !== null && frame.find("paletteDialog").visible, 3000)
            tryVerify(() => frame.settled(), 5000)
            let dialog = frame.find("paletteDialog")
            compare(frame.find("hexText", dialog).text, "#D8C0C3")
            compare(dialog.picked.color.a, 1)
            mouseClick(frame.find("confirmButton", dialog))
            tryVerify(() => frame.find("paletteDialog") === null, 3000)
            tryVerify(() => root.seenMessages.includes(AppLocalizations.existsTip(AppLocalizations.colorSchemes)), 3000)
            compare(userColors(), presets)

            // A colour picked in the palette is appended and not selected.
            mouseClick(frame.find("addColorCell").children[0])
            tryVerify(() => frame.find("paletteDialog") !== null && frame.find("paletteDialog").visible, 3000)
            tryVerify(() => frame.settled(), 5000)
            dialog = frame.find("paletteDialog")
            const palette = frame.find("palette", dialog)
            mouseClick(palette, palette.width * 0.55, palette.height * 0.55)
            tryVerify(() => frame.find("hexText", dialog).text !== "#D8C0C3")
            const picked = ToolsFormat.argb(dialog.picked.color)
            mouseClick(frame.find("confirmButton", dialog))
            tryVerify(() => frame.find("paletteDialog") === null, 3000)
            tryVerify(() => userColors().length === presets.length + 1, 3000)
            compare(userColors()[presets.length], picked)
            compare(Number(theme.value.primaryColor), defaultColor)
            tryVerify(() => cell(picked) !== null)
            verify(!cell(picked).selected)

            // Cancel adds nothing.
            mouseClick(frame.find("addColorCell").children[0])
            tryVerify(() => frame.find("paletteDialog") !== null && frame.find("paletteDialog").visible, 3000)
            tryVerify(() => frame.settled(), 5000)
            mouseClick(frame.find("cancelButton", frame.find("paletteDialog")))
            tryVerify(() => frame.find("paletteDialog") === null, 3000)
            compare(userColors().length, presets.length + 1)
        }

        function test_5_delete_mode() {
            // The system cell has no delete mode.
            longPress(cell(null))
            compare(page().deleteMode, false)
            verify(shown("variantButton"))

            const brown = presets[0]
            longPress(cell(brown))
            verify(page().deleteMode)
            verify(!shown("variantButton"))
            verify(shown("cancelDeleteButton"))
            verify(!frame.find("addColorCell").visible)
            // A back action leaves delete mode and keeps the screen.
            Navigation.of(page()).back()
            tryVerify(() => !page().deleteMode)
            verify(frame.find("themeView") !== null)

            // Deleting asks; Cancel stays in delete mode.
            longPress(cell(brown))
            const button = frame.find("deleteColorButton", cell(brown))
            verify(button.visible)
            mouseClick(button)
            answerMessage(AppLocalizations.deleteTip(AppLocalizations.colorSchemes), false)
            verify(page().deleteMode)
            verify(userColors().includes(brown))
            mouseClick(frame.find("deleteColorButton", cell(brown)))
            answerMessage(AppLocalizations.deleteTip(AppLocalizations.colorSchemes), true)
            tryVerify(() => !userColors().includes(brown))
            tryVerify(() => !page().deleteMode)
            // The delete button took the tap: the colour below was never selected.
            compare(Number(theme.value.primaryColor), defaultColor)

            // The selected default colour deleted: the system colour is selected.
            longPress(cell(defaultColor))
            mouseClick(frame.find("deleteColorButton", cell(defaultColor)))
            answerMessage(AppLocalizations.deleteTip(AppLocalizations.colorSchemes), true)
            tryVerify(() => theme.value.primaryColor === null || theme.value.primaryColor === undefined)
            tryVerify(() => cell(null).selected)
        }

        function test_6_variant_from_its_dialog() {
            mouseClick(frame.find("variantButton"))
            tryVerify(() => frame.find("variantOptions") !== null && frame.find("variantOptions").visible, 3000)
            tryVerify(() => frame.settled(), 5000)
            compare(countIn(frame.appRoot, "variantOptions"), 1)
            const dialog = frame.find("variantOptions")
            compare(dialog.options, ["tonalSpot", "fidelity", "monochrome", "neutral", "vibrant", "expressive",
                                     "content", "rainbow", "fruitSalad"])
            const rows = []
            const find = (item) => {
                if (item.title === "Vibrant" && item.activate !== undefined)
                    rows.push(item)
                for (let i = 0; i < item.children.length; ++i)
                    find(item.children[i])
            }
            find(dialog)
            compare(rows.length, 1)
            mouseClick(rows[0])
            tryVerify(() => frame.find("variantOptions") === null, 3000)
            tryVerify(() => theme.value.schemeVariant === "vibrant")
            tryCompare(frame.find("variantButton"), "text", "Vibrant")
            tryCompare(Theme, "schemeVariant", "vibrant")
        }

        function test_7_pure_black_and_text_scale() {
            const item = frame.find("pureBlackItem")
            reveal(item)
            mouseClick(item)
            tryVerify(() => theme.value.pureBlack === true)
            tryVerify(() => Theme.pureBlack)
            compare(Theme.surface, Qt.rgba(0, 0, 0, 1))

            const scaleItem = frame.find("textScaleItem")
            const slider = frame.find("textScaleSlider")
            reveal(scaleItem)
            // Greyed: a drag moves nothing.
            mouseDrag(slider, 2, slider.height / 2, slider.width, 0)
            compare(theme.value.textScale.scale, 1)
            mouseClick(scaleItem)
            tryVerify(() => theme.value.textScale.enable === true)
            tryVerify(() => slider.enabled)
            // To the far end: 140%, and the whole client's text follows.
            reveal(slider)
            mouseDrag(slider, slider.width / 3, slider.height / 2, slider.width, 0)
            tryVerify(() => Math.abs(theme.value.textScale.scale - 1.4) < 1e-9)
            compare(frame.find("textScaleLabel").text, "140%")
            tryCompare(Theme, "textScale", 1.4)
            // To the near end: 80%; the switch keeps the scale when it goes off.
            mouseDrag(slider, slider.width - 2, slider.height / 2, -slider.width, 0)
            tryVerify(() => Math.abs(theme.value.textScale.scale - 0.8) < 1e-9)
            compare(frame.find("textScaleLabel").text, "80%")
            reveal(scaleItem)
            mouseClick(scaleItem)
            tryVerify(() => theme.value.textScale.enable === false)
            compare(frame.find("textScaleLabel").text, "80%")
            tryCompare(Theme, "textScale", 1)
        }
    }
}
