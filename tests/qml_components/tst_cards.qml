import QtQuick
import QtTest
import Varnel.Components

TestCase {
    name: "Cards"
    visible: true
    when: windowShown
    width: 600
    height: 400

    Component { id: cardComponent; CommonCard { width: 160; height: 100 } }
    Component { id: overlayComponent; Rectangle { objectName: "overlay"; color: "red" } }
    Component { id: chipComponent; CommonChip { label: "keyword" } }
    Component {
        id: compactIcons
        CommonMinIconButtonTheme {
            property alias button: b
            CommonIconButton { id: b; icon: "edit" }
        }
    }
    Component { id: plainIcon; CommonIconButton { icon: "edit" } }
    SignalSpy { id: chipSpy; signalName: "pressed" }

    function init() {
        Theme.dark = false
        Theme.textScale = 1.0
    }

    function test_themeSingletonIsTheProcessInstance() {
        verify(Theme === processTheme)
        processTheme.textScale = 1.2
        compare(Theme.textScale, 1.2)
    }

    function test_colours_data() {
        return [
            { tag: "plain", type: "plain", sel: false, bg: "surfaceContainerLow", outline: "surfaceContainerHighest", fg: "onSurfaceVariant" },
            { tag: "plain selected", type: "plain", sel: true, bg: "secondaryContainer", outline: "primary", fg: "onSecondaryContainer" },
            { tag: "filled", type: "filled", sel: false, bg: "surfaceContainerHigh", outline: "", fg: "onSurfaceVariant" },
        ]
    }

    function test_colours(data) {
        const c = createTemporaryObject(cardComponent, this, { type: data.type, isSelected: data.sel })
        compare(c.backgroundColor, Theme[data.bg])
        compare(c.contentColor, Theme[data.fg])
        if (data.outline !== "")
            compare(c.outlineColor, Theme[data.outline])
        else
            compare(c.outlineColor, Qt.rgba(0, 0, 0, 0))
    }

    function test_filledSelectedHasAlpha204() {
        const c = createTemporaryObject(cardComponent, this, { type: "filled", isSelected: true })
        compare(c.backgroundColor, Theme.alpha(Theme.secondaryContainer, 204))
    }

    function test_notPressableKeepsRestingOutlineUnderThePointer() {
        const c = createTemporaryObject(cardComponent, this, { type: "plain" })
        mouseMove(c, 50, 50)
        wait(20)
        compare(c.outlineColor, Theme.surfaceContainerHighest)
        const p = createTemporaryObject(cardComponent, this, { type: "plain", pressable: true, x: 200 })
        mouseMove(p, 50, 50)
        tryCompare(p, "active", true)
        compare(p.outlineColor, Theme.alpha(Theme.primary, 153))
    }

    function test_radiusAndOverlay() {
        const square = createTemporaryObject(cardComponent, this, { radius: 0 })
        compare(square.cornerRadius, 0)
        const round = createTemporaryObject(cardComponent, this)
        compare(round.cornerRadius, 14)
        const o = createTemporaryObject(cardComponent, this, { selectOverlay: overlayComponent })
        compare(findChild(o, "overlay"), null)
        o.isSelected = true
        const overlay = findChild(o, "overlay")
        verify(overlay !== null)
        compare(overlay.width, o.width)
        compare(overlay.height, o.height)
    }

    function test_pressedOnlyWhenPressable() {
        const c = createTemporaryObject(cardComponent, this)
        chipSpy.target = c
        chipSpy.clear()
        mouseClick(c)
        compare(chipSpy.count, 0)
        c.pressable = true
        mouseClick(c)
        compare(chipSpy.count, 1)
    }

    function test_deleteChipOnlyReactsToItsDeleteButton() {
        const chip = createTemporaryObject(chipComponent, this, { type: "delete" })
        chipSpy.target = chip
        chipSpy.clear()
        mouseClick(chip, 12, chip.height / 2)
        compare(chipSpy.count, 0)
        mouseClick(chip, chip.width - 14, chip.height / 2)
        compare(chipSpy.count, 1)
        const action = createTemporaryObject(chipComponent, this, { type: "action", y: 50 })
        chipSpy.target = action
        chipSpy.clear()
        mouseClick(action, 12, action.height / 2)
        compare(chipSpy.count, 1)
    }

    function test_compactIconButtonsFollowTheTextScale() {
        const wrapped = createTemporaryObject(compactIcons, this)
        verify(wrapped.button.compact)
        compare(wrapped.button.iconSize, 20)
        Theme.textScale = 1.4
        compare(wrapped.button.iconSize, 24)
        Theme.textScale = 0.8
        compare(wrapped.button.iconSize, 18)
        const plain = createTemporaryObject(plainIcon, this)
        verify(!plain.compact)
    }

    // Content placed or sized against the card (centred, filling it), under a header or not, and the
    // settings cards built on it: none may feed the card's height back into itself.
    Component { id: fillingContent; CommonCard { width: 160; Rectangle { anchors.fill: parent; implicitHeight: 30 } } }
    Component { id: centredContent; CommonCard { Text { anchors.verticalCenter: parent.verticalCenter; text: "centred" } } }
    Component { id: sizedContent; CommonCard { Rectangle { implicitWidth: 50; implicitHeight: 30 } } }
    Component {
        id: headedContent
        CommonCard {
            width: 160
            info: ({ label: "Header", icon: "dns" })
            Text { anchors.verticalCenter: parent.verticalCenter; text: "below" }
        }
    }
    Component { id: textCard; SettingTextCard { text: "Rule" } }
    Component { id: infoCard; SettingInfoCard { cardInfo: ({ label: "Light", icon: "light_mode" }) } }

    function test_sizeFromContentWithoutBindingLoop_data() {
        return [
            { tag: "filling", component: fillingContent, height: 30 },
            { tag: "centred", component: centredContent, height: -1 },
            { tag: "sized", component: sizedContent, width: 50, height: 30 },
            { tag: "under a header", component: headedContent, height: -2 },
            { tag: "setting text card", component: textCard },
            { tag: "setting info card", component: infoCard },
        ]
    }

    function test_sizeFromContentWithoutBindingLoop(data) {
        failOnWarning(/Binding loop/)
        const card = createTemporaryObject(data.component, this)
        verify(card !== null)
        wait(0)
        verify(card.height > 0)
        compare(card.height, card.implicitHeight)
        const child = card.content[card.content.length - 1]
        if (data.height === -1)
            compare(card.implicitHeight, child.implicitHeight)
        else if (data.height === -2)
            verify(card.implicitHeight > child.implicitHeight + Theme.baseInfoInset, "header above the content")
        else if (data.height !== undefined)
            compare(card.implicitHeight, data.height)
        if (data.width !== undefined)
            compare(card.implicitWidth, data.width)
        // A change of the content's size reaches the card (after the layout's pass), still without a loop.
        if (data.component === centredContent) {
            child.font.pixelSize = 40
            tryCompare(card, "implicitHeight", child.implicitHeight)
            compare(card.height, card.implicitHeight)
        }
    }

    function test_targetIconModes_data() {
        return [
            { tag: "empty", src: "", mode: "default" },
            { tag: "inline", src: "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==", mode: "inline" },
            { tag: "bad base64", src: "data:image/png;base64,@@@", mode: "remote" },
            { tag: "nothing after", src: "data:image/png;base64,", mode: "remote" },
            { tag: "address", src: "file:///nonexistent/varnel/icon.png", mode: "remote" },
        ]
    }

    Component { id: targetComponent; CommonTargetIcon { size: 24 } }

    function test_targetIconModes(data) {
        const t = createTemporaryObject(targetComponent, this, { src: data.src })
        compare(t.mode, data.mode)
        if (data.mode === "default")
            verify(t.showingDefault)
        if (data.mode === "inline")
            verify(!t.showingDefault, "a decodable inline image is shown")
        compare(t.width, 24)
    }
}
