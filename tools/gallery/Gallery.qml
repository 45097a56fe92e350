import QtQuick
import QtQuick.Window
import Varnel.Components

Window {
    id: win
    width: 1120
    height: 820
    visible: true
    title: "Varnel components"
    color: Theme.surface

    property int page: 0

    // A drag held half-way on pages that have one, for the screenshot of a drag in progress.
    function startDemoDrag() { return loader.item && loader.item.startDemoDrag ? loader.item.startDemoDrag() : false }
    function endDemoDrag() { if (loader.item && loader.item.endDemoDrag) loader.item.endDemoDrag() }
    readonly property var pageNames: ["Cards", "Motion", "Indicators", "Text", "Colours", "Inputs and empty states",
                                      "Dashboard grid", "Controls and charts", "Frames and dialogs", "Overlays"]

    // The height that shows the whole current page (screenshots grow the window to it).
    readonly property real contentHeight: tabs.y + tabs.height + 12 + loader.height + 24

    Component.onCompleted: {
        ComponentTexts.setTexts(galleryComponentTexts)
        QuickActionSettings.interfaceLanguage = L.localeName
    }

    Flow {
        id: tabs
        x: 16
        y: 12
        width: win.width - 32
        spacing: 8
        Repeater {
            model: win.pageNames
            SettingTextCard {
                required property int index
                required property string modelData
                text: modelData
                isSelected: win.page === index
                onPressed: win.page = index
            }
        }
        SettingInfoCard {
            cardInfo: Theme.dark ? { label: "Dark", icon: "dark_mode" } : { label: "Light", icon: "light_mode" }
            onPressed: Theme.dark = !Theme.dark
        }
    }

    Flickable {
        anchors.fill: parent
        anchors.topMargin: tabs.y + tabs.height + 12
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        contentHeight: loader.height + 24
        clip: true
        Loader {
            id: loader
            width: parent.width
            sourceComponent: [cards, motion, indicators, textPage, colours, inputs, dashboard, controls, frames, overlays][win.page]
        }
    }
    Component { id: cards; CardsPage {} }
    Component { id: motion; MotionPage {} }
    Component { id: indicators; IndicatorsPage {} }
    Component { id: textPage; TextPage {} }
    Component { id: colours; ColoursPage {} }
    Component { id: inputs; InputsPage {} }
    Component { id: dashboard; DashboardPage {} }
    Component { id: controls; ControlsPage {} }
    Component { id: frames; FramesPage {} }
    Component { id: overlays; OverlaysPage {} }
}
