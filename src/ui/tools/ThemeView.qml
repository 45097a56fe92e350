import QtQuick
import Varnel.App
import Varnel.Components

// The theme settings: mode, the seed colour with the user's colours and the scheme variant, pure
// black, and text scaling. Every change is written at once and the theme follows it live. The colour
// grid has a delete mode (a long press on a colour) that the back action leaves first.
BaseScaffold {
    id: page
    objectName: "themeView"
    title: AppLocalizations.theme

    // The colour whose delete button shows (an ARGB number), null outside delete mode.
    property var deleteColor: null
    readonly property bool deleteMode: page.deleteColor !== null
    readonly property var theme: themeSetting.value ? themeSetting.value
                                                    : ({ themeMode: "dark", pureBlack: false,
                                                         textScale: { enable: false, scale: 1 } })

    StateValue {
        id: themeSetting
        name: "themeSettingProvider"
    }
    ThemeColorModel {
        id: colorModel
        // A confirmed deletion ends delete mode: the colour is gone from the list.
        onChanged: {
            if (page.deleteMode && !colorModel.contains(page.deleteColor))
                page.deleteColor = null
        }
    }
    CommonPopScope {
        popHandler: function() {
            if (page.deleteMode) {
                page.deleteColor = null
                return false
            }
            return true
        }
    }

    Flickable {
        id: flick
        objectName: "themeFlick"
        anchors.fill: parent
        clip: true
        contentWidth: width
        // Always scrollable, also when everything fits.
        contentHeight: Math.max(body.implicitHeight + 32, height + 1)
        boundsBehavior: Flickable.DragAndOvershootBounds

        Column {
            id: body
            x: 16
            width: flick.width - 32
            spacing: 16

            // ---- theme mode ----
            ItemCard {
                width: body.width
                info: ({ label: AppLocalizations.themeMode, icon: "brightness_6" })
                Row {
                    id: modes
                    width: parent.width
                    height: 56
                    spacing: 16
                    ModeCard { mode: "system"; icon: "brightness_auto"; label: AppLocalizations.auto_ }
                    ModeCard { mode: "light"; icon: "light_mode"; label: AppLocalizations.light }
                    ModeCard { mode: "dark"; icon: "dark_mode"; label: AppLocalizations.dark }
                }
            }

            // ---- colours ----
            ItemCard {
                id: colorCard
                width: body.width
                info: ({ label: AppLocalizations.themeColor, icon: "palette" })
                headerActions: [
                    CommonMinFilledButtonTheme {
                        visible: !page.deleteMode
                        CommonFilledButton {
                            objectName: "variantButton"
                            text: AppLocalizations.localeName, ToolsFormat.variantLabel(colorModel.schemeVariant)
                            onPressed: page.chooseVariant()
                        }
                    },
                    CommonMinFilledButtonTheme {
                        visible: page.deleteMode
                        CommonFilledButton {
                            objectName: "cancelDeleteButton"
                            text: AppLocalizations.cancel
                            onPressed: page.deleteColor = null
                        }
                    },
                    CommonMinIconButtonTheme {
                        visible: !page.deleteMode && !colorModel.atDefaults
                        CommonIconButton {
                            objectName: "resetColorsButton"
                            icon: "replay"
                            filledTonal: true
                            onPressed: App.tools.resetThemeColors()
                        }
                    }
                ]

                CellGrid {
                    id: grid
                    objectName: "colorGrid"
                    readonly property real side: ToolsFormat.cellSide(width)
                    width: parent.width
                    height: implicitHeight
                    crossAxisCount: ToolsFormat.columns(width)
                    mainAxisSpacing: 16
                    crossAxisSpacing: 16

                    Repeater {
                        model: colorModel
                        ColorCell {}
                    }
                    Item {
                        objectName: "addColorCell"
                        visible: !page.deleteMode
                        width: grid.side
                        height: grid.side
                        Rectangle {
                            anchors.fill: parent
                            anchors.margins: 4
                            radius: width / 2
                            color: Theme.secondaryContainer
                            Icon {
                                anchors.centerIn: parent
                                name: "add"
                                size: 32
                                color: Theme.primary
                            }
                            Rectangle {
                                anchors.fill: parent
                                radius: parent.radius
                                color: Theme.onSecondaryContainer
                                opacity: addTap.pressed ? 0.12 : addHover.hovered ? 0.08 : 0
                            }
                            HoverHandler { id: addHover }
                            TapHandler {
                                id: addTap
                                onTapped: page.addColor()
                            }
                        }
                    }
                }
            }

            // ---- pure black ----
            ListItem {
                objectName: "pureBlackItem"
                width: body.width
                leftPadding: 0
                title: AppLocalizations.pureBlackMode
                leading: Component {
                    Icon { name: "contrast" }
                }
                delegate: SwitchDelegate {
                    value: page.theme.pureBlack === true
                    onChanged: (on) => App.tools.setPureBlack(on)
                }
            }

            // ---- text scale ----
            Column {
                width: body.width
                spacing: 8
                ListItem {
                    objectName: "textScaleItem"
                    width: parent.width
                    leftPadding: 0
                    title: AppLocalizations.textScale
                    leading: Component {
                        Icon { name: "text_fields" }
                    }
                    delegate: SwitchDelegate {
                        value: page.theme.textScale.enable === true
                        onChanged: (on) => App.tools.setTextScaleEnabled(on)
                    }
                }
                Item {
                    width: parent.width
                    height: slider.implicitHeight
                    ActivateBox {
                        id: sliderBox
                        active: page.theme.textScale.enable === true
                        width: parent.width - scaleLabel.width - 32
                        height: parent.height
                        DisabledMask {
                            width: sliderBox.width
                            height: sliderBox.height
                            disabled: !sliderBox.active
                            ScaleSlider {
                                id: slider
                                objectName: "textScaleSlider"
                                width: sliderBox.width
                                enabled: sliderBox.active
                                from: 0.8
                                to: 1.4
                                value: page.theme.textScale.scale
                                label: scaleLabel.text
                                onMoved: App.tools.setTextScale(slider.value)
                            }
                        }
                    }
                    Text {
                        id: scaleLabel
                        textFormat: Text.PlainText
                        objectName: "textScaleLabel"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: ToolsFormat.scaleLabel(page.theme.textScale.scale)
                        font: Theme.bodyLarge
                        color: Theme.onSurface
                    }
                }
            }
        }
    }

    function chooseVariant() {
        Navigation.of(page).showDialog(optionsDialog, {
            objectName: "variantOptions",
            title: AppLocalizations.colorSchemes,
            options: ToolsFormat.variants(),
            value: colorModel.schemeVariant,
            textBuilder: (v) => ToolsFormat.variantLabel(v)
        }).then(function(choice) {
            if (choice !== undefined && choice !== null)
                App.tools.setSchemeVariant(choice)
        })
    }

    function addColor() {
        const start = ToolsFormat.paletteStart(colorModel.primaryColor, App.tools.systemColor())
        Navigation.of(page).showDialog(paletteDialog, { startColor: start }).then(function(color) {
            if (color !== undefined && color !== null)
                App.tools.addPrimaryColor(color)
        })
    }

    Component {
        id: optionsDialog
        OptionsDialog {}
    }
    Component {
        id: paletteDialog
        PaletteDialog {}
    }

    component ItemCard: Column {
        id: card
        property var info
        property alias headerActions: header.actions
        default property alias content: holder.data
        spacing: 16
        InfoHeader {
            id: header
            width: card.width
            info: card.info
            leftPadding: 0
            rightPadding: 0
        }
        Item {
            id: holder
            width: card.width
            height: childrenRect.height
        }
    }

    component ModeCard: CommonCard {
        id: modeCard
        property string mode
        property string icon
        property string label
        objectName: "mode_" + modeCard.mode
        width: (modes.width - 32) / 3
        height: 56
        type: "plain"
        pressable: true
        isSelected: page.theme.themeMode === modeCard.mode
        onPressed: App.tools.setThemeMode(modeCard.mode)
        Row {
            anchors.centerIn: parent
            width: Math.min(implicitWidth, modeCard.width - 16)
            spacing: 8
            Icon {
                name: modeCard.icon
                anchors.verticalCenter: parent.verticalCenter
                color: modeCard.contentColor
            }
            Text {
                textFormat: Text.PlainText
                width: Math.min(implicitWidth, modeCard.width - 48)
                anchors.verticalCenter: parent.verticalCenter
                text: modeCard.label
                font: Theme.bodyMedium
                color: modeCard.contentColor
                elide: Text.ElideRight
            }
        }
    }

    component ColorCell: Item {
        id: cell
        required property var value
        required property bool isSystem
        required property bool selected
        objectName: cell.isSystem ? "colorCell_system" : "colorCell_" + Math.round(cell.value)
        width: grid.side
        height: grid.side
        readonly property bool deleting: page.deleteMode && !cell.isSystem && page.deleteColor === cell.value
        property bool endsLongPress: false

        EffectGestureDetector {
            id: detector
            anchors.fill: parent
            onLongPress: {
                cell.endsLongPress = true
                page.deleteColor = cell.isSystem ? null : cell.value
            }
            // The colour's own tap comes with the release that ends a long press; it is ignored up to
            // the end of that release, so a long press never also selects the colour and leaves delete
            // mode again.
            onHeldChanged: {
                if (!detector.held)
                    Qt.callLater(() => cell.endsLongPress = false)
            }
            ColorSchemeBox {
                width: cell.width
                height: cell.height
                primaryColor: cell.isSystem ? null : ToolsFormat.color(cell.value)
                systemColor: App.tools.systemColor()
                isSelected: cell.selected
                onPressed: {
                    if (cell.endsLongPress)
                        return
                    page.deleteColor = null
                    App.tools.setPrimaryColor(cell.isSystem ? null : cell.value)
                }
            }
        }
        // Over the colour's own tap: a press here deletes and never selects the colour below.
        Rectangle {
            objectName: "deleteColorButton"
            anchors.centerIn: parent
            visible: cell.deleting
            width: 44
            height: 44
            radius: 22
            color: Theme.secondaryContainer
            Icon {
                anchors.centerIn: parent
                name: "delete"
                size: 30
                color: Theme.primary
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: App.tools.deletePrimaryColor(cell.value)
            }
        }
    }
}
