import QtQuick
import QtTest
import Varnel.Components

// The theme-mode and language quick actions: faces from the injected settings, menus, and the requests
// they hand to the host.
TestCase {
    id: tc
    name: "QuickActions"
    visible: true
    when: windowShown
    width: 800
    height: 600

    Navigator {
        id: nav
        anchors.fill: parent
        GlobalQuickActionsBar {
            id: bar
            x: 20
            y: 20
        }
        GlobalQuickActionsBar {
            id: pills
            x: 20
            y: 120
            compact: false
            direction: "vertical"
        }
    }
    Component {
        id: themePage
        Rectangle { objectName: "themePage"; color: "white" }
    }
    SignalSpy { id: modeSpy; target: QuickActionSettings; signalName: "themeModeRequested" }
    SignalSpy { id: localeSpy; target: QuickActionSettings; signalName: "localeRequested" }
    SignalSpy { id: studioSpy; target: QuickActionSettings; signalName: "themeViewRequested" }

    function init() {
        QuickActionSettings.themeMode = "system"
        QuickActionSettings.locale = ""
        QuickActionSettings.interfaceLanguage = "en"
        QuickActionSettings.themePage = null
        modeSpy.clear()
        localeSpy.clear()
        studioSpy.clear()
    }
    function cleanup() {
        while (nav.depth > 0)
            nav.removeRoute(nav.topRoute)
        AnimationClock.advance(500)
    }
    function settle() {
        AnimationClock.advance(400)
        // Let the frame lay out what the run moved (positioners settle when polished).
        waitForRendering(nav, 500)
    }
    function menu() {
        return nav.topHost ? nav.topHost.contentItem : null
    }
    function entryRow(index) {
        return menu().rows.itemAt(index).item
    }

    function test_badge_data() {
        return [
            { tag: "no setting follows the interface", setting: "", ui: "ja_JP", badge: "JA" },
            { tag: "zh_CN", setting: "zh_CN", ui: "en", badge: "ZH" },
            { tag: "zh", setting: "zh", ui: "en", badge: "ZH" },
            { tag: "ru", setting: "ru", ui: "ja", badge: "RU" },
            { tag: "unknown language shows EN", setting: "de", ui: "ja", badge: "EN" },
            { tag: "no locale text falls back", setting: "a_b_c_d", ui: "ru", badge: "RU" },
        ]
    }
    function test_badge(data) {
        QuickActionSettings.locale = data.setting
        QuickActionSettings.interfaceLanguage = data.ui
        compare(bar.localeAction.badge, data.badge)
    }

    function test_faceFollowsThemeMode_data() {
        return [
            { tag: "system", mode: "system", icon: "brightness_auto", label: "Auto" },
            { tag: "light", mode: "light", icon: "light_mode", label: "Light" },
            { tag: "dark", mode: "dark", icon: "dark_mode", label: "Dark" },
        ]
    }
    function test_faceFollowsThemeMode(data) {
        QuickActionSettings.themeMode = data.mode
        compare(bar.themeAction.icon, data.icon)
        compare(pills.themeAction.label, data.label)
    }

    function test_barLayout() {
        compare(bar.themeAction.width, 40)
        compare(bar.localeAction.x, 46, "6 apart side by side")
        compare(bar.width, 86)
        compare(pills.localeAction.y, pills.themeAction.height + 6, "6 apart stacked")
    }

    function test_themeMenuChoices_data() {
        return [
            { tag: "light", index: 1, requested: "light" },
            { tag: "dark", index: 2, requested: "dark" },
            { tag: "system", index: 0, requested: "system" },
        ]
    }
    function test_themeMenuChoices(data) {
        mouseClick(bar.themeAction)
        settle()
        compare(menu().entries.length, 5)
        compare(entryRow(data.index).height, 48)
        compare(menu().rows.itemAt(3).height, 16, "the divider row")
        mouseClick(entryRow(data.index))
        settle()
        compare(modeSpy.count, 1)
        compare(modeSpy.signalArguments[0][0], data.requested)
        compare(nav.depth, 0)
    }

    function test_themeStudioOpensThePageAndKeepsTheMode() {
        QuickActionSettings.themePage = themePage
        mouseClick(bar.themeAction)
        settle()
        mouseClick(entryRow(4))
        settle()
        compare(studioSpy.count, 1)
        compare(modeSpy.count, 0)
        compare(nav.depth, 1)
        compare(nav.topRoute.kind, "page")
        compare(nav.topHost.contentItem.objectName, "themePage")
    }

    function test_dismissingTheMenuDoesNothing() {
        mouseClick(bar.localeAction)
        settle()
        mouseClick(nav, nav.width - 5, nav.height - 5)
        settle()
        compare(nav.depth, 0)
        compare(localeSpy.count, 0)
        compare(modeSpy.count, 0)
    }

    function test_localeMenu_data() {
        return [
            { tag: "setting en marks English", setting: "en", marked: 1 },
            { tag: "no setting marks Default", setting: "", marked: 0 },
            { tag: "zh_CN marks Chinese", setting: "zh_CN", marked: 4 },
            { tag: "zh marks nothing", setting: "zh", marked: -1 },
            { tag: "de marks nothing", setting: "de", marked: -1 },
        ]
    }
    function test_localeMenu(data) {
        QuickActionSettings.locale = data.setting
        mouseClick(bar.localeAction)
        settle()
        const texts = []
        for (let i = 0; i < 5; ++i) {
            texts.push(menu().entries[i].text)
            compare(entryRow(i).selected, i === data.marked)
        }
        compare(texts, ["Default", "English", "日本語", "Русский", "简体中文"])
        verify(entryRow(0).activeFocus, "the first entry has keyboard focus")
    }

    function test_localeChoices_data() {
        return [
            { tag: "Default asks for none", index: 0, requested: "" },
            { tag: "Japanese", index: 2, requested: "ja" },
            { tag: "Chinese", index: 4, requested: "zh_CN" },
        ]
    }
    function test_localeChoices(data) {
        QuickActionSettings.locale = "en"
        mouseClick(pills.localeAction)
        settle()
        mouseClick(entryRow(data.index))
        settle()
        compare(localeSpy.count, 1)
        compare(localeSpy.signalArguments[0][0], data.requested)
    }

    function test_menuOpensUnderTheButton() {
        mouseClick(bar.localeAction)
        settle()
        const p = bar.localeAction.mapToItem(nav, 0, bar.localeAction.height)
        compare(nav.topHost.frame.x, p.x)
        compare(nav.topHost.frame.y, p.y + 4)
    }

    function test_hostTextsReachTheMenus() {
        ComponentTexts.setTexts({ auto: "自动", light: "浅色", dark: "深色", theme: "主题", defaultText: "默认" })
        mouseClick(bar.themeAction)
        settle()
        compare(menu().entries.map(e => e.text || ""), ["自动", "浅色", "深色", "", "主题"])
        ComponentTexts.setTexts({})
        compare(bar.themeAction.autoText, "Auto")
    }
}
