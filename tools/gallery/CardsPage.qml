import QtQuick
import Varnel.Components

Column {
    id: page
    spacing: 20

    Section {
        title: "CommonCard — plain and filled, selected or not, pressable or not"
        Repeater {
            model: [
                { type: "plain", sel: false, press: true, label: "Plain" },
                { type: "plain", sel: true, press: true, label: "Plain · selected" },
                { type: "filled", sel: false, press: true, label: "Filled" },
                { type: "filled", sel: true, press: true, label: "Filled · selected" },
                { type: "plain", sel: false, press: false, label: "Not pressable" }
            ]
            CommonCard {
                id: card
                required property var modelData
                width: 196
                height: 112
                type: modelData.type
                isSelected: modelData.sel
                pressable: modelData.press
                info: ({ label: modelData.label, icon: "dns" })
                Text {
                    x: 16
                    y: 8
                    text: "Прокси · 代理 · プロキシ"
                    font: Theme.bodyMedium
                    color: card.contentColor
                }
            }
        }
    }

    Section {
        title: "Select overlay, square corners, long header label"
        CommonCard {
            width: 150
            height: 96
            isSelected: true
            pressable: true
            info: ({ label: "Overlay", icon: "palette" })
            selectOverlay: Component {
                Item {
                    SelectIcon { anchors.centerIn: parent }
                }
            }
        }
        CommonCard {
            width: 150
            height: 96
            radius: 0
            pressable: true
            info: ({ label: "Radius 0", icon: "crop_square" })
        }
        CommonCard {
            width: 170
            height: 96
            info: ({ label: "A very long header label that does not fit", icon: "info" })
        }
        CommonCard {
            width: 170
            height: 96
            enterAnimated: true
            type: "filled"
            info: ({ label: "Entrance", icon: "auto_awesome" })
        }
        SelectIcon {}
    }

    Section {
        title: "SettingInfoCard and SettingTextCard"
        SettingInfoCard { cardInfo: ({ label: "Light", icon: "light_mode" }); isSelected: true }
        SettingInfoCard { cardInfo: ({ label: "Dark", icon: "dark_mode" }) }
        SettingInfoCard { cardInfo: ({ label: "Системная", icon: "brightness_auto" }) }
        SettingTextCard { text: "Rule"; isSelected: true }
        SettingTextCard { text: "Global" }
        SettingTextCard { text: "直连" }
        SettingTextCard { text: "ダイレクト" }
    }

    Section {
        title: "CommonChip — action and delete"
        CommonChip { label: "Add rule"; avatar: "add"; type: "action" }
        CommonChip { label: "Import"; avatar: "file_download"; type: "action" }
        CommonChip { label: "keyword"; type: "delete" }
        CommonChip { label: "Ключ"; type: "delete" }
        CommonChip { label: "关键词"; type: "delete" }
        CommonChip { label: "キーワード"; type: "delete" }
    }
}
