import QtQuick
import Varnel.App
import Varnel.Components

// The display settings of the proxies page (the content of its "Settings" sheet): a section per style
// field, each a row of choice cards; a press stores that value at once and every view follows. The
// icon-style section is there only while the page shows the list view.
Flickable {
    id: root
    objectName: "proxiesSetting"
    implicitHeight: column.implicitHeight
    contentHeight: column.implicitHeight
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    ProxiesStyleModel { id: style }

    Column {
        id: column
        width: root.width
        bottomPadding: 32
        Repeater {
            // A handful of sections, each a short row of cards.
            model: style.sections
            Column {
                id: section
                required property var modelData
                required property int index
                objectName: "styleSection_" + modelData.field
                width: column.width
                ListHeader {
                    width: parent.width
                    title: AppLocalizations.localeName, AppLocalizations.text(section.modelData.titleKey)
                    padding: section.index === 0
                             ? { left: 16 * Theme.cappedScaleFactor, top: 8 * Theme.scaleFactor,
                                 right: 8 * Theme.cappedScaleFactor, bottom: 8 * Theme.cappedScaleFactor }
                             : null
                }
                Flickable {
                    width: parent.width
                    height: cardsRow.height
                    contentWidth: cardsRow.width + 32
                    flickableDirection: Flickable.HorizontalFlick
                    boundsBehavior: Flickable.StopAtBounds
                    Row {
                        id: cardsRow
                        x: 16
                        spacing: 16
                        Repeater {
                            model: section.modelData.cards
                            Loader {
                                id: slot
                                required property var modelData
                                readonly property bool chosen: style.current[section.modelData.field] === slot.modelData.value
                                readonly property string label: AppLocalizations.localeName,
                                    AppLocalizations.text(slot.modelData.labelKey)
                                objectName: "styleCard_" + section.modelData.field + "_" + slot.modelData.value
                                sourceComponent: section.modelData.cardKind === "info" ? infoCard : textCard
                                function choose() { App.proxies.setStyle(section.modelData.field, slot.modelData.value) }
                                Component {
                                    id: infoCard
                                    SettingInfoCard {
                                        cardInfo: ({ label: slot.label, icon: slot.modelData.icon })
                                        isSelected: slot.chosen
                                        onPressed: slot.choose()
                                    }
                                }
                                Component {
                                    id: textCard
                                    SettingTextCard {
                                        text: slot.label
                                        isSelected: slot.chosen
                                        onPressed: slot.choose()
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
