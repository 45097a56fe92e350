import QtQuick
import Varnel.Components

// A settings page as the screens build it: a page frame with sections of rows whose delegates open
// the input and options dialogs, flip a switch or open a page.
CommonScaffold {
    id: page
    property bool allowLan: true
    property string port: "7890"
    property string logLevel: "info"
    title: L.text("basicConfig")
    searchEnabled: true

    Component {
        id: hostsPage
        AdaptiveSheetScaffold {
            title: L.text("override")
            Column {
                width: parent.width
                ListItem { width: parent.width; title: "example.com"; subtitle: "127.0.0.1" }
                ListItem { width: parent.width; title: "router.lan"; subtitle: "192.168.1.1" }
            }
        }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: sections.height + 16
        clip: true
        Column {
            id: sections
            width: parent.width
            ListSection {
                width: parent.width
                title: L.text("general")
                isFirst: true
                ListItem {
                    width: parent.width
                    title: L.text("allowLan")
                    subtitle: L.text("allowLanDesc")
                    delegate: SwitchDelegate {
                        value: page.allowLan
                        onChanged: (v) => page.allowLan = v
                    }
                }
                ListItem {
                    width: parent.width
                    title: L.text("mixedPort")
                    subtitle: page.port
                    delegate: InputDelegate {
                        title: L.text("mixedPort")
                        value: page.port
                        resetValue: "7890"
                        validator: (t) => /^\d+$/.test(t) && Number(t) > 0 && Number(t) < 65536 ? null
                                                                                                  : L.text("portConflictTip")
                        onChanged: (v) => { if (v !== undefined) page.port = v }
                    }
                }
            }
            ListSection {
                width: parent.width
                title: L.text("network")
                ListItem {
                    width: parent.width
                    title: L.text("logLevel")
                    subtitle: page.logLevel
                    delegate: OptionsDelegate {
                        title: L.text("logLevel")
                        options: ["debug", "info", "warning", "error", "silent"]
                        value: page.logLevel
                        onChanged: (v) => { if (v !== undefined) page.logLevel = v }
                    }
                }
                ListItem {
                    width: parent.width
                    title: L.text("override")
                    subtitle: L.text("overrideDesc")
                    trailing: Component { Icon { name: "chevron_right"; size: 20 } }
                    delegate: OpenDelegate { openPage: hostsPage }
                }
            }
        }
    }
}
